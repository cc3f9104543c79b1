// The preset selection area on a real processor: items, both directions of
// the drop-down bindings, the timbre buttons' round trip as the host sees it,
// enablement and layout.

#include "DropdownTestSupport.h"
#include "MacroEqAreaTestSupport.h"
#include "TestHelpers.h"

#include "svgkit/SetBoundsFloat.h"

#include <gtest/gtest.h>

#include <thread>

using namespace MacroEqAreaTestSupport;

namespace
{
class MacroEqArea : public ::testing::Test
{
protected:
    MacroEqArea()
    {
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
        processor.addListener (&host);
    }

    ~MacroEqArea() override { processor.removeListener (&host); }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = processor.apvts.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    int indexOf (const juce::String& id) { return parameter (id).getParameterIndex(); }

    /** Sets a parameter as host automation does (normalised value). */
    void hostSets (const juce::String& id, float normalised) { parameter (id).setValueNotifyingHost (normalised); }

    std::unique_ptr<Orvane::MacroEqAreaComponent> makeArea()
    {
        auto area = std::make_unique<Orvane::MacroEqAreaComponent> (processor);
        area->setBounds (0, 0, 436, 106);
        return area;
    }

    /** Builds the area and lets its posted timbre update run. */
    std::unique_ptr<Orvane::MacroEqAreaComponent> makeSettledArea()
    {
        auto area = makeArea();
        AreaChildren children (*area);
        const auto natural = parameter ("Timbre").getValue() >= 0.5f;
        EXPECT_TRUE (TestHelpers::waitFor ([&] { return children.natural->getToggleState() == natural
                                                        && children.transparent->getToggleState() == ! natural; }));
        return area;
    }

    Orvane::EQProcessor processor;
    HostRecorder host;
};
} // namespace

TEST_F (MacroEqArea, DropdownItemsAreTheParameterChoicesInOrder)
{
    auto area = makeArea();
    AreaChildren children (*area);
    ASSERT_TRUE (children.complete());

    for (const auto& [box, id] : { std::pair { children.headphone, "Speaker" }, std::pair { children.earpads, "Earpad" } })
    {
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter (id));
        ASSERT_NE (choice, nullptr);
        ASSERT_EQ (box->getNumItems(), choice->choices.size()) << id;

        for (int i = 0; i < box->getNumItems(); ++i)
        {
            EXPECT_EQ (box->getItemId (i), i + 1) << id;
            EXPECT_EQ (box->getItemText (i), choice->choices[i]) << id;
        }
    }

    EXPECT_EQ (children.headphone->getItemText (0), "R10");
    EXPECT_EQ (children.headphone->getItemText (2), "R30");
    EXPECT_EQ (children.earpads->getItemText (1), "P60");
}

// The attachments select the parameters' choices at once, and the
// constructor's own early selection of item 1, delivered later, writes
// nothing back.
TEST_F (MacroEqArea, DropdownsShowTheCurrentChoicesAndLeaveThemAlone)
{
    hostSets ("Speaker", 0.5f); // R20
    hostSets ("Earpad", 1.0f);  // P60
    host.clear();

    auto area = makeArea();
    AreaChildren children (*area);
    EXPECT_EQ (children.headphone->getText(), "R20");
    EXPECT_EQ (children.earpads->getText(), "P60");

    TestHelpers::pumpMessages (100);
    EXPECT_EQ (children.headphone->getText(), "R20");
    EXPECT_EQ (children.earpads->getText(), "P60");
    EXPECT_EQ (parameter ("Speaker").getValue(), 0.5f);
    EXPECT_EQ (parameter ("Earpad").getValue(), 1.0f);
    EXPECT_TRUE (host.writes.empty());
}

TEST_F (MacroEqArea, ChoosingAnItemSetsTheParameterAsOneGesture)
{
    hostSets ("Speaker", 0.0f);
    auto area = makeArea();
    AreaChildren children (*area);
    host.clear();

    children.headphone->setSelectedId (3, juce::sendNotificationSync); // "R30", as the popup does
    EXPECT_EQ (parameter ("Speaker").getValue(), 1.0f);
    EXPECT_EQ (host.writesOf (indexOf ("Speaker")), std::vector<float> { 1.0f });
    EXPECT_EQ (host.gesturesOf (indexOf ("Speaker")), 1);

    children.earpads->setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (parameter ("Earpad").getValue(), 1.0f);
}

