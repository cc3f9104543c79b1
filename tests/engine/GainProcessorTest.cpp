/*
 * Tests GainProcessor by driving its "gain" and "Bypass" parameters and its saved state, then
 * reading back what it did to the audio. The fixture feeds blocks of constant 1.0, so each output
 * sample is the factor applied at that frame, and compares those factors with a straight-line ramp
 * whose length follows the sample rate. Other tests cover the saved XML document, loading
 * malformed and valid state, accepted bus layouts, the decibel rule, non-finite input and unusable
 * sample rates. The last tests process audio on a small-stack thread and while two threads change
 * the gain. Inside each test the order matters: prepare, change a parameter, then process, because
 * a ramp only advances inside processBlock.
 */
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "engine/GainProcessor.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <thread>

using Orvane::GainProcessor;

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

/** +6 dB as the node must hold it: 10^(dB x 0.05) evaluated in single
    precision (one ulp off the correctly rounded value). The DecibelRule test
    ties it to the double-precision value. */
const float plusSixDb = std::pow (10.0f, 6.0f * 0.05f);
// The same single-precision rule for -6 dB, used as the target of the downward ramp in
// ChangeDuringRampStartsFromCurrentFactor.
const float minusSixDb = std::pow (10.0f, -6.0f * 0.05f);

struct GainNodeTest : public ::testing::Test
{
    // The dB range; IdentityAndFreshDocument checks that these ends become the gain parameter's
    // normalisable range.
    GainProcessor node { -12.0f, 12.0f };
    juce::MidiBuffer midi;

    // Parameter ids are case-sensitive as written: "gain" in lower case, "Bypass" capitalised,
    // matching the PARAM ids in the saved document.
    juce::RangedAudioParameter& gain() { return *node.apvts.getParameter ("gain"); }
    juce::RangedAudioParameter& bypass() { return *node.apvts.getParameter ("Bypass"); }

    // Converts dB to the 0..1 position and notifies, so the change reaches the node through its
    // listener path; BypassParameterIndexIsIgnored uses setValue instead to move the value
    // silently.
    void setGainDb (float db) { gain().setValueNotifyingHost (gain().convertTo0to1 (db)); }
    void setBypass (bool on) { bypass().setValueNotifyingHost (on ? 1.0f : 0.0f); }

    /** Runs a block of constant 1.0 through the node, so each output sample
        is the factor the ramp applied to it. */
    std::vector<float> factors (int numSamples, int numChannels = 2)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        for (int ch = 0; ch < numChannels; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, numSamples);

        node.processBlock (buffer, midi);

        // The node is expected to apply one factor per frame to every channel, so each channel
        // must match channel 0 sample for sample; only channel 0 is returned.
        for (int ch = 1; ch < numChannels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                EXPECT_EQ (buffer.getSample (ch, i), buffer.getSample (0, i)) << "channels differ at " << i;

        return { buffer.getReadPointer (0), buffer.getReadPointer (0) + numSamples };
    }

    /** Prepares at the rate and lets the start-up ramp finish. */
    void prepareAndSettle (double sampleRate)
    {
        node.prepareToPlay (sampleRate, 512);
        // 4096 samples is longer than any ramp used here (959 at 96 kHz), so the start-up ramp
        // finishes before a test makes its own change.
        factors (4096);
    }

    /** Index of the first sample that carries the final factor exactly. */
    static int firstIndexAt (const std::vector<float>& f, float target)
    {
        // Exact float comparison, so a factor that only comes near the target never counts;
        // returns -1 when the target is never hit.
        for (size_t i = 0; i < f.size(); ++i)
            if (f[i] == target)
                return (int) i;
        return -1;
    }

