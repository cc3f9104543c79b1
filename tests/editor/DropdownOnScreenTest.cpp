// The drop-down's real popup and the timbre buttons under real mouse input.

#include "DropdownTestSupport.h"
#include "MacroEqAreaTestSupport.h"
#include "OnScreen.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace MacroEqAreaTestSupport;

namespace
{
juce::Component* openPopupWindow (const juce::Component& besides)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != &besides && c->isVisible() && c->isShowing())
            return c;
    return nullptr;
}

std::vector<juce::Component*> itemsOf (juce::Component& window)
{
    std::vector<juce::Component*> items;
    for (auto* child : window.getChildren())
        if (child->isVisible() && child->getHeight() > 0)
            items.push_back (child);
    std::sort (items.begin(), items.end(), [] (auto* a, auto* b) { return a->getY() < b->getY(); });
    return items;
}
} // namespace

// A box 115 x 35 opens a one-column popup below itself, at least as wide as
// the box, with items as high as the box and a font of 16 x 115/164.
TEST (DropdownOnScreen, PopupIsSizedFromTheBoxAndSelects)
{
    TONVEIL_REQUIRE_SCREEN();

    Orvane::DropdownComponent box ("Headphone", BinaryData::headphoneDropdown_svg, BinaryData::headphoneDropdown_svgSize);
    box.addItem ("R10", 1);
    box.addItem ("R20", 2);
    box.addItem ("R30", 3);
    box.setSelectedId (1, juce::dontSendNotification);
    box.setBounds (100, 100, 115, 35);
    box.addToDesktop (0);
    box.setVisible (true);
    TestHelpers::pumpMessages (50);

    OnScreen::click (box, { 57.0f, 17.0f });
    juce::Component* popup = nullptr;
    ASSERT_TRUE (TestHelpers::waitFor ([&] { return (popup = openPopupWindow (box)) != nullptr; }));
    TestHelpers::pumpMessages (100);

    EXPECT_NEAR (box.getDropdownLookAndFeel().popupScale, 115.0f / 164.0f, 1e-6f);
    EXPECT_NEAR (box.getDropdownLookAndFeel().getPopupMenuFont().getHeight(), 11.22f, 0.01f);

    const auto screen = popup->getScreenBounds();
    EXPECT_GE (screen.getWidth(), 115);
    EXPECT_GE (screen.getY(), box.getScreenBounds().getBottom() - 1);

    const auto items = itemsOf (*popup);
    ASSERT_EQ (items.size(), 3u);
    for (auto* item : items)
    {
        EXPECT_EQ (item->getHeight(), 35);
        EXPECT_EQ (item->getX(), items.front()->getX()); // one column
    }

    box.hidePopup();
    EXPECT_TRUE (TestHelpers::waitFor ([&] { return openPopupWindow (box) == nullptr; }));
    EXPECT_EQ (box.getSelectedId(), 1);
}

TEST (MacroEqAreaOnScreen, ClickingATimbreButtonSetsTimbreOnlyWhileEnabled)
{
    TONVEIL_REQUIRE_SCREEN();

    Orvane::EQProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    auto* timbre = processor.apvts.getParameter ("Timbre");
    ASSERT_NE (timbre, nullptr);
    timbre->setValueNotifyingHost (0.0f);

    Orvane::MacroEqAreaComponent area (processor);
    area.setBounds (100, 100, 436, 106);
    area.addToDesktop (0);
    area.setVisible (true);
    AreaChildren children (area);
    ASSERT_TRUE (children.complete());
    ASSERT_TRUE (TestHelpers::waitFor ([&] { return children.transparent->getToggleState(); }));

    const auto centreOf = [] (juce::Component& c) { return c.getLocalBounds().getCentre().toFloat(); };

    OnScreen::click (*children.natural, centreOf (*children.natural));
    EXPECT_TRUE (TestHelpers::waitFor ([&] { return timbre->getValue() == 1.0f && children.natural->getToggleState(); }));
    EXPECT_FALSE (children.transparent->getToggleState());

    area.setEnabled (false);
    TestHelpers::pumpMessages (20);
    OnScreen::click (*children.transparent, centreOf (*children.transparent));
    TestHelpers::pumpMessages (100);
    EXPECT_EQ (timbre->getValue(), 1.0f);
    EXPECT_TRUE (children.natural->getToggleState());

    area.setEnabled (true);
    TestHelpers::pumpMessages (20);
    OnScreen::click (*children.transparent, centreOf (*children.transparent));
    EXPECT_TRUE (TestHelpers::waitFor ([&] { return timbre->getValue() == 0.0f && children.transparent->getToggleState(); }));
}

// The host may close the editor while a popup is open: the drop-down and its
// look-and-feel go, the popup closes with them and nothing is left that
// refers to either.
TEST (DropdownOnScreen, DestroyedWhileItsPopupIsOpen)
{
    TONVEIL_REQUIRE_SCREEN();

    auto box = std::make_unique<Orvane::DropdownComponent> ("Earpads", BinaryData::earpadsDropdown_svg,
                                                            BinaryData::earpadsDropdown_svgSize);
    box->addItem ("P40", 1);
    box->addItem ("P60", 2);
    box->setBounds (100, 100, 164, 50);
    box->addToDesktop (0);
    box->setVisible (true);
    TestHelpers::pumpMessages (50);

    OnScreen::click (*box, { 82.0f, 25.0f });
    ASSERT_TRUE (TestHelpers::waitFor ([&] { return openPopupWindow (*box) != nullptr; }));
    TestHelpers::pumpMessages (50);

    juce::Component::SafePointer<juce::Component> popup (openPopupWindow (*box));
    box.reset();

    // The popup closes on its next check of what it is attached to, which a
    // loaded machine may put off; one left open stays open.
    EXPECT_TRUE (TestHelpers::waitFor ([&] { return popup == nullptr || ! popup->isShowing(); }));
    const juce::Component none;
    EXPECT_TRUE (TestHelpers::waitFor ([&] { return openPopupWindow (none) == nullptr; }));
}
