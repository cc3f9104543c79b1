/*
 * Tests ButtonComponent and StateAwareButtonComponent by painting them into snapshots and reading
 * pixels; every state image is a solid-colour SVG, so the colour at the centre tells which image
 * the button chose. Buttons come from makeButton and the withDisabledOffImage and
 * withDisabledOnImage builders, each of which returns a new button and leaves its source
 * unchanged. The image choice happens when the button paints: before the first snapshot every
 * image is hidden, and after it exactly one child is visible. Further tests cover child bounds and
 * click pass-through, what a copy keeps, broken SVG data, and a hidden image rendered only once it
 * is shown at its final size.
 */
#include "SvgTestData.h"
#include "TestHelpers.h"

#include <svgkit/ButtonComponent.h>
#include <svgkit/StateAwareButtonComponent.h>

#include <gtest/gtest.h>

using namespace Tessarine::SVGComponents;

namespace
{
// Colours are full-alpha ARGB words, the form SvgTestData::argbAt returns, so they can be compared
// directly with sampled pixels.
constexpr juce::uint32 red = 0xffff0000u, green = 0xff00ff00u, blue = 0xff0000ffu, yellow = 0xffffff00u,
                       magenta = 0xffff00ffu, cyan = 0xff00ffffu;

// Drops the alpha byte and formats the rest as six hex digits, so blue 0xff0000ff becomes
// "#0000ff" and the padding keeps leading zeros. Callers take .data() of the returned reference
// and keep using it after the call, so they rely on the string outliving it.
const std::string& svgFor (juce::uint32 colour)
{
    return SvgTestData::solid ("#" + juce::String::toHexString ((int) (colour & 0xffffffu)).paddedLeft ('0', 6).toStdString());
}

// The component constructors take the SVG size as an int, so the string length is narrowed here
// once.
int sizeOf (const std::string& text) { return (int) text.size(); }

// The off image is red and the on image green, with no disabled images, so disabled cases fall
// back to these two unless a builder adds more.
ButtonComponent makeButton()
{
    return ButtonComponent ("Timbre", svgFor (red).data(), sizeOf (svgFor (red)),
                            svgFor (green).data(), sizeOf (svgFor (green)));
}

// The colour the button shows after one paint, and which child is visible.
juce::uint32 paintedColour (juce::Component& button)
{
    // Taking the snapshot is what paints the button and its children, so it also makes the image
    // choice that visibleChildren reports afterwards.
    const auto shot = button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f);
    return SvgTestData::argbAt (shot, button.getWidth() / 2, button.getHeight() / 2);
}

// Children are collected in child order, so the tests can compare the result against an exact
// vector of image pointers.
std::vector<const juce::Component*> visibleChildren (const juce::Component& button)
{
    std::vector<const juce::Component*> visible;

    for (auto* child : button.getChildren())
        if (child->isVisible())
            visible.push_back (child);

    return visible;
}

// One counter listens to every child, so it sums the show and hide events of all the images
// together.
struct VisibilityCounter : juce::ComponentListener
{
    void componentVisibilityChanged (juce::Component&) override { ++changes; }
    int changes = 0;
};
} // namespace

