/*
 * Exercises MultibandEQProcessor with gtest in four groups: parameter layout, measured filtering,
 * coefficient design, and saved state. Each test builds a processor of 24 or 5 bands with a gain
 * range. Most tests call prepareToPlay before processing and then drive bands through setBand,
 * setPlain or updateBand from the test support headers. Results are checked against
 * BiquadReference designs in one of three ways: as normalised coefficients, as gain measured with
 * measureGainDb, or sample by sample through a reference Filter. Snapshots of coefficients and
 * design counts, taken by the helpers below, show which bands a change redesigned.
 */
#include <gtest/gtest.h>

#include "EqTestSupport.h"
#include "TestHelpers.h"
#include "engine/BandDesign.h"
#include "engine/MultibandEQProcessor.h"
#include "engine/ParamHelpers.h"

#include <limits>

using namespace Orvane;
using namespace EqTestSupport;
using BiquadReference::Kind;

namespace
{
using Eq24 = MultibandEQProcessor<24>;
using Eq5 = MultibandEQProcessor<5>;

// Non-finite values fed to updateBand and to parameters, to check that a band keeps its previous
// design.
constexpr float nanValue = std::numeric_limits<float>::quiet_NaN();
constexpr float infValue = std::numeric_limits<float>::infinity();

// Snapshots the five coefficients of every band in band order. Two snapshots compared with
// EXPECT_EQ prove bit for bit that no band changed.
template <int N>
std::vector<std::array<float, 5>> allCoefficients (const MultibandEQProcessor<N>& node)
{
    std::vector<std::array<float, 5>> result;
    for (int band = 0; band < N; ++band)
        result.push_back (node.getBandCoefficients (band));
    return result;
}

// Per-band count of designs done so far. Between two snapshots, a difference of one marks the band
// that a change redesigned.
template <int N>
std::vector<uint64_t> allDesignCounts (const MultibandEQProcessor<N>& node)
{
    std::vector<uint64_t> result;
    for (int band = 0; band < N; ++band)
        result.push_back (node.getBandDesignCount (band));
    return result;
}

// Values of all parameters in flat index order, bypass first, as getValue returns them. Used to
// compare whole parameter states after a load.
template <int N>
std::vector<float> allValues (MultibandEQProcessor<N>& node)
{
    std::vector<float> result;
    for (auto* parameter : node.getParameters())
        result.push_back (parameter->getValue());
    return result;
}

// The tolerance scales with the coefficient's size. It is 2e-5 absolute for expected values up to
// magnitude 1 and relative above that, so an expected -2 allows 4e-5.
void expectCoefficientsNear (const std::array<float, 5>& actual, const BiquadReference::Biquad& reference, const std::string& what)
{
    const auto expected = reference.normalised();
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR (actual[i], expected[i], 2e-5 * std::max (1.0, std::abs (expected[i]))) << what << ", coefficient " << i;
}

// Copies the block byte for byte so that written XML can be compared as text.
std::string memoryToString (const juce::MemoryBlock& block)
{
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

// Passes the text without a trailing null, bounded by its size, which lets tests load empty or
// truncated documents.
void setState (juce::AudioProcessor& processor, const std::string& text)
{
    processor.setStateInformation (text.data(), (int) text.size());
}
} // namespace

//==============================================================================
TEST (MultibandEQLayout, ParameterCountsIndicesAndNames)
{
    Eq24 big (-18.0f, 18.0f);
    Eq5 small (-6.0f, 6.0f);

    // One bypass parameter plus four per band: 1 + 4*24 = 97 and 1 + 4*5 = 21.
    EXPECT_EQ (big.getParameters().size(), 97);
    EXPECT_EQ (small.getParameters().size(), 21);
    EXPECT_EQ (big.getName(), "24-band EQ");
    EXPECT_EQ (small.getName(), "5-band EQ");
    // The state tree type is the name with its blank removed and prefixed by NodeState_. Written
    // documents use it as the root tag.
    EXPECT_EQ (big.apvts.state.getType().toString(), "NodeState_24-bandEQ");
    EXPECT_EQ (small.apvts.state.getType().toString(), "NodeState_5-bandEQ");

    // Reads the parameter ID at a flat index in getParameters order.
    auto idAt = [&] (int index) { return dynamic_cast<juce::RangedAudioParameter*> (big.getParameters()[index])->getParameterID(); };
    EXPECT_EQ (idAt (0), "Bypass");
    // Band numbers in IDs are one-based and two digits wide, so the first band's type is type_01.
    EXPECT_EQ (idAt (1), "type_01");
    EXPECT_EQ (idAt (2), "freq_01");
    EXPECT_EQ (idAt (3), "gain_01");
    EXPECT_EQ (idAt (4), "q_01");
    EXPECT_EQ (idAt (5), "type_02");
    // Index 96 is the last one: 1 + 4*23 + 3, the q of band 24.
    EXPECT_EQ (idAt (96), "q_24");
    EXPECT_EQ (big.getBypassParameter(), big.getParameters()[0]);

    // Every flat index i >= 1 belongs to band (i - 1) / 4, in the order type, freq, gain, q.
    for (int band = 0; band < 24; ++band)
    {
        const auto& p = big.getBandParameters (band);
        EXPECT_EQ (p.type->getParameterIndex(), 1 + 4 * band);
        EXPECT_EQ (p.freq->getParameterIndex(), 2 + 4 * band);
        EXPECT_EQ (p.gain->getParameterIndex(), 3 + 4 * band);
        EXPECT_EQ (p.q->getParameterIndex(), 4 + 4 * band);
        // makeParamId takes a zero-based band, so band 0 yields the _01 IDs checked above.
        EXPECT_EQ (p.type->getParameterID(), ParamHelpers::makeParamId ("type", band));
        EXPECT_EQ (p.freq->getParameterID(), ParamHelpers::makeParamId ("freq", band));
        EXPECT_EQ (p.q->getParameterID(), ParamHelpers::makeParamId ("q", band));
        EXPECT_EQ (p.gain->getParameterID(), ParamHelpers::makeParamId ("gain", band));
    }
}

TEST (MultibandEQLayout, BandGroups)
{
    Eq24 node (-18.0f, 18.0f);
    // Non-recursive listing, so only the direct per-band groups are counted. The bypass parameter
    // is not inside any of them.
    const auto groups = node.getParameterTree().getSubgroups (false);
    ASSERT_EQ (groups.size(), 24);

    for (int band = 0; band < 24; ++band)
    {
        const auto* group = groups[band];
        // Group IDs are zero-based (band0), while display names are one-based (Band 1).
        EXPECT_EQ (group->getID(), "band" + juce::String (band));
        EXPECT_EQ (group->getName(), "Band " + juce::String (band + 1));
        EXPECT_EQ (group->getSeparator(), "|");

        // Inside a group the order is type, freq, gain, q, the same as the flat indices.
        const auto parameters = group->getParameters (false);
        ASSERT_EQ (parameters.size(), 4);
        const auto& p = node.getBandParameters (band);
        EXPECT_EQ (parameters[0], p.type);
        EXPECT_EQ (parameters[1], p.freq);
        EXPECT_EQ (parameters[2], p.gain);
        EXPECT_EQ (parameters[3], p.q);
    }
}

TEST (MultibandEQLayout, DefaultsRangesAndNoDesignBeforeUse)
{
    Eq24 big (-18.0f, 18.0f);
    Eq5 small (-6.0f, 6.0f);

    // The test treats a normalised bypass value of 0.5 or more as on. The default is off.
    EXPECT_FALSE (big.getBypassParameter()->getValue() >= 0.5f);
    // Before any prepareToPlay the design rate is 44100. The state tests rely on this when they
    // compare coefficients after a load without preparing.
    EXPECT_EQ (big.getDesignSampleRate(), 44100.0);

    for (int band = 0; band < 24; ++band)
    {
        const auto& p = big.getBandParameters (band);
        // Choice index 2 is Peak. The cookbook comparisons elsewhere show that 0 is a low shelf
        // and 1 is a high shelf.
        EXPECT_EQ (p.type->getIndex(), 2);
        EXPECT_EQ (p.type->getCurrentChoiceName(), "Peak");
        EXPECT_EQ (p.freq->get(), 1000.0f);
        EXPECT_EQ (p.q->get(), 0.707f);
        EXPECT_EQ (p.gain->get(), 0.0f);
        // The gain range comes straight from the constructor arguments.
        EXPECT_EQ (p.gain->range.start, -18.0f);
        EXPECT_EQ (p.gain->range.end, 18.0f);
        // Construction alone designs no band.
        EXPECT_EQ (big.getBandDesignCount (band), 0u);
    }

    EXPECT_EQ (small.getBandParameters (4).gain->range.start, -6.0f);
    EXPECT_EQ (small.getBandParameters (4).gain->range.end, 6.0f);
}

TEST (MultibandEQLayout, BusLayoutAcceptance)
{
    using Set = juce::AudioChannelSet;
    struct Case { Set in, out; bool accepted; const char* what; };
    // Only matching mono or stereo pairs are accepted. Mismatched, three-channel and disabled
    // layouts are all rejected.
    const Case cases[] = {
        { Set::mono(), Set::mono(), true, "mono to mono" },
        { Set::stereo(), Set::stereo(), true, "stereo to stereo" },
        { Set::stereo(), Set::mono(), false, "stereo to mono" },
        { Set::mono(), Set::stereo(), false, "mono to stereo" },
        { Set::createLCR(), Set::createLCR(), false, "three channels" },
        { Set::disabled(), Set::disabled(), false, "disabled buses" },
        { Set::stereo(), Set::disabled(), false, "disabled output" },
        { Set::disabled(), Set::stereo(), false, "disabled input" },
    };

    Eq5 node (-6.0f, 6.0f);
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (node.isBusesLayoutSupported (layout), c.accepted) << c.what;
    }