// Also straight after construction, before the message loop has run: no
// selection the area made while it was being built may be delivered later
// and overwrite the host's newer value.
TEST_F (MacroEqArea, HostChoicesReachTheDropdownsFromAnyThread)
{
    hostSets ("Earpad", 0.0f);
    hostSets ("Speaker", 0.0f);
    auto area = makeArea();
    AreaChildren children (*area);
    host.clear();

    hostSets ("Earpad", 1.0f);
    EXPECT_TRUE (TestHelpers::waitFor ([&] { return children.earpads->getText() == "P60"; }));

    std::thread automation ([this] { hostSets ("Speaker", 0.5f); });
    automation.join();
    EXPECT_TRUE (TestHelpers::waitFor ([&] { return children.headphone->getText() == "R20"; }));
    TestHelpers::pumpMessages (50);
    EXPECT_EQ (parameter ("Speaker").getValue(), 0.5f); // nothing stale was written back
    EXPECT_EQ (host.writesOf (indexOf ("Speaker")).back(), 0.5f);
}

// Right after construction neither button is on; the posted update then
// shows the parameter without running a click action or writing anything.
TEST_F (MacroEqArea, TimbreButtonsFollowTheParameterOnceThePostedUpdateRuns)
{
    hostSets ("Timbre", 1.0f); // Natural
    host.clear();

    auto area = makeArea();
    AreaChildren children (*area);
    EXPECT_FALSE (children.transparent->getToggleState());
    EXPECT_FALSE (children.natural->getToggleState());

    EXPECT_TRUE (TestHelpers::waitFor ([&] { return children.natural->getToggleState(); }));
    EXPECT_FALSE (children.transparent->getToggleState());
    TestHelpers::pumpMessages (50);
    EXPECT_TRUE (host.writesOf (indexOf ("Timbre")).empty());
    EXPECT_EQ (parameter ("Timbre").getValue(), 1.0f); // a click action would have written
}

// Host automation moves the buttons on the message thread and gets no echo:
// the only write the host sees is its own.
TEST_F (MacroEqArea, HostTimbreChangeMovesTheButtonsWithoutEcho)
{
    hostSets ("Timbre", 1.0f);
    auto area = makeSettledArea();
    AreaChildren children (*area);
    host.clear();

    std::thread automation ([this] { hostSets ("Timbre", 0.0f); });
    automation.join();

    EXPECT_TRUE (TestHelpers::waitFor ([&] { return children.transparent->getToggleState(); }));
    EXPECT_FALSE (children.natural->getToggleState());
    TestHelpers::pumpMessages (50);
    EXPECT_EQ (host.writesOf (indexOf ("Timbre")), std::vector<float> { 0.0f });
}

// The radio group switches "Transparent" off first, which runs its action
// (writing 0 once more); then "Natural" writes 1. No gesture is opened.
TEST_F (MacroEqArea, ClickingNaturalWhileTransparentIsOnEndsAtNatural)
{
    hostSets ("Timbre", 0.0f);
    auto area = makeSettledArea();
    AreaChildren children (*area);
    host.clear();

    children.natural->triggerClick();
    EXPECT_TRUE (TestHelpers::waitFor ([&] { return host.writesOf (indexOf ("Timbre")).size() >= 2; }));
    EXPECT_TRUE (TestHelpers::waitFor ([&] { return children.natural->getToggleState(); }));
    TestHelpers::pumpMessages (50);

    EXPECT_EQ (host.writesOf (indexOf ("Timbre")), (std::vector<float> { 0.0f, 1.0f }));
    EXPECT_EQ (parameter ("Timbre").getValue(), 1.0f);
    EXPECT_FALSE (children.transparent->getToggleState());
    EXPECT_EQ (host.gesturesOf (indexOf ("Timbre")), 0);
}