TEST (ButtonComponent, ImageChoiceTable)
{
    // A disabled parent also counts, because JUCE's isEnabled is false whenever any parent is
    // disabled.
    enum class Disabled { no, itself, parent };

    struct Case
    {
        const char* name;
        bool toggle;
        Disabled disabled;
        bool hasDisabledOff, hasDisabledOn;
        juce::uint32 expected;
    };

    // Read row by row: an enabled button shows red or green by toggle state. A disabled one shows
    // blue or yellow when the image for its state exists. An on button with only a disabled-off
    // image falls back to blue. An off button with only a disabled-on image stays red, and with no
    // disabled images the normal colour shows.
    const Case cases[] = {
        { "off, enabled", false, Disabled::no, true, true, red },
        { "on, enabled", true, Disabled::no, true, true, green },
        { "off, disabled, disabled-off image", false, Disabled::itself, true, false, blue },
        { "on, disabled, both disabled images", true, Disabled::itself, true, true, yellow },
        { "on, disabled, only a disabled-off image", true, Disabled::itself, true, false, blue },
        { "on, disabled, no disabled image", true, Disabled::itself, false, false, green },
        { "off, disabled, no disabled image", false, Disabled::itself, false, false, red },
        { "off, disabled, only a disabled-on image", false, Disabled::itself, false, true, red },
        { "off, parent disabled", false, Disabled::parent, true, true, blue },
        { "on, parent disabled", true, Disabled::parent, true, true, yellow },
        { "on, parent disabled, no disabled image", true, Disabled::parent, false, false, green },
    };

    for (const auto& c : cases)
    {
        auto button = std::make_unique<ButtonComponent> (makeButton());

        // Each builder returns a new button, which replaces the previous one in the unique_ptr;
        // the discarded button is destroyed before the button goes into the parent.
        if (c.hasDisabledOff)
            button = std::make_unique<ButtonComponent> (button->withDisabledOffImage (svgFor (blue).data(), sizeOf (svgFor (blue))));

        if (c.hasDisabledOn)
            button = std::make_unique<ButtonComponent> (button->withDisabledOnImage (svgFor (yellow).data(), sizeOf (svgFor (yellow))));

        // The parent is declared after the button, so it is destroyed first and the button is
        // never left as a child of a destroyed component.
        juce::Component parent;
        parent.setBounds (0, 0, 40, 40);
        parent.addAndMakeVisible (*button);
        button->setBounds (0, 0, 40, 40);
        button->setToggleState (c.toggle, juce::dontSendNotification);
        button->setEnabled (c.disabled != Disabled::itself);
        parent.setEnabled (c.disabled != Disabled::parent);

        EXPECT_EQ (paintedColour (*button), c.expected) << c.name;
        // Whatever the case, painting leaves exactly one image visible.
        EXPECT_EQ (visibleChildren (*button).size(), 1u) << c.name;
    }
}

TEST (ButtonComponent, StateChangesSwapTheVisibleImageAndRepeatedPaintsChangeNothing)
{
    auto button = makeButton();
    button.setBounds (0, 0, 30, 30);

    // Before the first paint every image is hidden.
    EXPECT_TRUE (visibleChildren (button).empty());

    EXPECT_EQ (paintedColour (button), red);
    // The first paint shows the off image only, since the toggle is off and the button is enabled.
    ASSERT_EQ (visibleChildren (button), std::vector<const juce::Component*> { &button.getOffImage() });

    // The listener goes on after the first paint, so only changes caused by later paints are
    // counted.
    VisibilityCounter counter;
    for (auto* child : button.getChildren())
        child->addComponentListener (&counter);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (paintedColour (button), red);

    // Three more paints in the same state cause no show or hide events, so an unchanged choice
    // leaves visibility alone.
    EXPECT_EQ (counter.changes, 0);

    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (paintedColour (button), green);
    EXPECT_EQ (counter.changes, 2); // off hidden, on shown
    EXPECT_EQ (visibleChildren (button), std::vector<const juce::Component*> { &button.getOnImage() });

    // Highlight and press do not change the choice.
    button.setState (juce::Button::buttonOver);
    EXPECT_EQ (paintedColour (button), green);
    button.setState (juce::Button::buttonDown);
    EXPECT_EQ (paintedColour (button), green);
    EXPECT_EQ (counter.changes, 2);

    // The counter is destroyed before the button, so the children must drop their pointer to it
    // first.
    for (auto* child : button.getChildren())
        child->removeComponentListener (&counter);
}