    // A layout with no buses at all is rejected too.
    EXPECT_FALSE (node.isBusesLayoutSupported ({})) << "no buses at all";
}

//==============================================================================
TEST (MultibandEQFiltering, MeasuredMagnitudesMatchTheCookbook)
{
    // Each case probes below, at and above the corner or centre frequency, covering boosts and
    // cuts at three rates.
    struct Case { Kind kind; float f, q, gain; double rate; std::vector<double> probes; };
    const std::vector<Case> cases = {
        { Kind::peak, 1000.0f, 1.0f, 12.0f, 48000.0, { 100.0, 500.0, 1000.0, 1500.0, 5000.0 } },
        { Kind::peak, 3150.0f, 4.0f, -15.0f, 44100.0, { 2000.0, 3000.0, 3150.0, 4000.0 } },
        { Kind::lowShelf, 200.0f, 0.71f, 9.0f, 48000.0, { 30.0, 100.0, 200.0, 400.0, 2000.0 } },
        { Kind::lowShelf, 80.0f, 2.5f, -6.0f, 48000.0, { 40.0, 80.0, 120.0, 300.0 } },
        { Kind::highShelf, 6000.0f, 1.2f, -8.0f, 48000.0, { 1000.0, 4000.0, 6000.0, 12000.0, 20000.0 } },
        { Kind::highShelf, 2500.0f, 3.0f, 10.0f, 96000.0, { 1500.0, 2500.0, 3500.0, 30000.0 } },
    };

    // Band 6 alone stays active, so the measured gain is that one band's response.
    const int activeBand = 6;

    for (const auto& c : cases)
    {
        Eq24 node (-18.0f, 18.0f);
        node.prepareToPlay (c.rate, 512);
        disableAllBands (node, { activeBand });
        setBand (node, activeBand, (int) c.kind, c.f, c.q, c.gain);
        // The reference is built from the node after setBand, at the case's rate.
        const auto reference = referenceOf (node, activeBand, c.rate);

        for (auto probe : c.probes)
        {
            // measureGainDb returns one value per channel. Both stereo channels must match the
            // reference within 0.03 dB.
            const auto measured = measureGainDb (node, probe, c.rate);
            const auto expected = BiquadReference::magnitudeDb (reference, probe, c.rate);
            EXPECT_NEAR (measured[0], expected, 0.03) << "type " << (int) c.kind << " at " << c.f << " Hz, probe " << probe << " Hz";
            EXPECT_NEAR (measured[1], expected, 0.03) << "right channel, type " << (int) c.kind << ", probe " << probe << " Hz";
        }
    }
}