    /** Checks f[offset + k] against a straight line from `from` to `to` over
        rampLength steps (k counted from 0, the first step already taken). */
    static void expectLinearRamp (const std::vector<float>& f, int firstStep, float from, float to, int rampLength)
    {
        // Steps up to rampLength-2 get a tolerance, and the last step must equal `to` exactly. A
        // nonzero firstStep means f starts mid-ramp, with f[0] being that step. Example at 48 kHz
        // from 1 to plusSixDb (about 1.99526): k = 0 expects 1 + 0.99526/479, about 1.00208, and
        // the tolerance at k = 477 is about 4.9e-5.
        for (int k = firstStep; k < rampLength - 1; ++k)
        {
            const auto expected = (double) from + ((double) to - from) * (k + 1) / rampLength;
            // The smoother accumulates its float step, so the error grows with k.
            ASSERT_NEAR (f[(size_t) (k - firstStep)], expected, 1.0e-6 + 1.0e-7 * (k + 1)) << "ramp step " << k;
        }
        // The ramp must land exactly on the target at its final step and stay there to the end of
        // the vector.
        EXPECT_EQ (f[(size_t) (rampLength - 1 - firstStep)], to);
        EXPECT_EQ (f.back(), to);
    }
};

// Returns the saved state as text, so tests can check that a load left the document unchanged.
std::string documentOf (GainProcessor& node)
{
    juce::MemoryBlock block;
    node.getStateInformation (block);
    return block.toString().toStdString();
}
} // namespace