TEST (ButtonComponent, ImagesFillTheButtonAndTakeNoClicks)
{
    auto button = makeButton().withDisabledOffImage (svgFor (blue).data(), sizeOf (svgFor (blue)));
    button.setBounds (10, 10, 50, 24);
    button.setVisible (true);

    // Three children here: off, on and the disabled-off image.
    ASSERT_EQ (button.getNumChildComponents(), 3);
    EXPECT_FALSE (button.isOpaque());

    for (auto* child : button.getChildren())
    {
        // Children sit at the button's local origin at its full size even though the button itself
        // is placed at (10, 10).
        EXPECT_EQ (child->getBounds(), juce::Rectangle<int> (0, 0, 50, 24));
        bool interceptsSelf = true, interceptsChildren = true;
        child->getInterceptsMouseClicks (interceptsSelf, interceptsChildren);
        EXPECT_FALSE (interceptsSelf);
        EXPECT_FALSE (interceptsChildren);
    }

    // One paint makes an image visible, so the hit test below also covers the case where a visible
    // child lies under the point.
    paintedColour (button);
    // The visible image takes no clicks, so the hit test lands on the button itself.
    EXPECT_EQ (button.getComponentAt (25, 12), &button);
}

TEST (ButtonComponent, CopyKeepsNameAndImagesButNotState)
{
    auto source = makeButton().withDisabledOffImage (svgFor (blue).data(), sizeOf (svgFor (blue)))
                              .withDisabledOnImage (svgFor (yellow).data(), sizeOf (svgFor (yellow)));
    source.setToggleState (true, juce::dontSendNotification);
    source.setClickingTogglesState (true);
    source.setRadioGroupId (7);
    source.onClick = [] {};

    ButtonComponent copy (source);

    EXPECT_EQ (copy.getName(), "Timbre");
    // Toggle state, click toggling, radio group and the click callback all reset to their defaults
    // in the copy.
    EXPECT_FALSE (copy.getToggleState());
    EXPECT_FALSE (copy.getClickingTogglesState());
    EXPECT_EQ (copy.getRadioGroupId(), 0);
    EXPECT_FALSE (copy.onClick);

    // Same bytes, parsed again into components of the copy's own.
    const StaticImageComponent* sourceImages[] = { &source.getOffImage(), &source.getOnImage(),
                                                   source.getDisabledOffImage(), source.getDisabledOnImage() };
    const StaticImageComponent* copyImages[] = { &copy.getOffImage(), &copy.getOnImage(),
                                                 copy.getDisabledOffImage(), copy.getDisabledOnImage() };

    for (size_t i = 0; i < 4; ++i)
    {
        ASSERT_NE (copyImages[i], nullptr) << i;
        // The copy holds the same SVG bytes, but each image has its own parsed component, so no
        // child is shared between the two buttons.
        EXPECT_EQ (copyImages[i]->getSvgData(), sourceImages[i]->getSvgData()) << i;
        EXPECT_NE (copyImages[i]->getSvgComponent(), sourceImages[i]->getSvgComponent()) << i;
        // Child order is off, on, disabled-off, disabled-on, the same order as the arrays above.
        EXPECT_EQ (copy.getChildComponent ((int) i), copyImages[i]) << i; // child order
        // The copy has not painted yet, so none of its images is visible.
        EXPECT_FALSE (copyImages[i]->isVisible()) << i;
    }

    // The copied disabled images work: a disabled off copy shows blue and a disabled on copy shows
    // yellow.
    copy.setBounds (0, 0, 20, 20);
    copy.setEnabled (false);
    EXPECT_EQ (paintedColour (copy), blue);
    copy.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (paintedColour (copy), yellow);
}