TEST (MultibandEQFiltering, CascadedBandsAddInDecibels)
{
    const double rate = 48000.0;
    Eq5 node (-6.0f, 6.0f);
    node.prepareToPlay (rate, 256);
    setBand (node, 0, 0, 100.0f, 0.71f, 5.0f);
    setBand (node, 1, 2, 1000.0f, 2.0f, -4.5f);
    setBand (node, 2, 3, 3000.0f, 1.0f, 6.0f);
    setBand (node, 3, 2, 2500.0f, 0.5f, 2.0f);
    setBand (node, 4, 1, 9000.0f, 0.71f, -3.0f);

    // Cascaded magnitudes multiply, so the expected gain is the sum in dB over bands 0, 1, 3 and
    // 4. Band 2 is type 3 and is left out of the sum, so that type must add no gain.
    for (double probe : { 50.0, 300.0, 1000.0, 2500.0, 9000.0, 16000.0 })
    {
        double expected = 0.0;
        for (int band : { 0, 1, 3, 4 })
            expected += BiquadReference::magnitudeDb (referenceOf (node, band, rate), probe, rate);

        const auto measured = measureGainDb (node, probe, rate);
        EXPECT_NEAR (measured[0], expected, 0.03) << "probe " << probe;
        EXPECT_NEAR (measured[1], expected, 0.03) << "probe " << probe;
    }
}

TEST (MultibandEQFiltering, EachChannelRunsItsOwnFilterStateLikeAPlainCascade)
{
    const double rate = 44100.0;
    Eq5 node (-6.0f, 6.0f);
    // 4096 samples is not a multiple of 300, so the run ends with a shorter block. Filter state
    // must therefore carry across every block edge.
    node.prepareToPlay (rate, 300);
    disableAllBands (node, { 0, 1 });
    setBand (node, 0, 2, 700.0f, 3.0f, 6.0f);
    setBand (node, 1, 0, 150.0f, 0.71f, -5.0f);

    juce::AudioBuffer<float> buffer (2, 4096);
    TestHelpers::fillSine (buffer, 440.0, rate, 0.4f);
    // A sine on the left and seeded noise on the right give the two channels different histories,
    // so any state shared between channels would show up.
    juce::Random random (7);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (1, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
    const juce::AudioBuffer<float> input (buffer);

    processInBlocks (node, buffer, 300);

    for (int ch = 0; ch < 2; ++ch)
    {
        // A fresh pair of reference filters per channel, applied as band 0 then band 1, models one
        // independent cascade per channel.
        BiquadReference::Filter first (referenceOf (node, 0, rate)), second (referenceOf (node, 1, rate));
        double worst = 0.0;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto expected = second.process (first.process (input.getSample (ch, i)));
            worst = std::max (worst, std::abs (expected - buffer.getSample (ch, i)));
        }
        // The tolerance allows for rounding differences that build up over the run.
        EXPECT_LT (worst, 2e-4) << "channel " << ch;
    }
}