TEST_F (MacroEqArea, ClickingTheButtonThatIsOnWritesItsValueAgain)
{
    for (const auto natural : { true, false })
    {
        SCOPED_TRACE (natural ? "Natural" : "Transparent");
        hostSets ("Timbre", natural ? 1.0f : 0.0f);
        auto area = makeSettledArea();
        AreaChildren children (*area);
        host.clear();

        (natural ? children.natural : children.transparent)->triggerClick();
        EXPECT_TRUE (TestHelpers::waitFor ([&] { return ! host.writesOf (indexOf ("Timbre")).empty(); }));
        TestHelpers::pumpMessages (50);

        EXPECT_EQ (host.writesOf (indexOf ("Timbre")), std::vector<float> { natural ? 1.0f : 0.0f });
        EXPECT_EQ (children.natural->getToggleState(), natural);
        EXPECT_EQ (children.transparent->getToggleState(), ! natural);
    }
}

// Disabled, by itself or through a parent: grey backdrop, disabled button
// images, grey drop-down text, and no child takes a click. Enabled again,
// all of it comes back.
TEST_F (MacroEqArea, DisablingSwapsTheLookAndStopsChildClicks)
{
    hostSets ("Timbre", 1.0f);
    juce::Component holder;
    holder.setBounds (0, 0, 500, 200);
    holder.setVisible (true);
    auto area = makeSettledArea();
    holder.addAndMakeVisible (*area);
    AreaChildren children (*area);
    ASSERT_TRUE (children.complete());

    const auto naturalCentre = children.natural->getBoundsInParent().getCentre();
    const auto headphoneCentre = children.headphone->getBoundsInParent().getCentre();
    const auto darkest = [&] { return DropdownTestSupport::darkestGreen (DropdownTestSupport::snapshot (*children.headphone)); };

    const auto expectEnabledLook = [&]
    {
        EXPECT_TRUE (children.backdrop->isVisible());
        EXPECT_FALSE (children.backdropDisabled->isVisible());
        EXPECT_EQ (holder.getComponentAt (naturalCentre), children.natural);
        EXPECT_EQ (holder.getComponentAt (headphoneCentre), children.headphone);
        DropdownTestSupport::snapshot (*area); // paints the buttons, which choose their images
        EXPECT_EQ (shownImage (*children.natural), &children.natural->getOnImage());
        EXPECT_EQ (shownImage (*children.transparent), &children.transparent->getOffImage());
        EXPECT_NEAR (darkest(), 0x35, 1);
    };

    const auto expectDisabledLook = [&]
    {
        EXPECT_FALSE (children.backdrop->isVisible());
        EXPECT_TRUE (children.backdropDisabled->isVisible());
        EXPECT_NE (holder.getComponentAt (naturalCentre), children.natural);
        EXPECT_NE (holder.getComponentAt (headphoneCentre), children.headphone);
        EXPECT_FALSE (area->isEnabled());
        DropdownTestSupport::snapshot (*area);
        EXPECT_EQ (shownImage (*children.natural), children.natural->getDisabledOnImage());
        EXPECT_EQ (shownImage (*children.transparent), children.transparent->getDisabledOffImage());
        EXPECT_NEAR (darkest(), 0xca, 1);
    };

    ASSERT_NE (children.natural->getDisabledOnImage(), nullptr);
    ASSERT_NE (children.transparent->getDisabledOffImage(), nullptr);
    EXPECT_EQ (children.natural->getOnImage().getSvgData(), BinaryData::naturalOn_svg);
    EXPECT_EQ (children.transparent->getOffImage().getSvgData(), BinaryData::transparentOff_svg);
    EXPECT_EQ (children.natural->getDisabledOnImage()->getSvgData(), BinaryData::naturalDisabledOn_svg);
    EXPECT_EQ (children.transparent->getDisabledOffImage()->getSvgData(), BinaryData::transparentDisabledOff_svg);

    {
        SCOPED_TRACE ("initially");
        expectEnabledLook();
    }
    area->setEnabled (false);
    {
        SCOPED_TRACE ("area disabled");
        expectDisabledLook();
    }
    area->setEnabled (true);
    {
        SCOPED_TRACE ("area enabled again");
        expectEnabledLook();
    }
    holder.setEnabled (false);
    {
        SCOPED_TRACE ("parent disabled");
        EXPECT_FALSE (children.backdrop->isVisible());
        EXPECT_TRUE (children.backdropDisabled->isVisible());
        EXPECT_NEAR (darkest(), 0xca, 1);
    }
    holder.setEnabled (true);
    {
        SCOPED_TRACE ("parent enabled again");
        expectEnabledLook();
    }
}