TEST (ButtonComponent, BuildersReplaceInTheCopyAndLeaveTheSourceAlone)
{
    const auto plain = makeButton();
    const auto withBlue = plain.withDisabledOffImage (svgFor (blue).data(), sizeOf (svgFor (blue)));

    // Calling the builder leaves the source with no disabled-off image and its two original
    // children.
    EXPECT_EQ (plain.getDisabledOffImage(), nullptr);
    EXPECT_EQ (plain.getNumChildComponents(), 2);
    ASSERT_NE (withBlue.getDisabledOffImage(), nullptr);

    auto replaced = withBlue.withDisabledOffImage (svgFor (magenta).data(), sizeOf (svgFor (magenta)));

    // Replacing the disabled-off image in a new copy does not touch the image of the button it
    // came from.
    EXPECT_EQ (withBlue.getDisabledOffImage()->getSvgData(), svgFor (blue).data());
    ASSERT_NE (replaced.getDisabledOffImage(), nullptr);
    EXPECT_EQ (replaced.getDisabledOffImage()->getSvgData(), svgFor (magenta).data());
    EXPECT_EQ (replaced.getNumChildComponents(), 3); // the replaced image left with its deletion

    replaced.setBounds (0, 0, 20, 20);
    replaced.setEnabled (false);
    EXPECT_EQ (paintedColour (replaced), magenta);

    // Chaining two disabled-on builders keeps the last one, so there are four children and the on
    // image painted below is cyan, not yellow.
    auto replacedOn = replaced.withDisabledOnImage (svgFor (yellow).data(), sizeOf (svgFor (yellow)))
                              .withDisabledOnImage (svgFor (cyan).data(), sizeOf (svgFor (cyan)));
    EXPECT_EQ (replacedOn.getNumChildComponents(), 4);
    replacedOn.setBounds (0, 0, 20, 20);
    replacedOn.setEnabled (false);
    replacedOn.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (paintedColour (replacedOn), cyan);
}

TEST (ButtonComponent, BrokenImagesDrawNothingButTheButtonStillWorks)
{
    const auto& broken = SvgTestData::file ("broken.svg");
    ButtonComponent button ("Broken", broken.getData(), SvgTestData::size (broken),
                            svgFor (green).data(), sizeOf (svgFor (green)));

    // Broken SVG data leaves the off image without a parsed SVG component, but the button is still
    // built.
    EXPECT_EQ (button.getOffImage().getSvgComponent(), nullptr);
    button.setBounds (0, 0, 20, 20);
    // Alpha zero at the centre means the broken off image draws nothing.
    EXPECT_EQ (paintedColour (button) >> 24, 0u);

    int clicks = 0;
    button.setClickingTogglesState (true);
    button.onClick = [&clicks] { ++clicks; };
    // JUCE delivers triggerClick through the message loop, so the test waits for the callback
    // rather than checking at once.
    button.triggerClick();
    ASSERT_TRUE (TestHelpers::waitFor ([&clicks] { return clicks == 1; }));
    EXPECT_TRUE (button.getToggleState());
    // The click toggled the state on, so the working green on image is shown.
    EXPECT_EQ (paintedColour (button), green);

    // A broken disabled image is a present but empty one.
    auto withBrokenDisabled = button.withDisabledOffImage (broken.getData(), SvgTestData::size (broken));
    ASSERT_NE (withBrokenDisabled.getDisabledOffImage(), nullptr);
    withBrokenDisabled.setBounds (0, 0, 20, 20);
    withBrokenDisabled.setEnabled (false);
    // Disabled and off, the button picks the broken disabled-off image over red, so nothing is
    // drawn.
    EXPECT_EQ (paintedColour (withBrokenDisabled) >> 24, 0u);
}