TEST (MultibandEQFiltering, ARedesignKeepsTheFilterState)
{
    const double rate = 48000.0;
    Eq5 node (-6.0f, 6.0f);
    node.prepareToPlay (rate, 512);
    disableAllBands (node, { 2 });
    setBand (node, 2, 2, 200.0f, 5.0f, 6.0f);
    // The reference filter starts from rest, matching the freshly prepared node.
    BiquadReference::Filter reference (referenceOf (node, 2, rate));

    juce::AudioBuffer<float> buffer (1, 2048);
    // A 190 Hz tone near the 200 Hz, Q 5 peak leaves the filter with a large ringing state at the
    // switch point.
    TestHelpers::fillSine (buffer, 190.0, rate, 0.5f);
    const juce::AudioBuffer<float> input (buffer);
    juce::MidiBuffer midi;

    // Views over the same sample memory, so processing them writes results back into buffer in
    // place.
    juce::AudioBuffer<float> firstHalf (buffer.getArrayOfWritePointers(), 1, 0, 1024);
    node.processBlock (firstHalf, midi);
    for (int i = 0; i < 1024; ++i)
        reference.process (input.getSample (0, i));

    // The gain change redesigns band 2 mid-stream. Only reference.c is swapped and the reference
    // keeps its state, so a match afterwards shows that the node kept its filter state too.
    setPlain (node.getBandParameters (2).gain, -6.0f);
    reference.c = referenceOf (node, 2, rate).normalised();

    juce::AudioBuffer<float> secondHalf (buffer.getArrayOfWritePointers(), 1, 1024, 1024);
    node.processBlock (secondHalf, midi);

    double worst = 0.0;
    for (int i = 1024; i < 2048; ++i)
        worst = std::max (worst, std::abs (reference.process (input.getSample (0, i)) - buffer.getSample (0, i)));
    EXPECT_LT (worst, 2e-4);
}

TEST (MultibandEQFiltering, BypassIsBitExactAndFreezesTheFilters)
{
    const double rate = 48000.0;
    // Two nodes set identically. The twin never sees the bypassed block.
    Eq24 node (-18.0f, 18.0f), twin (-18.0f, 18.0f);
    for (auto* n : { &node, &twin })
    {
        n->prepareToPlay (rate, 512);
        for (int band = 0; band < 24; ++band)
            setBand (*n, band, band % 3, 40.0f + 800.0f * (float) band, 0.5f + 0.3f * (float) band, band % 2 == 0 ? 12.0f : -9.0f);
    }

    juce::AudioBuffer<float> first (2, 512), bypassed (2, 512), last (2, 512);
    // Different seeds give each block different noise.
    fillNoise (first, 1);
    fillNoise (bypassed, 2);
    fillNoise (last, 3);
    juce::AudioBuffer<float> firstCopy (first), bypassedCopy (bypassed), lastCopy (last);
    juce::MidiBuffer midi;

    node.processBlock (first, midi);
    // Bypass is switched through its parameter between blocks, never inside one.
    setPlain (node.apvts.getParameter ("Bypass"), 1.0f);
    node.processBlock (bypassed, midi);
    setPlain (node.apvts.getParameter ("Bypass"), 0.0f);
    node.processBlock (last, midi);

    // Bypassed output equals its input bit for bit on both channels.
    EXPECT_TRUE (bitIdentical (bypassed, bypassedCopy, 0));
    EXPECT_TRUE (bitIdentical (bypassed, bypassedCopy, 1));

    // The twin never saw the bypassed block: the filters resumed where they stood.
    twin.processBlock (firstCopy, midi);
    twin.processBlock (lastCopy, midi);
    // The node's last block matches the twin's second block exactly, so the bypassed block left no
    // trace in the filters.
    EXPECT_TRUE (bitIdentical (last, lastCopy, 0));
    EXPECT_TRUE (bitIdentical (last, lastCopy, 1));
    EXPECT_FALSE (bitIdentical (last, bypassed, 0));
}

TEST (MultibandEQFiltering, DisabledBandsPassTheSignalAndFlushDenormals)
{
    Eq24 node (-18.0f, 18.0f);
    node.prepareToPlay (44100.0, 512);
    // With no band list, every band is disabled.
    disableAllBands (node);

    juce::AudioBuffer<float> buffer (2, 512);
    fillNoise (buffer, 11);
    // denorm_min and -1e-40 are both below the smallest normal float (about 1.18e-38), so both
    // inputs are subnormal.
    buffer.setSample (0, 100, std::numeric_limits<float>::denorm_min());
    buffer.setSample (1, 200, -1.0e-40f);
    const juce::AudioBuffer<float> input (buffer);

    juce::MidiBuffer midi;
    node.processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
        {
            const auto in = input.getSample (ch, i);
            // With all bands disabled, normal samples come back unchanged and subnormal ones come
            // back as zero.
            const auto expected = std::fpclassify (in) == FP_SUBNORMAL ? 0.0f : in;
            ASSERT_EQ (buffer.getSample (ch, i), expected) << "channel " << ch << ", sample " << i;
        }
}