// A disabled button ignores a click as well, so the parameter stays.
TEST_F (MacroEqArea, DisabledButtonsWriteNothing)
{
    hostSets ("Timbre", 0.0f);
    auto area = makeSettledArea();
    AreaChildren children (*area);
    area->setEnabled (false);
    host.clear();

    children.natural->triggerClick();
    TestHelpers::pumpMessages (50);
    EXPECT_TRUE (host.writesOf (indexOf ("Timbre")).empty());
    EXPECT_EQ (parameter ("Timbre").getValue(), 0.0f);
}

// Every child, mapped into the holder's coordinates through its own and the
// area's transforms, lands on the design rectangle times the area's scale.
TEST_F (MacroEqArea, ChildrenLandOnTheDesignRectanglesAtAnyScale)
{
    struct Expected
    {
        juce::Component* child;
        juce::Rectangle<float> design;
    };

    for (const auto scale : { 1.0f, 0.7f, 2.0f })
    {
        SCOPED_TRACE (scale);
        juce::Component holder;
        holder.setBounds (0, 0, 1000, 300);
        auto area = makeArea();
        holder.addAndMakeVisible (*area);
        Tessarine::SVGComponents::setBoundsFloat (*area, { 0.0f, 0.0f, 436.0f * scale, 106.0f * scale });
        AreaChildren children (*area);
        ASSERT_TRUE (children.complete());

        const Expected cases[] = {
            { children.backdrop, { 0, 0, 436, 106 } },
            { children.backdropDisabled, { 0, 0, 436, 106 } },
            { children.transparent, { 102, 56, 164, 50 } },
            { children.natural, { 272, 56, 164, 50 } },
            { children.headphone, { 102, 0, 164, 50 } },
            { children.earpads, { 272, 0, 164, 50 } },
        };

        for (const auto& c : cases)
        {
            const auto placed = holder.getLocalArea (c.child, c.child->getLocalBounds().toFloat());
            const auto expected = c.design * scale;
            EXPECT_NEAR (placed.getX(), expected.getX(), 0.01f) << c.child->getName();
            EXPECT_NEAR (placed.getY(), expected.getY(), 0.01f) << c.child->getName();
            EXPECT_NEAR (placed.getWidth(), expected.getWidth(), 0.01f) << c.child->getName();
            EXPECT_NEAR (placed.getHeight(), expected.getHeight(), 0.01f) << c.child->getName();

            if (scale == 1.0f)
            {
                EXPECT_EQ (c.child->getBoundsInParent(), c.design.toNearestInt()) << c.child->getName();
                EXPECT_TRUE (c.child->getTransform().isIdentity()) << c.child->getName();
            }
        }
    }
}

// At full size the drop-downs are exactly their design width, where their
// drawing unit is one pixel.
TEST_F (MacroEqArea, DropdownsAreDesignWidthAtFullSize)
{
    auto area = makeArea();
    AreaChildren children (*area);

    for (auto* box : { children.headphone, children.earpads })
    {
        EXPECT_EQ (box->getWidth(), 164);
        EXPECT_EQ (box->getHeight(), 50);
    }
}

// Deleting the area before its posted update runs leaves nothing behind that
// could run later on a dead area.
TEST_F (MacroEqArea, DestroyedBeforeItsPostedUpdateRuns)
{
    hostSets ("Timbre", 1.0f);
    makeArea().reset();
    hostSets ("Timbre", 0.0f);
    TestHelpers::pumpMessages (50);

    auto area = makeSettledArea();
    AreaChildren children (*area);
    EXPECT_TRUE (children.transparent->getToggleState());
}
