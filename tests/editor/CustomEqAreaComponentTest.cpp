// The custom equaliser's panel on a real processor: each knob bound to its
// macro parameter, the layout at the design size and scaled, and enablement
// stopping the knobs' clicks.

#include "KnobTestSupport.h"
#include "engine/EQProcessorTestSupport.h"
#include "TestHelpers.h"

#include "editor/CustomEqAreaComponent.h"
#include "engine/EQProcessor.h"
#include "svgkit/SetBoundsFloat.h"

#include <gtest/gtest.h>

using namespace KnobTestSupport;
using Orvane::CustomEqAreaComponent;

namespace
{
const char* const expectedIds[] = { "Sub", "Bass", "Mid", "UpperMid", "Treble" };
} // namespace

TEST (CustomEqAreaComponentTest, EachKnobIsBoundToItsMacroParameter)
{
    Orvane::EQProcessor processor;

    for (int i = 0; i < CustomEqAreaComponent::numKnobs; ++i)
        EQProcessorTestSupport::setGlobal (processor, expectedIds[i], -1.0f - (float) i);

    CustomEqAreaComponent area (processor);
    area.setSize (532, 107);

    for (int i = 0; i < CustomEqAreaComponent::numKnobs; ++i)
    {
        SCOPED_TRACE (expectedIds[i]);
        EXPECT_EQ (CustomEqAreaComponent::getParameterIdForKnob (i), juce::String (expectedIds[i]));

        auto& knob = area.getKnob (i);
        EXPECT_EQ (knob.getParentComponent(), &area);
        EXPECT_TRUE (knob.isVisible());
        EXPECT_EQ (knob.getMinimum(), -6.0);
        EXPECT_EQ (knob.getMaximum(), 6.0);
        EXPECT_NEAR (knob.getValue(), -1.0 - i, 1e-5);
        EXPECT_EQ (knob.getSnapPoints().size(), 121u);
    }

    // A host change of one parameter moves only its knob.
    EQProcessorTestSupport::setGlobal (processor, "UpperMid", 4.5f);
    ASSERT_TRUE (TestHelpers::waitFor ([&] { return std::abs (area.getKnob (3).getValue() - 4.5) < 1e-5; }));

    for (int i : { 0, 1, 2, 4 })
        EXPECT_NEAR (area.getKnob (i).getValue(), -1.0 - i, 1e-5);

    // A click on a knob sets only its parameter: straight above the centre
    // of each knob is 0 dB.
    for (int i = 0; i < CustomEqAreaComponent::numKnobs; ++i)
    {
        auto& knob = area.getKnob (i);
        const auto bounds = knob.getKnobBounds();
        click (knob, { bounds.getCentreX(), bounds.getY() });
        ASSERT_TRUE (TestHelpers::waitFor ([&] { return EQProcessorTestSupport::global (processor, expectedIds[i]) == 0.0f; })) << expectedIds[i];

        for (int j = i + 1; j < CustomEqAreaComponent::numKnobs; ++j)
            EXPECT_NE (EQProcessorTestSupport::global (processor, expectedIds[j]), 0.0f) << expectedIds[j];
    }
}

TEST (CustomEqAreaComponentTest, KnobsSitAtTheirPitchAtDesignSizeAndScaled)
{
    Orvane::EQProcessor processor;

    for (float scale : { 1.0f, 0.7f, 1.9f })
    {
        juce::Component parent;
        parent.setSize (1200, 300);
        CustomEqAreaComponent area (processor);
        parent.addAndMakeVisible (area);

        // The editor places its panels at float rectangles of its grid.
        Tessarine::SVGComponents::setBoundsFloat (area, { 10.0f * scale, 20.0f * scale, 532.0f * scale, 107.0f * scale });

        SCOPED_TRACE (scale);

        for (int i = 0; i < CustomEqAreaComponent::numKnobs; ++i)
        {
            const juce::Rectangle<float> expected { (10.0f + 108.0f * (float) i) * scale, 20.0f * scale, 100.0f * scale, 107.0f * scale };
            expectNear (areaIn (parent, area.getKnob (i)), expected, 0.01f);
        }
    }

    // At the design size itself the knobs get whole-pixel bounds.
    CustomEqAreaComponent area (processor);
    area.setSize (532, 107);

    for (int i = 0; i < CustomEqAreaComponent::numKnobs; ++i)
        EXPECT_EQ (area.getKnob (i).getBounds(), juce::Rectangle<int> (108 * i, 0, 100, 107));
}

TEST (CustomEqAreaComponentTest, DisabledAreaStopsItsKnobsClicksAndGreysThem)
{
    Orvane::EQProcessor processor;
    juce::Component parent;
    parent.setSize (600, 200);
    parent.setVisible (true);
    CustomEqAreaComponent area (processor);
    parent.addAndMakeVisible (area);
    area.setBounds (0, 0, 532, 107);

    const auto knobCentre = [&] (int i) { return juce::Point<int> (108 * i + 50, 45); };

    for (int i = 0; i < CustomEqAreaComponent::numKnobs; ++i)
        EXPECT_EQ (parent.getComponentAt (knobCentre (i)), &area.getKnob (i));

    area.setEnabled (false);

    for (int i = 0; i < CustomEqAreaComponent::numKnobs; ++i)
    {
        EXPECT_EQ (parent.getComponentAt (knobCentre (i)), &parent);
        EXPECT_FALSE (area.getKnob (i).isEnabled());
    }

    // The arc of a value above the range start is drawn in the disabled grey.
    EQProcessorTestSupport::setGlobal (processor, "Sub", 6.0f);
    ASSERT_TRUE (TestHelpers::waitFor ([&] { return area.getKnob (0).getValue() == 6.0; }));
    const auto& subKnob = area.getKnob (0);
    const auto ring = subKnob.getSnapPoints()[60]; // 0 dB
    const auto greyImage = snapshot (area.getKnob (0));
    EXPECT_EQ (pixelAt (greyImage, { ring.x, ring.y }).getARGB(), 0xffd6d6d6u);

    area.setEnabled (true);

    for (int i = 0; i < CustomEqAreaComponent::numKnobs; ++i)
        EXPECT_EQ (parent.getComponentAt (knobCentre (i)), &area.getKnob (i));

    const auto darkImage = snapshot (area.getKnob (0));
    EXPECT_EQ (pixelAt (darkImage, { ring.x, ring.y }).getARGB(), 0xff353535u);

    // The area itself never takes a click, even between its knobs.
    EXPECT_EQ (parent.getComponentAt (juce::Point<int> (104, 50)), &parent);
}