TEST_F (GainNodeTest, IdentityAndFreshDocument)
{
    EXPECT_EQ (node.getName(), "Output Gain");
    EXPECT_EQ (node.apvts.state.getType().toString(), "OutputGain");
    EXPECT_EQ (node.getBypassParameter(), &bypass());

    const auto& params = node.getParameters();
    ASSERT_EQ (params.size(), 2);
    EXPECT_EQ (params[0], &bypass());
    EXPECT_EQ (params[1], &gain());
    EXPECT_EQ (gain().getNormalisableRange().start, -12.0f);
    EXPECT_EQ (gain().getNormalisableRange().end, 12.0f);

    ASSERT_EQ (node.getBusCount (true), 1);
    ASSERT_EQ (node.getBusCount (false), 1);
    EXPECT_EQ (node.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (node.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (node.getTotalNumInputChannels(), 2);
    EXPECT_EQ (node.getTotalNumOutputChannels(), 2);

    juce::MemoryBlock block;
    node.getStateInformation (block);
    // CRLF line ends, a blank line and two-decimal values; the comparison covers every byte and
    // the size, so any change in layout fails here.
    const std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                 "\r\n"
                                 "<OutputGain>\r\n"
                                 "  <PARAM id=\"Bypass\" value=\"0.00\"/>\r\n"
                                 "  <PARAM id=\"gain\" value=\"0.00\"/>\r\n"
                                 "</OutputGain>\r\n";
    EXPECT_EQ (std::string ((const char*) block.getData(), block.getSize()), expected);
}

TEST_F (GainNodeTest, FirstPrepareRampsUpFromSilence)
{
    node.prepareToPlay (48000.0, 512);
    const auto f = factors (600);
    // A freshly prepared node is expected to rise from silence to factor 1 (0 dB) over 479 samples
    // at 48 kHz.
    expectLinearRamp (f, 0, 0.0f, 1.0f, 479);
}

TEST_F (GainNodeTest, TargetSetBeforeFirstPrepareAppliesWithoutRamp)
{
    setGainDb (6.0f);
    node.prepareToPlay (48000.0, 512);
    const auto f = factors (600);
    // A target set before any prepare is expected to be the starting factor, with no ramp, from
    // the very first sample.
    for (auto value : f)
        ASSERT_EQ (value, plusSixDb);
}

TEST_F (GainNodeTest, RampLengthFollowsSampleRate)
{
    struct Case { double rate; int samples; };
    // Each ramp length is close to the rate divided by 100; the table fixes the exact count per
    // rate.
    for (auto c : { Case { 48000.0, 479 }, Case { 44100.0, 440 }, Case { 96000.0, 959 }, Case { 22050.0, 220 } })
    {
        SCOPED_TRACE (c.rate);
        // Resetting to 0 dB and settling on each pass makes every case start from factor 1 at its
        // own rate.
        setGainDb (0.0f);
        prepareAndSettle (c.rate);

        setGainDb (6.0f);
        const auto f = factors (c.samples + 200);
        // f[0] already carries the first step, so the exact target first appears at index samples
        // - 1 (478 at 48 kHz).
        EXPECT_EQ (firstIndexAt (f, plusSixDb), c.samples - 1);
        expectLinearRamp (f, 0, 1.0f, plusSixDb, c.samples);
    }
}

TEST_F (GainNodeTest, RampAdvancesPerFrameAcrossBlocks)
{
    prepareAndSettle (48000.0);
    setGainDb (6.0f);

    std::vector<float> joined;
    // The block sizes add up to 672 mono samples, more than 479, so the joined output must form
    // one unbroken ramp however the blocks are split.
    for (int blockSize : { 1, 7, 64, 100, 500 })
    {
        const auto f = factors (blockSize, 1);
        joined.insert (joined.end(), f.begin(), f.end());
    }

    expectLinearRamp (joined, 0, 1.0f, plusSixDb, 479);
}

TEST_F (GainNodeTest, ChangeDuringRampStartsFromCurrentFactor)
{
    prepareAndSettle (48000.0);
    setGainDb (6.0f);
    const auto first = factors (200);
    const auto reached = first.back();
    // 200 of the 479 steps have been taken: 1 + 0.99526 × 200 / 479 is about 1.4156.
    EXPECT_NEAR (reached, 1.0 + (plusSixDb - 1.0) * 200.0 / 479.0, 1.0e-5);

    setGainDb (-6.0f);
    const auto second = factors (600);
    // The new ramp starts from the factor reached and again takes the full 479 steps down, not the
    // 279 that were left of the old ramp.
    expectLinearRamp (second, 0, reached, minusSixDb, 479);
}

TEST_F (GainNodeTest, BypassIsBitExactAndHoldsTheRamp)
{
    prepareAndSettle (48000.0);
    setGainDb (6.0f);
    // Moves the ramp 100 steps up before bypass is switched on.
    factors (100);

    setBypass (true);
    juce::AudioBuffer<float> noise (2, 2048), original (2, 2048);
    juce::Random random (7);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 2048; ++i)
            noise.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
    // A denormal is placed in the noise so that bypass must also leave such tiny values untouched.
    noise.setSample (0, 5, 1.0e-40f); // a denormal must pass untouched too
    original.makeCopyOf (noise);

    node.processBlock (noise, midi);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (std::memcmp (noise.getReadPointer (ch), original.getReadPointer (ch), sizeof (float) * 2048), 0);

    // A change while bypassed is held too; it applies once the node runs again.
    setGainDb (-6.0f);
    node.processBlock (noise, midi);
    // The target is set back to +6 dB before the node runs again, so the -6 dB change made while
    // bypassed is never heard.
    setGainDb (6.0f);

    setBypass (false);
    const auto f = factors (500);
    // The 100 samples processed before bypass were steps 0 to 99, so after bypass the output must
    // resume at step 100 of the same ramp.
    expectLinearRamp (f, 100, 1.0f, plusSixDb, 479);
}

TEST_F (GainNodeTest, BypassParameterIndexIsIgnored)
{
    prepareAndSettle (48000.0);

    // Move "gain" without telling anyone, then report a change of index 0.
    gain().setValue (gain().convertTo0to1 (6.0f));
    // Index 0 is Bypass in getParameters order, so this report must leave the factor alone even
    // though gain has moved.
    node.parameterValueChanged (0, 1.0f);
    for (auto value : factors (600))
        ASSERT_EQ (value, 1.0f);

    // Index 1 reads "gain" itself; the passed value is not used.
    node.parameterValueChanged (1, 0.0f);
    expectLinearRamp (factors (600), 0, 1.0f, plusSixDb, 479);
}

TEST_F (GainNodeTest, StateThatDoesNotParseChangesNothing)
{
    prepareAndSettle (48000.0);
    setGainDb (3.0f);
    factors (600);
    const auto before = documentOf (node);
    // The settled +3 dB factor that every failed load must keep.
    const auto factorBefore = factors (1).back();

    // The last string is built with an explicit length of 4 so its NUL byte is kept; the empty
    // string checks zero-length input.
    const std::string garbage[] = { "not xml at all", "<OutputGain><PARAM id=\"gain\" value=\"6\"", "", std::string ("\xff\xfe\x00\x01", 4) };
    for (const auto& text : garbage)
    {
        node.setStateInformation (text.data(), (int) text.size());
        EXPECT_EQ (documentOf (node), before);
        for (auto value : factors (600))
            ASSERT_EQ (value, factorBefore);
    }

    // Null data and a negative size are expected to be ignored like unparsable text.
    node.setStateInformation (nullptr, 100);
    node.setStateInformation ("<OutputGain/>", -5);
    EXPECT_EQ (documentOf (node), before);
}

TEST_F (GainNodeTest, ValidStateSetsParametersAndTheTargetFollows)
{
    prepareAndSettle (48000.0);

    // Any root tag is taken; the line ends and the blank before "/>" of the
    // embedded presets' form are read alike.
    const std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<Whatever>\n"
                                 "  <PARAM id=\"gain\" value=\"6.00\" />\n  <PARAM id=\"Bypass\" value=\"0.00\" />\n</Whatever>";
    node.setStateInformation (document.data(), (int) document.size());

    // The loaded "6.00" must map back exactly to 6 dB.
    EXPECT_EQ (gain().convertFrom0to1 (gain().getValue()), 6.0f);
    expectLinearRamp (factors (600), 0, 1.0f, plusSixDb, 479);

    const std::string bypassed = "<OutputGain><PARAM id=\"Bypass\" value=\"1\"/><PARAM id=\"gain\" value=\"-12\"/></OutputGain>";
    node.setStateInformation (bypassed.data(), (int) bypassed.size());
    // Bypass is stored normalised, and 0.5 or above reads as on.
    EXPECT_GE (bypass().getValue(), 0.5f);
    // The loaded -12 must be written back in the two-decimal form.
    EXPECT_NE (documentOf (node).find ("<PARAM id=\"gain\" value=\"-12.00\"/>"), std::string::npos);
}

TEST_F (GainNodeTest, BusLayoutAcceptance)
{
    using Set = juce::AudioChannelSet;
    struct Case { Set in, out; bool accepted; };
    // Only matching mono or stereo pairs are accepted; two discrete channels are rejected even
    // though their count matches stereo.
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::stereo(), Set::mono(), false },
        { Set::mono(), Set::stereo(), false },
        { Set::createLCR(), Set::createLCR(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::stereo(), Set::disabled(), false },
        { Set::disabled(), Set::disabled(), false },
        { Set::discreteChannels (2), Set::discreteChannels (2), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (node.isBusesLayoutSupported (layout), c.accepted) << c.in.getDescription() << " -> " << c.out.getDescription();
    }

    EXPECT_FALSE (node.isBusesLayoutSupported ({})); // no buses at all
}

TEST (GainNodeFactor, DecibelRule)
{
    // An empty factor means the dB value must produce no factor at all.
    struct Case { float db; std::optional<float> factor; };
    const Case cases[] = {
        { 0.0f, 1.0f },
        { 6.0f, (float) std::pow (10.0, 0.3) },
        { -12.0f, (float) std::pow (10.0, -0.6) },
        { 12.0f, (float) std::pow (10.0, 0.6) },
        { -100.0f, 0.0f },
        { -250.0f, 0.0f },
        { -infinity, 0.0f },
        { notANumber, std::nullopt },
        { infinity, std::nullopt },
        { 1000.0f, std::nullopt },
    };

    // Ties the single-precision constants to double values within 1e-6. The next line requires
    // decibelsToFactor to give exactly plusSixDb, which the ramp tests compare with ==.
    EXPECT_NEAR (plusSixDb, std::pow (10.0, 0.3), 1.0e-6);
    EXPECT_NEAR (minusSixDb, std::pow (10.0, -0.3), 1.0e-6);
    EXPECT_EQ (GainProcessor::decibelsToFactor (6.0f), plusSixDb);

    for (const auto& c : cases)
    {
        const auto factor = GainProcessor::decibelsToFactor (c.db);
        ASSERT_EQ (factor.has_value(), c.factor.has_value()) << c.db;
        if (factor)
            EXPECT_NEAR (*factor, *c.factor, 2.0e-7 * *c.factor) << c.db;
    }
}

TEST_F (GainNodeTest, NonFiniteGainNeverReachesTheAudio)
{
    prepareAndSettle (48000.0);
    setGainDb (6.0f);
    factors (600);

    // A NaN from the host leaves the parameter, and so the factor, as it was.
    gain().setValueNotifyingHost (notANumber);
    ASSERT_EQ (gain().convertFrom0to1 (gain().getValue()), 6.0f);
    for (auto value : factors (600))
        ASSERT_EQ (value, plusSixDb);

    // Infinite positions are clamped to the range ends by the framework.
    for (auto normalised : { infinity, -infinity })
    {
        gain().setValueNotifyingHost (normalised);
        for (auto value : factors (600))
            ASSERT_TRUE (std::isfinite (value)) << normalised;
    }

    // Documents whose numbers the framework reads as non-finite.
    for (const char* value : { "nan", "inf", "-inf", "1e39" })
    {
        const auto document = std::string ("<OutputGain><PARAM id=\"gain\" value=\"") + value + "\"/></OutputGain>";
        node.setStateInformation (document.data(), (int) document.size());
        juce::AudioBuffer<float> buffer (2, 600);
        // A sine rather than constant 1.0 checks the real audio path; only finiteness is required,
        // not a particular factor.
        TestHelpers::fillSine (buffer, 1000.0, 48000.0);
        node.processBlock (buffer, midi);
        EXPECT_TRUE (TestHelpers::allFinite (buffer)) << value;
    }
}

TEST_F (GainNodeTest, UnusableSampleRateKeepsThePreviousOne)
{
    // Never prepared with a usable rate: changes still apply at once.
    node.prepareToPlay (0.0, 512);
    setGainDb (6.0f);
    for (auto value : factors (10))
        ASSERT_EQ (value, plusSixDb);

    setGainDb (0.0f);
    prepareAndSettle (48000.0);

    for (double rate : { 0.0, -44100.0, (double) notANumber, (double) infinity })
    {
        SCOPED_TRACE (rate);
        node.prepareToPlay (rate, 512);
        setGainDb (6.0f);
        const auto up = factors (600);
        // 478 is the 48 kHz ramp, so each unusable rate must keep the last usable one.
        EXPECT_EQ (firstIndexAt (up, plusSixDb), 478);
        EXPECT_TRUE (std::all_of (up.begin(), up.end(), [] (float v) { return std::isfinite (v); }));
        setGainDb (0.0f);
        // Settles back at 0 dB so the next case again ramps up from factor 1.
        factors (600);
    }
}

TEST_F (GainNodeTest, LaterPrepareSnapsToTargetAndUsesTheNewRate)
{
    prepareAndSettle (48000.0);
    setGainDb (6.0f);
    factors (100); // part way up

    node.prepareToPlay (44100.0, 512);
    // A later prepare is expected to jump straight to the pending target.
    EXPECT_EQ (factors (1).front(), plusSixDb);

    setGainDb (0.0f);
    const auto f = factors (500);
    // The next change ramps at the new rate: 440 steps at 44.1 kHz, so the target first appears at
    // index 439.
    EXPECT_EQ (firstIndexAt (f, 1.0f), 439);
}

namespace
{
/** Processes one block on a thread with a small stack, as a host's audio
    thread may have. */
struct SmallStackRenderer : public juce::Thread
{
    // 256 KiB of stack.
    SmallStackRenderer (GainProcessor& n, juce::AudioBuffer<float>& b)
        : juce::Thread ("small stack render", 256 * 1024), node (n), buffer (b) {}

    void run() override
    {
        juce::MidiBuffer midi;
        node.processBlock (buffer, midi);
        // Set after processBlock returns; atomic because the test thread reads it.
        done = true;
    }

    GainProcessor& node;
    juce::AudioBuffer<float>& buffer;
    std::atomic<bool> done { false };
};
} // namespace

TEST_F (GainNodeTest, HugeBlockOnSmallStack)
{
    prepareAndSettle (48000.0);
    setGainDb (6.0f);

    // 2^20 samples is 4 MiB of floats per channel, far beyond the 256 KiB stack, so per-block
    // storage held on the stack could not fit.
    constexpr int numSamples = 1 << 20;
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, numSamples);

    SmallStackRenderer renderer (node, buffer);
    ASSERT_TRUE (renderer.startThread());
    // Waits up to 60 s, then requires that the block finished.
    ASSERT_TRUE (renderer.waitForThreadToExit (60000));
    ASSERT_TRUE (renderer.done);

    const std::vector<float> head (buffer.getReadPointer (0), buffer.getReadPointer (0) + 600);
    expectLinearRamp (head, 0, 1.0f, plusSixDb, 479);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 478; i < numSamples; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), plusSixDb) << ch << ", " << i;
}