TEST (MultibandEQFiltering, MoreChannelsThanPreparedLeavesTheRestUntouched)
{
    Eq5 node (-6.0f, 6.0f), twin (-6.0f, 6.0f);
    for (auto* n : { &node, &twin })
    {
        n->prepareToPlay (48000.0, 512);
        // Both nodes get the same prepare and the same single peak band.
        setBand (*n, 0, 2, 1000.0f, 1.0f, 6.0f);
    }

    juce::MidiBuffer midi;

    // Before any prepare there are no filters at all.
    {
        Eq5 unprepared (-6.0f, 6.0f);
        juce::AudioBuffer<float> buffer (2, 64);
        fillNoise (buffer, 4);
        const juce::AudioBuffer<float> input (buffer);
        unprepared.processBlock (buffer, midi);
        EXPECT_TRUE (bitIdentical (buffer, input, 0));
        EXPECT_TRUE (bitIdentical (buffer, input, 1));
    }

    // The node gets four channels while the twin gets a stereo copy of the first two.
    juce::AudioBuffer<float> wide (4, 512), stereo (2, 512);
    fillNoise (wide, 5);
    stereo.copyFrom (0, 0, wide, 0, 0, 512);
    stereo.copyFrom (1, 0, wide, 1, 0, 512);
    const juce::AudioBuffer<float> input (wide);

    node.processBlock (wide, midi);
    twin.processBlock (stereo, midi);

    // Channels 0 and 1 are filtered exactly as in a stereo block, and channels 2 and 3 pass
    // through bit for bit.
    EXPECT_TRUE (bitIdentical (wide, stereo, 0));
    EXPECT_TRUE (bitIdentical (wide, stereo, 1));
    EXPECT_FALSE (bitIdentical (wide, input, 0));
    EXPECT_TRUE (bitIdentical (wide, input, 2));
    EXPECT_TRUE (bitIdentical (wide, input, 3));
}

//==============================================================================
TEST (MultibandEQDesign, OnlyTheChangedBandIsRedesigned)
{
    Eq24 node (-18.0f, 18.0f);
    node.prepareToPlay (48000.0, 512);
    // Band 2 is set before the snapshots, so the gain change below is the only change counted.
    setBand (node, 2, 0, 250.0f, 1.5f, 3.0f);

    const auto countsBefore = allDesignCounts (node);
    const auto coefficientsBefore = allCoefficients (node);

    setPlain (node.getBandParameters (2).gain, -7.5f);

    const auto countsAfter = allDesignCounts (node);
    const auto coefficientsAfter = allCoefficients (node);
    for (int band = 0; band < 24; ++band)
    {
        // Band 2 gets exactly one more design, and every other band keeps its count and
        // coefficients.
        EXPECT_EQ (countsAfter[(size_t) band], countsBefore[(size_t) band] + (band == 2 ? 1 : 0)) << "band " << band;
        if (band != 2)
            EXPECT_EQ (coefficientsAfter[(size_t) band], coefficientsBefore[(size_t) band]) << "band " << band;
    }
    // The message uses one-based naming, so index 2 is reported as band 3.
    expectCoefficientsNear (coefficientsAfter[2], BiquadReference::cookbook (Kind::lowShelf, 250.0, 1.5, -7.5, 48000.0), "band 3");

    // "Bypass" designs nothing.
    setPlain (node.apvts.getParameter ("Bypass"), 1.0f);
    EXPECT_EQ (allDesignCounts (node), countsAfter);
}

TEST (MultibandEQDesign, PrepareRedesignsEveryBandAtTheNewRate)
{
    Eq5 node (-6.0f, 6.0f);

    // q_02 is absent, so band 2 keeps its default Q of 0.707 in the expectations. Bands 3 to 5
    // keep all their defaults.
    const std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<NodeState_5-bandEQ>\n"
                                 "  <PARAM id=\"type_01\" value=\"2\"/>\n"
                                 "  <PARAM id=\"freq_01\" value=\"1000\"/>\n"
                                 "  <PARAM id=\"q_01\" value=\"8\"/>\n"
                                 "  <PARAM id=\"gain_01\" value=\"6\"/>\n"
                                 "  <PARAM id=\"type_02\" value=\"1\"/>\n"
                                 "  <PARAM id=\"freq_02\" value=\"5000\"/>\n"
                                 "  <PARAM id=\"gain_02\" value=\"-3\"/>\n"
                                 "</NodeState_5-bandEQ>\n";
    // The load designs the bands at the current rate, which is 44100 since no prepare has
    // happened.
    setState (node, document);

    EXPECT_EQ (node.getDesignSampleRate(), 44100.0);
    expectCoefficientsNear (node.getBandCoefficients (0), BiquadReference::cookbook (Kind::peak, 1000.0, 8.0, 6.0, 44100.0), "band 1 at 44100");
    expectCoefficientsNear (node.getBandCoefficients (1), BiquadReference::cookbook (Kind::highShelf, 5000.0, 0.707, -3.0, 44100.0), "band 2 at 44100");

    // prepareToPlay alone redesigns every band at 48000, with no parameter change.
    node.prepareToPlay (48000.0, 512);
    EXPECT_EQ (node.getDesignSampleRate(), 48000.0);
    for (int band = 0; band < 5; ++band)
        expectCoefficientsNear (node.getBandCoefficients (band), referenceOf (node, band, 48000.0), "band " + std::to_string (band + 1) + " at 48000");

    disableAllBands (node, { 0 });
    // With only band 0 on, the 6 dB peak measures 6 dB at its centre.
    EXPECT_NEAR (measureGainDb (node, 1000.0, 48000.0)[0], 6.0, 0.03);
}