TEST (StateAwareButtonComponent, ImageByToggleAndPress)
{
    StateAwareButtonComponent button ("Save as Default",
                                      svgFor (red).data(), sizeOf (svgFor (red)),
                                      svgFor (green).data(), sizeOf (svgFor (green)),
                                      svgFor (blue).data(), sizeOf (svgFor (blue)),
                                      svgFor (yellow).data(), sizeOf (svgFor (yellow)));
    button.setBounds (0, 0, 24, 24);

    // Four children in the order off-up, off-down, on-up, on-down, with the first and last checked
    // by pointer.
    ASSERT_EQ (button.getNumChildComponents(), 4);
    EXPECT_EQ (button.getChildComponent (0), &button.getOffUpImage());
    EXPECT_EQ (button.getChildComponent (3), &button.getOnDownImage());
    EXPECT_TRUE (visibleChildren (button).empty());

    for (auto* child : button.getChildren())
    {
        EXPECT_EQ (child->getBounds(), juce::Rectangle<int> (0, 0, 24, 24));
        bool interceptsSelf = true, interceptsChildren = true;
        child->getInterceptsMouseClicks (interceptsSelf, interceptsChildren);
        EXPECT_FALSE (interceptsSelf || interceptsChildren);
    }

    struct Case { bool toggle; juce::Button::ButtonState state; bool enabled; juce::uint32 expected; const juce::Component* image; };
    // Cases run in order on one button, so each one also tests the move from the previous state.
    // Toggle state picks off or on, buttonDown picks the down image, and buttonOver counts as up.
    // The enabled flag makes no difference.
    const Case cases[] = {
        { false, juce::Button::buttonNormal, true, red, &button.getOffUpImage() },
        { false, juce::Button::buttonOver, true, red, &button.getOffUpImage() },
        { false, juce::Button::buttonDown, true, green, &button.getOffDownImage() },
        { true, juce::Button::buttonNormal, true, blue, &button.getOnUpImage() },
        { true, juce::Button::buttonDown, true, yellow, &button.getOnDownImage() },
        { true, juce::Button::buttonNormal, true, blue, &button.getOnUpImage() }, // released again
        { true, juce::Button::buttonDown, false, yellow, &button.getOnDownImage() }, // enabled state ignored
        { false, juce::Button::buttonNormal, false, red, &button.getOffUpImage() },
    };

    for (const auto& c : cases)
    {
        button.setToggleState (c.toggle, juce::dontSendNotification);
        button.setEnabled (c.enabled);
        button.setState (c.state);

        EXPECT_EQ (paintedColour (button), c.expected) << c.toggle << " " << (int) c.state << " " << c.enabled;
        EXPECT_EQ (visibleChildren (button), std::vector<const juce::Component*> { c.image });
    }
}

namespace
{
// The snapshot also paints the component, which makes it choose its visible image.
std::unique_ptr<juce::Image> shotOf (juce::Component& component)
{
    return std::make_unique<juce::Image> (component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f));
}

// Images of different bounds never match; otherwise every pixel must have the same ARGB value.
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                return false;

    return true;
}
} // namespace

// A state image that stays hidden through a run of resizes is not rendered
// for any of them; shown at last, it looks exactly as an image rendered at
// the final size does (a circle whose edges would blur if a raster of an
// earlier size were stretched).
TEST (ButtonComponent, HiddenImageRendersWhenShownAtTheSizeOfTheMoment)
{
    const auto& circle = SvgTestData::file ("logo_viewbox_square.svg");
    ButtonComponent button ("Logo", svgFor (red).data(), sizeOf (svgFor (red)),
                            circle.getData(), SvgTestData::size (circle));

    // Child 1 is the on image by child order; its SVG component keeps a render count that the test
    // reads.
    auto* onSvg = dynamic_cast<StaticImageComponent*> (button.getChildComponent (1))->getSvgComponent();
    ASSERT_NE (onSvg, nullptr);

    // Four sizes, each half as tall as wide, ending at 96 x 48; the button stays off, so every
    // paint shows red.
    for (const auto width : { 40, 80, 150, 96 })
    {
        button.setSize (width, width / 2);
        EXPECT_EQ (paintedColour (button), red);
    }

    // The on image stayed hidden through every resize, so it was never rendered.
    EXPECT_EQ (onSvg->getRenderCount(), 0);

    button.setToggleState (true, juce::dontSendNotification);
    // Toggling on and taking a snapshot shows the on image, which renders once at the current 96 x
    // 48.
    const auto shown = shotOf (button);
    EXPECT_EQ (onSvg->getRenderCount(), 1);

    StaticImageComponent reference (circle.getData(), SvgTestData::size (circle));
    reference.setSize (96, 48);
    // A standalone image rendered at 96 x 48 matches pixel for pixel, so no raster from an earlier
    // size was stretched.
    EXPECT_TRUE (samePixels (*shown, *shotOf (reference)));
    EXPECT_EQ (SvgTestData::argbAt (*shown, 48, 24), blue);
}