TEST_F (GainNodeTest, GainChangesFromTwoThreadsWhileAudioRuns)
{
    prepareAndSettle (48000.0);

    std::atomic<bool> running { true };
    std::atomic<bool> allFinite { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midiBuffer;
        while (running)
        {
            TestHelpers::fillSine (buffer, 440.0, 48000.0);
            // Holds the node's callback lock around each block; the changer threads never take it.
            const juce::ScopedLock lock (node.getCallbackLock());
            node.processBlock (buffer, midiBuffer);
            if (! TestHelpers::allFinite (buffer))
                allFinite = false;
            ++blocks;
        }
    });

    auto changer = [&] (unsigned seed, bool withState)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> db (-12.0f, 12.0f);
        for (int i = 0; i < 2000; ++i)
        {
            // The second thread loads a document on every 50th iteration, 40 loads in all, instead
            // of calling setGainDb.
            if (withState && i % 50 == 0)
            {
                // std::to_string writes six decimals, which the load must accept.
                const auto document = "<OutputGain><PARAM id=\"gain\" value=\"" + std::to_string (db (random)) + "\"/></OutputGain>";
                node.setStateInformation (document.data(), (int) document.size());
            }
            else
            {
                setGainDb (db (random));
            }
        }
    };

    std::thread first (changer, 1u, false), second (changer, 2u, true);
    first.join();
    second.join();

    // Let the audio thread catch up with the last change before stopping.
    const auto blocksAfterChanges = blocks.load();
    // Eight more 256-sample blocks make 2048 samples, longer than a 479-sample ramp, so the factor
    // settles on the last target before the audio thread stops.
    while (blocks.load() < blocksAfterChanges + 8)
        std::this_thread::yield();
    running = false;
    audio.join();

    EXPECT_TRUE (allFinite);

    // The expected factor comes from the parameter's final value, whichever thread wrote it last.
    const auto expected = *GainProcessor::decibelsToFactor (gain().convertFrom0to1 (gain().getValue()));
    EXPECT_NEAR (factors (1).front(), expected, 1.0e-6 * expected);
}