TEST (MultibandEQDesign, UnusableSampleRatesAreNotStored)
{
    Eq5 node (-6.0f, 6.0f);
    node.prepareToPlay (48000.0, 512);
    setBand (node, 0, 2, 2000.0f, 1.0f, 6.0f);

    // Zero, negative, NaN and infinite rates. Each must leave the stored rate and the 48000
    // designs in place, and processing must stay finite.
    for (double rate : { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        node.prepareToPlay (rate, 512);
        EXPECT_EQ (node.getDesignSampleRate(), 48000.0) << rate;
        expectCoefficientsNear (node.getBandCoefficients (0), BiquadReference::cookbook (Kind::peak, 2000.0, 1.0, 6.0, 48000.0), "after rate " + std::to_string (rate));

        juce::AudioBuffer<float> buffer (2, 512);
        fillNoise (buffer, 3);
        juce::MidiBuffer midi;
        node.processBlock (buffer, midi);
        EXPECT_TRUE (TestHelpers::allFinite (buffer));
    }
}

TEST (MultibandEQDesign, UnusableValuesKeepTheBandAsItWas)
{
    Eq24 node (-18.0f, 18.0f);
    node.prepareToPlay (48000.0, 512);
    setBand (node, 0, 2, 1200.0f, 2.0f, 9.0f);
    const auto before = allCoefficients (node);

    // updateBand takes type, frequency, Q, gain and a zero-based band index, in that order.
    struct Case { int type; float f, q, gain; int band; const char* what; };
    // Each case has one bad argument. Types 4 and -1 and band indices 24 and -1 are outside a
    // 24-band node with type choices 0 to 3.
    const Case cases[] = {
        { 2, nanValue, 1.0f, 3.0f, 0, "NaN frequency" },
        { 0, infValue, 1.0f, 3.0f, 0, "infinite frequency" },
        { 1, -infValue, 1.0f, 3.0f, 0, "minus infinite frequency" },
        { 2, 500.0f, nanValue, 3.0f, 0, "NaN Q" },
        { 2, 500.0f, infValue, 3.0f, 0, "infinite Q" },
        { 0, 500.0f, 0.0f, 3.0f, 0, "zero Q" },
        { 2, 500.0f, -2.0f, 3.0f, 0, "negative Q" },
        { 2, 500.0f, 1.0f, nanValue, 0, "NaN gain" },
        { 1, 500.0f, 1.0f, infValue, 0, "infinite gain" },
        { 2, 500.0f, 1.0f, -infValue, 0, "minus infinite gain" },
        { 4, 500.0f, 1.0f, 3.0f, 0, "type 4" },
        { -1, 500.0f, 1.0f, 3.0f, 0, "type -1" },
        { 2, 500.0f, 1.0f, 3.0f, 24, "band 25" },
        { 2, 500.0f, 1.0f, 3.0f, -1, "band 0" },
    };

    for (const auto& c : cases)
    {
        // Every call must leave the coefficients of all 24 bands exactly as in the snapshot.
        node.updateBand (c.type, c.f, c.q, c.gain, c.band);
        EXPECT_EQ (allCoefficients (node), before) << c.what;
    }

    // The same bad values arriving through the parameters.
    const auto& band = node.getBandParameters (0);
    for (auto* parameter : { (juce::RangedAudioParameter*) band.freq, (juce::RangedAudioParameter*) band.q, (juce::RangedAudioParameter*) band.gain })
    {
        // A NaN normalised value reaches the band through the parameter path. The band keeps its
        // design and the output stays finite.
        parameter->setValueNotifyingHost (nanValue);
        EXPECT_EQ (allCoefficients (node), before) << parameter->getParameterID();

        juce::AudioBuffer<float> buffer (2, 512);
        fillNoise (buffer, 9);
        juce::MidiBuffer midi;
        node.processBlock (buffer, midi);
        EXPECT_TRUE (TestHelpers::allFinite (buffer)) << parameter->getParameterID();

        // Restores the plain value set earlier, so the next parameter is tested against the same
        // snapshot.
        setPlain (parameter, parameter == band.freq ? 1200.0f : parameter == band.q ? 2.0f : 9.0f);
    }
}

TEST (MultibandEQDesign, GainsBeyondTwentyFourDecibelsAreLimited)
{
    const double rate = 48000.0;
    Eq5 node (-6.0f, 6.0f);
    node.prepareToPlay (rate, 512);
    disableAllBands (node, { 1 });

    // The node's gain range is only ±6 dB, but updateBand is given ±30 dB and the design applies
    // ±24. The limit is therefore applied in the design, not by the parameter range.
    for (auto [requested, applied] : { std::pair { 30.0f, 24.0 }, std::pair { -30.0f, -24.0 } })
    {
        node.updateBand (2, 1000.0f, 1.0f, requested, 1);
        expectCoefficientsNear (node.getBandCoefficients (1), BiquadReference::cookbook (Kind::peak, 1000.0, 1.0, applied, rate), "gain " + std::to_string (requested));
        // A wider 0.05 dB tolerance is used for the larger gain.
        EXPECT_NEAR (measureGainDb (node, 1000.0, rate)[0], applied, 0.05) << requested;
    }
}

TEST (MultibandEQDesign, BandsAtOrAboveNyquistStayStable)
{
    struct Case { double rate; int type; float q; float gain; };
    std::vector<Case> cases;
    // Nyquist is 16000 Hz at the first rate and 11025 Hz at the second, so 18.6 and 20 kHz lie
    // above it. The loops give 36 cases across types, a wide Q span and both gain extremes.
    for (double rate : { 32000.0, 22050.0 })
        for (int type : { 0, 1, 2 })
            for (float q : { 0.1f, 0.71f, 25.0f })
                for (float gain : { -18.0f, 18.0f })
                    cases.push_back ({ rate, type, q, gain });

    for (const auto& c : cases)
    {
        Eq24 node (-18.0f, 18.0f);
        node.prepareToPlay (c.rate, 512);
        disableAllBands (node, { 0, 1 });
        setBand (node, 0, c.type, 18600.0f, c.q, c.gain);
        setBand (node, 1, c.type, 20000.0f, c.q, c.gain);

        // Band 0 must be designed at the frequency that BandDesign::limitDesignFrequency gives,
        // not at the requested 18600 Hz.
        const auto limited = (double) BandDesign::limitDesignFrequency (18600.0f, c.rate);
        expectCoefficientsNear (node.getBandCoefficients (0), BiquadReference::cookbook ((Kind) c.type, limited, c.q, c.gain, c.rate),
                                "18.6 kHz at " + std::to_string (c.rate));

        // One second of noise, then four of silence: a stable cascade rings
        // down, a marginal or unstable one keeps ringing or grows.
        const auto second = (int) c.rate;
        juce::AudioBuffer<float> buffer (2, 5 * second);
        buffer.clear();
        // A view over the first second, so noise fills only it while the remaining four seconds
        // stay silent.
        juce::AudioBuffer<float> noise (buffer.getArrayOfWritePointers(), 2, 0, second);
        fillNoise (noise, 21, 0.5f);
        processInBlocks (node, buffer);

        const auto what = "rate " + std::to_string (c.rate) + " type " + std::to_string (c.type) + " q " + std::to_string (c.q) + " gain " + std::to_string (c.gain);
        ASSERT_TRUE (TestHelpers::allFinite (buffer)) << what;
        // Poles this close to the unit circle ring for seconds; what matters
        // is that every second of silence is quieter than the one before.
        std::vector<double> secondsOfSilence;
        for (int k = 1; k < 5; ++k)
            secondsOfSilence.push_back (TestHelpers::rms (buffer, 0, k * second, second));
        for (size_t k = 1; k < secondsOfSilence.size(); ++k)
            EXPECT_LT (secondsOfSilence[k], secondsOfSilence[k - 1] + 1e-12) << what << ", second " << k + 1;
        // Besides never rising, the last silent second must hold at most half the RMS of the
        // first. The 1e-12 term keeps fully decayed zeros from failing.
        EXPECT_LT (secondsOfSilence.back(), 0.5 * secondsOfSilence.front() + 1e-12) << what;
    }
}

//==============================================================================
TEST (MultibandEQState, FreshNodeWritesItsDocument)
{
    Eq5 node (-6.0f, 6.0f);
    juce::MemoryBlock block;
    node.getStateInformation (block);

    // The written form uses CRLF line ends, a blank line after the declaration, and two-decimal
    // values. Parameters are sorted by ID, not by index.
    std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<NodeState_5-bandEQ>\r\n";
    expected += "  <PARAM id=\"Bypass\" value=\"0.00\"/>\r\n";
    for (const char* base : { "freq", "gain", "q", "type" })
        for (int band = 1; band <= 5; ++band)
        {
            // Defaults as written: Q 0.707 rounds to 0.71, and type index 2 is written as 2.00.
            const std::string value = std::string (base) == "freq" ? "1000.00" : std::string (base) == "gain" ? "0.00" : std::string (base) == "q" ? "0.71" : "2.00";
            expected += "  <PARAM id=\"" + std::string (base) + "_0" + std::to_string (band) + "\" value=\"" + value + "\"/>\r\n";
        }
    expected += "</NodeState_5-bandEQ>\r\n";

    EXPECT_EQ (memoryToString (block), expected);
}

TEST (MultibandEQState, RoundTripRestoresParametersAndDesigns)
{
    Eq24 source (-18.0f, 18.0f), target (-18.0f, 18.0f);
    for (int band = 0; band < 24; ++band)
        setBand (source, band, band % 4, 30.0f + 700.0f * (float) band, 0.3f + 0.5f * (float) band, -17.0f + 1.5f * (float) band);
    // Bypass on is part of the round trip as well, and each band has its own type, frequency, Q
    // and gain.
    setPlain (source.apvts.getParameter ("Bypass"), 1.0f);

    juce::MemoryBlock block;
    source.getStateInformation (block);
    target.setStateInformation (block.getData(), (int) block.getSize());

    // Values and coefficients must match exactly, so a load redesigns each band from the restored
    // values.
    EXPECT_EQ (allValues (target), allValues (source));
    EXPECT_EQ (allCoefficients (target), allCoefficients (source));
}

TEST (MultibandEQState, TextThatDoesNotParseChangesNothing)
{
    Eq5 node (-6.0f, 6.0f);
    setBand (node, 3, 1, 4000.0f, 2.0f, 4.0f);
    const auto values = allValues (node);
    const auto counts = allDesignCounts (node);
    const auto coefficients = allCoefficients (node);

    juce::MemoryBlock written;
    // The document written by a default node, used to build truncated inputs.
    Eq5 (-6.0f, 6.0f).getStateInformation (written);
    const auto whole = memoryToString (written);

    // Empty text, non-XML text, an unclosed tag, non-text bytes, and three truncations of a valid
    // document: half of it, all but its last 12 characters, and a cut before freq_03.
    const std::string texts[] = { "", "not xml at all", "<unclosed", "\x01\x02\xff\xfe garbage",
                                  whole.substr (0, whole.size() / 2), whole.substr (0, whole.size() - 12),
                                  whole.substr (0, whole.find ("freq_03")) };
    for (const auto& text : texts)
    {
        setState (node, text);
        EXPECT_EQ (allValues (node), values) << text;
        EXPECT_EQ (allDesignCounts (node), counts) << text;
        EXPECT_EQ (allCoefficients (node), coefficients) << text;
        // The state tree's root type also stays the same after each rejected load.
        EXPECT_EQ (node.apvts.state.getType().toString(), "NodeState_5-bandEQ") << text;
    }

    // A null pointer with a positive size and a negative size are both ignored.
    node.setStateInformation (nullptr, 100);
    node.setStateInformation ("<x/>", -1);
    EXPECT_EQ (allValues (node), values);
    EXPECT_EQ (allDesignCounts (node), counts);
}

TEST (MultibandEQState, DocumentWithAnotherRootIsApplied)
{
    Eq5 node (-6.0f, 6.0f);
    // A document whose root differs from NodeState_5-bandEQ is still applied, and the tree takes
    // on that root type.
    setState (node, "<SomethingElse><PARAM id=\"gain_02\" value=\"4.5\"/><PARAM id=\"unknown\" value=\"3\"/></SomethingElse>");

    EXPECT_EQ (node.getBandParameters (1).gain->get(), 4.5f);
    EXPECT_EQ (node.apvts.state.getType().toString(), "SomethingElse");
    // Band 2's other parameters keep their defaults: peak, 1000 Hz, Q 0.707, designed at 44100
    // since there was no prepare.
    expectCoefficientsNear (node.getBandCoefficients (1), BiquadReference::cookbook (Kind::peak, 1000.0, 0.707, 4.5, 44100.0), "band 2");
    for (int band = 0; band < 5; ++band)
        EXPECT_GE (node.getBandDesignCount (band), 1u) << "every band is designed after a load";
}

TEST (MultibandEQState, PresetFormReadsLikeTheWrittenForm)
{
    struct Band { int type; float freq, q, gain; };
    const Band bands[] = { { 0, 105.0f, 0.71f, 3.5f }, { 2, 320.0f, 1.4f, -2.0f }, { 2, 1800.0f, 3.0f, 1.5f }, { 3, 5000.0f, 0.71f, 0.0f }, { 1, 9000.0f, 0.5f, -4.0f } };

    // The embedded presets' form: a blank before "/>", LF line ends, band-wise order, no final line end.
    std::string presetForm = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<NodeState_5-bandEQ>\n  <PARAM id=\"Bypass\" value=\"0\" />\n";
    for (int b = 0; b < 5; ++b)
    {
        const auto number = "0" + std::to_string (b + 1);
        presetForm += "  <PARAM id=\"type_" + number + "\" value=\"" + std::to_string (bands[b].type) + "\" />\n";
        // Values are written with juce::String instead of the fixed two decimals used when
        // writing.
        presetForm += "  <PARAM id=\"freq_" + number + "\" value=\"" + juce::String (bands[b].freq).toStdString() + "\" />\n";
        presetForm += "  <PARAM id=\"q_" + number + "\" value=\"" + juce::String (bands[b].q).toStdString() + "\" />\n";
        presetForm += "  <PARAM id=\"gain_" + number + "\" value=\"" + juce::String (bands[b].gain).toStdString() + "\" />\n";
    }
    presetForm += "</NodeState_5-bandEQ>";

    Eq5 written (-6.0f, 6.0f);
    for (int b = 0; b < 5; ++b)
        setBand (written, b, bands[b].type, bands[b].freq, bands[b].q, bands[b].gain);
    juce::MemoryBlock writtenForm;
    written.getStateInformation (writtenForm);

    Eq5 fromPreset (-6.0f, 6.0f), fromWritten (-6.0f, 6.0f);
    setState (fromPreset, presetForm);
    fromWritten.setStateInformation (writtenForm.getData(), (int) writtenForm.getSize());

    // Both loads must give identical parameter values and coefficients.
    EXPECT_EQ (allValues (fromPreset), allValues (fromWritten));
    EXPECT_EQ (allCoefficients (fromPreset), allCoefficients (fromWritten));
    for (int b = 0; b < 5; ++b)
    {
        const auto& p = fromPreset.getBandParameters (b);
        EXPECT_EQ (p.type->getIndex(), bands[b].type);
        // Float comparisons allow small rounding differences after parsing.
        EXPECT_FLOAT_EQ (p.freq->get(), bands[b].freq);
        EXPECT_FLOAT_EQ (p.q->get(), bands[b].q);
        EXPECT_FLOAT_EQ (p.gain->get(), bands[b].gain);
    }
}
