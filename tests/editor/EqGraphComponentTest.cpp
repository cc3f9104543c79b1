// Orvane::EqGraphComponent: the frequency axis, the levels it draws against
// double-precision cookbook biquads of the same band settings, the handles'
// places and looks, coalesced updates, and the pixels it paints.

#include "EqGraphTestSupport.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace EqGraphTestSupport;
using EQProcessorTestSupport::setGlobal;

namespace
{
/** Counts the coalesced updates that actually run. */
class CountingGraph final : public Orvane::EqGraphComponent
{
public:
    using EqGraphComponent::EqGraphComponent;

    // Counts each update that actually runs, then hands it to the base class so the graph still
    // redraws. The coalescing tests compare this count with one after a burst of changes.
    void handleAsyncUpdate() override
    {
        ++updates;
        EqGraphComponent::handleAsyncUpdate();
    }

    // Reset to zero by a test before a burst of changes, then compared with 1 after settle().
    int updates = 0;
};

// Builds the embedded resource name from the three selector values. For example, speaker 2, earpad
// 1, timbre 0 gives "preset_2_1_0_xml". It then parses that document into a map from band id to
// value.
std::map<juce::String, double> presetDocument (int speaker, int earpad, int timbre)
{
    const auto name = juce::String::formatted ("preset_%d_%d_%d_xml", speaker, earpad, timbre);
    int size = 0;
    // getNamedResource writes the resource's byte count into size.
    const auto* data = BinaryData::getNamedResource (name.toRawUTF8(), size);
    return EQProcessorTestSupport::documentValues (data, size);
}

std::map<juce::String, double> customDocument()
{
    // The custom equaliser's embedded defaults. Expected starts from these, and tests overwrite
    // single entries such as type_03.
    return EQProcessorTestSupport::documentValues (BinaryData::customEqDefaults_xml, BinaryData::customEqDefaults_xmlSize);
}

// Macro order matches the handle indices 0 to 4 and the keys of Expected::customGains. Index 2 is
// "Mid", which the handle tests use as handle 2.
const char* const macroIds[] = { "Sub", "Bass", "Mid", "UpperMid", "Treble" };

/** What the graph should show: the embedded documents' bands as cookbook
    biquads, the custom gains as set through the macros. */
struct Expected
{
    // Replaced by selectPreset whenever the processor's preset selectors change.
    std::map<juce::String, double> preset;
    std::map<juce::String, double> custom = customDocument();
    // Keyed by macro index, so setMacros can write each entry without a lookup.
    std::map<int, double> customGains;
    // True means the equaliser is heard. setBypasses stores the inverse of the bypass parameter
    // here.
    bool presetOn = true, customOn = true;
    double sampleRate = 48000.0;

    // Cascaded filters multiply their magnitudes, so their dB levels add. The preset document is
    // read as 24 bands and the custom one as 5, the same counts the disabled-band test loops over.
    double totalDb (double hz) const
    {
        double db = 0.0;

        // A bypassed equaliser adds 0 dB, a factor of one.
        if (presetOn)
            db += EQProcessorTestSupport::documentResponseDb (preset, 24, -18.0f, hz, sampleRate);

        if (customOn)
            db += EQProcessorTestSupport::documentResponseDb (custom, 5, -6.0f, hz, sampleRate, customGains);

        return db;
    }
};

class EqGraphTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Settles once before the processor and graph exist, and again at the end of setup. This
        // makes the graph's coalesced update for the initial state run before the test body
        // starts.
        settle();
        processor = makeProcessor();
        graph = std::make_unique<CountingGraph> (*processor);
        graph->setBounds (0, 0, designWidth, designHeight);
        // Sets a known preset and flat macros, mirrored in expected, so every test starts from the
        // same curve.
        selectPreset (0, 0, 0);
        setMacros ({ 0.0, 0.0, 0.0, 0.0, 0.0 });
        settle();
    }

    void TearDown() override
    {
        // The graph was built on *processor, so it is destroyed before the processor it refers to.
        graph.reset();
        processor.reset();
    }

    // Sets the processor's selectors and loads the matching embedded document into expected. This
    // keeps the graph's input and the reference in step.
    void selectPreset (int speaker, int earpad, int timbre)
    {
        setGlobal (*processor, "Speaker", (float) speaker);
        setGlobal (*processor, "Earpad", (float) earpad);
        setGlobal (*processor, "Timbre", (float) timbre);
        expected.preset = presetDocument (speaker, earpad, timbre);
    }

    // Writes each macro to the processor and records the same gain under its index in
    // expected.customGains.
    void setMacros (std::array<double, 5> gains)
    {
        for (int i = 0; i < 5; ++i)
        {
            setGlobal (*processor, macroIds[i], (float) gains[(size_t) i]);
            expected.customGains[i] = gains[(size_t) i];
        }
    }

    // A bypass parameter of 1 turns an equaliser off, so expected stores the negation of each
    // flag.
    void setBypasses (bool preset, bool custom)
    {
        setGlobal (*processor, "PresetEQBypass", preset ? 1.0f : 0.0f);
        setGlobal (*processor, "CustomEQBypass", custom ? 1.0f : 0.0f);
        expected.presetOn = ! preset;
        expected.customOn = ! custom;
    }

    // Rebuilt from the graph's current size each time, so it follows any setBounds call.
    PlotGeometry geometry() const { return { (double) graph->getWidth(), (double) graph->getHeight() }; }

    std::unique_ptr<Orvane::EQProcessor> processor;
    std::unique_ptr<CountingGraph> graph;
    Expected expected;
};

// The allowed gap between the graph's single-precision levels and the double-precision reference
// at this frequency and rate.
double levelTolerance (double hz, double sampleRate = 48000.0)
{
    return singlePrecisionToleranceDb (hz, sampleRate);
}

/** What the audio hears: the nodes' installed coefficients, with the
    equalisers that are on. */
double heardDb (Orvane::EQProcessor& processor, double hz, bool presetOn, bool customOn, double sampleRate = 48000.0)
{
    // Each equaliser that is on adds the response of the coefficients its node installed. An
    // equaliser that is off adds 0 dB.
    return (presetOn ? installedResponseDb (presetNode (processor), hz, sampleRate) : 0.0)
         + (customOn ? installedResponseDb (customNode (processor), hz, sampleRate) : 0.0);
}

// A tight bound for comparisons with the installed coefficients. Comparisons with the cookbook
// reference use levelTolerance instead.
constexpr double heardToleranceDb = 1.0e-3;
} // namespace

//==============================================================================
TEST (EqGraphAxis, AnchorsEdgesAndInterpolation)
{
    using G = Orvane::EqGraphComponent;

    // Each anchor must land on its own fraction within 1e-6.
    for (const auto& anchor : axisAnchors())
        EXPECT_NEAR (G::getAxisFraction ((float) anchor.hz), anchor.fraction, 1.0e-6) << anchor.hz;

    struct Case
    {
        float hz;
        double fraction, tolerance;
    };

    // Inputs at or below 20 Hz, including 0 and negative values, clamp to 0.06. Inputs at or above
    // 20 kHz clamp to 0.982. In-range points use looser tolerances, and 1000 Hz lands at 0.582.
    const Case cases[] = {
        { 20.0f, 0.06, 1.0e-7 },     { 19.99f, 0.06, 1.0e-7 },  { 0.0f, 0.06, 1.0e-7 },     { -50.0f, 0.06, 1.0e-7 },
        { 20000.0f, 0.982, 1.0e-7 }, { 20001.0f, 0.982, 1.0e-7 }, { 96000.0f, 0.982, 1.0e-7 }, { 1000.0f, 0.582, 1.0e-6 },
        { 25.0f, 0.0903, 1.0e-4 },   { 15000.0f, 0.9438, 1.0e-4 },
        // The custom equaliser's embedded band frequencies.
        { 28.0f, 0.1056, 1.0e-4 },   { 160.0f, 0.3383, 1.0e-4 }, { 800.0f, 0.5544, 1.0e-4 }, { 2500.0f, 0.7057, 1.0e-4 },
        { 4500.0f, 0.7853, 1.0e-4 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (G::getAxisFraction (c.hz), c.fraction, c.tolerance) << c.hz;

    // NaN goes to the low edge and infinity to the high edge.
    EXPECT_FLOAT_EQ (G::getAxisFraction (std::numeric_limits<float>::quiet_NaN()), 0.06f);
    EXPECT_FLOAT_EQ (G::getAxisFraction (std::numeric_limits<float>::infinity()), 0.982f);

    // Everywhere in between: the log interpolation, rising with frequency.
    float previous = 0.0f;

    // Steps up by 1% from 20 Hz, about 695 points. Each point must match the reference and never
    // fall below the one before. previous starts at 0, below the 0.06 floor.
    for (double hz = 20.0; hz <= 20000.0; hz *= 1.01)
    {
        const auto fraction = G::getAxisFraction ((float) hz);
        EXPECT_NEAR (fraction, referenceAxisFraction (hz), 2.0e-5) << hz;
        EXPECT_GE (fraction, previous) << hz;
        previous = fraction;
    }
}

//==============================================================================
TEST_F (EqGraphTest, TotalLevelMatchesCookbookBiquadsForEveryBypassCombination)
{
    // Four preset selections, flat and non-flat macros, and all four bypass pairs give 32 states,
    // each checked at 15 frequencies. The list includes both axis edges and the five custom band
    // centres.
    const int presets[][3] = { { 0, 0, 0 }, { 1, 0, 1 }, { 2, 1, 0 }, { 2, 1, 1 } };
    const std::array<double, 5> gains[] = { { 0, 0, 0, 0, 0 }, { 6, -3.5, 2.2, -6, 4.1 } };
    const bool bypasses[][2] = { { false, false }, { true, false }, { false, true }, { true, true } };
    const double frequencies[] = { 20, 21.06, 28, 45, 75, 160, 440, 800, 1000, 2500, 4500, 7000, 12000, 16000, 20000 };

    for (const auto& p : presets)
    {
        selectPreset (p[0], p[1], p[2]);

        for (const auto& g : gains)
        {
            setMacros (g);

            for (const auto& b : bypasses)
            {
                setBypasses (b[0], b[1]);
                // The label says "flat" only for the first gains row, the only one whose first
                // entry is 0.
                SCOPED_TRACE (juce::String::formatted ("preset %d_%d_%d, gains %s, preset bypass %d, custom bypass %d",
                                                       p[0], p[1], p[2], g[0] == 0 ? "flat" : "set", b[0], b[1]).toStdString());

                for (auto hz : frequencies)
                {
                    // Each shown level is checked twice: against the cookbook reference within
                    // levelTolerance, and against the installed coefficients within
                    // heardToleranceDb.
                    const auto shown = graph->getTotalGainDbAt ((float) hz);
                    EXPECT_NEAR (shown, expected.totalDb (hz), levelTolerance (hz)) << hz << " Hz";
                    EXPECT_NEAR (shown, heardDb (*processor, hz, ! b[0], ! b[1]), heardToleranceDb) << hz << " Hz";
                }

                // With both equalisers bypassed the level must be exactly 0, not just near it.
                if (b[0] && b[1])
                    EXPECT_EQ (graph->getTotalGainDbAt (1000.0f), 0.0f);
            }
        }
    }
}

// Compares both drawn curves, point by point, with the reference and with the installed
// coefficients.
TEST_F (EqGraphTest, CurvesFollowTheReferenceAtEveryPoint)
{
    selectPreset (1, 1, 0);
    setMacros ({ -4, 5, -2.5, 3, 6 });

    // Each curve is 1000 (frequency, level) pairs.
    const auto total = graph->computeTotalResponse();
    const auto preset = graph->computePresetResponse();
    ASSERT_EQ (total.size(), 1000u);
    ASSERT_EQ (preset.size(), 1000u);

    // A copy of expected with the custom equaliser off gives the reference for the grey preset
    // curve.
    Expected presetOnly = expected;
    presetOnly.customOn = false;

    for (size_t i = 0; i < total.size(); ++i)
    {
        // 20 Hz to 20 kHz, logarithmically spaced.
        const double hz = std::pow (10.0, std::log10 (20.0) + (double) i * 3.0 / 999.0);
        // i runs from 0 to 999 across three decades, so i = 0 gives 20 Hz and i = 999 gives 20 *
        // 10^3 = 20 kHz. Frequencies are matched within a relative 1e-5.
        ASSERT_NEAR (total[i].first, hz, hz * 1.0e-5) << i;
        // Both curves share the same x positions exactly.
        ASSERT_EQ (preset[i].first, total[i].first) << i;
        const double f = total[i].first;
        ASSERT_NEAR (total[i].second, expected.totalDb (f), levelTolerance (f)) << i;
        ASSERT_NEAR (preset[i].second, presetOnly.totalDb (f), levelTolerance (f)) << i;
        ASSERT_NEAR (total[i].second, heardDb (*processor, f, true, true), heardToleranceDb) << i;
    }

    // The last point is stored as a float just above 20 kHz, so it is bounded on both sides rather
    // than compared exactly.
    EXPECT_FLOAT_EQ (total.front().first, 20.0f);
    EXPECT_GT (total.back().first, 20000.0f);
    EXPECT_LT (total.back().first, 20001.0f);

    // With the preset bypassed, its curve is empty while the total keeps all 1000 points.
    setBypasses (true, false);
    EXPECT_TRUE (graph->computePresetResponse().empty());
    EXPECT_EQ (graph->computeTotalResponse().size(), 1000u);
}

// A band set to type 3 must leave the product of responses unchanged.
TEST_F (EqGraphTest, DisabledBandsContributeAFactorOfOne)
{
    auto& custom = customNode (*processor);
    setMacros ({ 5, 4, 3, 2, 1 });

    // One custom band disabled: the rest of the curve stays.
    setNodeValue (custom, "type_03", 3.0f);
    // Mirrors the disabled band in the reference so both sides drop it.
    expected.custom["type_03"] = 3.0;

    for (double hz : { 30.0, 200.0, 800.0, 3000.0, 10000.0 })
        EXPECT_NEAR (graph->getTotalGainDbAt ((float) hz), expected.totalDb (hz), levelTolerance (hz)) << hz;

    // Every band of both equalisers disabled: a flat line at exactly 0 dB.
    auto& preset = presetNode (*processor);

    // Bands are numbered from 1. The preset node has 24 bands and the custom node has 5.
    for (int band = 1; band <= 24; ++band)
        setNodeValue (preset, bandId ("type", band), 3.0f);

    for (int band = 1; band <= 5; ++band)
        setNodeValue (custom, bandId ("type", band), 3.0f);

    // With no enabled band anywhere, every point must be exactly 0.
    for (const auto& point : graph->computeTotalResponse())
        ASSERT_EQ (point.second, 0.0f) << point.first;
}

// Alternating ±6 dB macros would visibly bend the total if the bypassed custom equaliser leaked
// into it.
TEST_F (EqGraphTest, CustomBypassPutsTheBlackCurveOnTheGreyOne)
{
    setMacros ({ 6, -6, 6, -6, 6 });
    setBypasses (false, true);
    settle();

    const auto total = graph->computeTotalResponse();
    const auto preset = graph->computePresetResponse();
    ASSERT_EQ (total.size(), preset.size());

    // Exact equality: the total must be the preset curve itself, not a close recomputation.
    for (size_t i = 0; i < total.size(); ++i)
        ASSERT_EQ (total[i].second, preset[i].second) << i;

    // Both paths are still built even though they coincide.
    ASSERT_EQ (graph->getCurvePaths().size(), 2u);
}

//==============================================================================
TEST_F (EqGraphTest, HandlesStandAtTheirBandsOnTheCurve)
{
    setMacros ({ 4, -2, 1.5, -5, 3 });
    settle();

    const auto geo = geometry();
    // The same fractions as the custom band rows of the axis cases, in macro order.
    const double expectedFractions[] = { 0.1056, 0.3383, 0.5544, 0.7057, 0.7853 };
    const double frequencies[] = { 28, 160, 800, 2500, 4500 };

    // The layer starts at x = 5 and is 1000 by 236 at the design size.
    EXPECT_EQ (graph->getHandleLayer().getBounds(), juce::Rectangle<int> (5, 0, 1000, 236));

    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (macroIds[i]);
        auto* handle = graph->getHandle (i);
        const auto area = graph->getLocalArea (handle, handle->getLocalBounds().toFloat());

        // A handle's centre x is its band's axis fraction scaled across the plot width and offset
        // by the plot's left edge.
        EXPECT_NEAR (area.getCentreX(), expectedFractions[i] * geo.plotW() + geo.x0(), 0.1);
        EXPECT_NEAR (area.getWidth(), 16.0, 1.0e-3);
        EXPECT_NEAR (area.getY(), 0.0, 1.0e-3);
        EXPECT_NEAR (area.getHeight(), geo.layerHeight(), 1.0e-3);

        const auto dot = dotCentreInGraph (*graph, i);
        // The plot spans ±18 dB, 36 dB in all, so plotH / 36 converts a dB tolerance into pixels.
        const auto pixelsPerDb = geo.plotH() / 36.0;
        // The dot sits on the level the audio hears within 0.01 pixel.
        EXPECT_NEAR (dot.y, geo.levelToY (heardDb (*processor, frequencies[i], true, true)), 0.01);
        EXPECT_NEAR (dot.y, geo.levelToY (expected.totalDb (frequencies[i])), pixelsPerDb * levelTolerance (frequencies[i]));
        EXPECT_NEAR (dot.x, area.getCentreX(), 1.0e-3);
    }
}

// Band numbers start at 1 and handles at 0, so freq_03 moves handle 2.
TEST_F (EqGraphTest, HandleFollowsItsBandFrequency)
{
    setNodeValue (customNode (*processor), "freq_03", 1000.0f);
    settle();

    const auto geo = geometry();
    auto* handle = graph->getHandle (2);
    const auto area = graph->getLocalArea (handle, handle->getLocalBounds().toFloat());
    // 1000 Hz lands at fraction 0.582, as in the axis test.
    EXPECT_NEAR (area.getCentreX(), 0.582 * geo.plotW() + geo.x0(), 0.1);
}

// Uses its own processor so prepare is never called before the checks.
TEST (EqGraphNoSampleRate, OnlyTheGridAndDotsAtZeroDecibels)
{
    settle();
    // Without a prepared rate the graph draws no curves, reports 0 dB and keeps every dot on the 0
    // dB line.
    Orvane::EQProcessor processor; // never prepared: no sample rate
    Orvane::EqGraphComponent graph (processor);
    graph.setBounds (0, 0, designWidth, designHeight);

    // A parameter change schedules an update, but with no rate there is still nothing to draw.
    setGlobal (processor, "Sub", 5.0f);
    settle();

    EXPECT_TRUE (graph.getCurvePaths().empty());
    EXPECT_EQ (graph.getCurveClip(), juce::Rectangle<float>());
    EXPECT_TRUE (graph.computeTotalResponse().empty());
    EXPECT_TRUE (graph.computePresetResponse().empty());
    EXPECT_EQ (graph.getTotalGainDbAt (1000.0f), 0.0f);

    const PlotGeometry geo { designWidth, designHeight };

    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR (dotCentreInGraph (graph, i).y, geo.levelToY (0.0), 0.01) << i;

    // The rate arriving redraws nothing; the next change does.
    EQProcessorTestSupport::prepare (processor, 2, 48000.0, 512);
    // Preparing alone changes no parameter, so the curves stay empty until the next change at 362.
    settle();
    EXPECT_TRUE (graph.getCurvePaths().empty());

    setGlobal (processor, "Sub", 4.0f);
    settle();
    // After that change both curves appear and the Sub dot leaves the 0 dB line.
    EXPECT_EQ (graph.getCurvePaths().size(), 2u);
    EXPECT_NE (dotCentreInGraph (graph, 0).y, (float) geo.levelToY (0.0));
}

// A zero-size component must not produce NaN or infinite positions.
TEST (EqGraphNoSize, AGraphWithoutSizeStaysFinite)
{
    settle();
    auto processor = makeProcessor();
    Orvane::EqGraphComponent graph (*processor);
    graph.setBounds (0, 0, 0, 0);
    // Calls the update directly, so it runs once at zero size whatever is pending in the queue.
    graph.handleAsyncUpdate();

    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE (std::isfinite (graph.getHandle (i)->curveYNorm)) << i;

    for (const auto& path : graph.getCurvePaths())
        EXPECT_TRUE (std::isfinite (path.getBounds().getX()) && std::isfinite (path.getBounds().getHeight()));
}

// Levels beyond the plot's +-18 dB are drawn where the level rule puts them,
// above and below the plot, and only the clip cuts them.
TEST_F (EqGraphTest, LevelsBeyondThePlotAreNotClamped)
{
    // Bands 1 and 2 become 18 dB boosts at 1000 Hz and bands 3 and 4 become 18 dB cuts at 8000 Hz.
    // Each pair stacks to more than 30 dB either way.
    auto& preset = presetNode (*processor);

    for (int band : { 1, 2 })
    {
        setNodeValue (preset, bandId ("type", band), 2.0f);
        setNodeValue (preset, bandId ("freq", band), 1000.0f);
        setNodeValue (preset, bandId ("q", band), 1.0f);
        setNodeValue (preset, bandId ("gain", band), 18.0f);
    }

    for (int band : { 3, 4 })
    {
        setNodeValue (preset, bandId ("type", band), 2.0f);
        setNodeValue (preset, bandId ("freq", band), 8000.0f);
        setNodeValue (preset, bandId ("q", band), 1.0f);
        setNodeValue (preset, bandId ("gain", band), -18.0f);
    }

    settle();

    const auto geo = geometry();
    // Adds both nodes' reference responses at 48 kHz, with both equalisers on as set up.
    const auto referenceDb = [this] (double hz)
    {
        return nodeResponseDb (presetNode (*processor), hz, 48000.0) + nodeResponseDb (customNode (*processor), hz, 48000.0);
    };

    // These preconditions make sure the test really pushes the curve past the plot's ±18 dB before
    // checking that it is not clamped.
    ASSERT_GT (referenceDb (1000.0), 30.0);
    ASSERT_LT (referenceDb (8000.0), -30.0);
    EXPECT_NEAR (graph->getTotalGainDbAt (1000.0f), referenceDb (1000.0), levelTolerance (1000.0));
    EXPECT_NEAR (graph->getTotalGainDbAt (8000.0f), referenceDb (8000.0), levelTolerance (8000.0));

    // The curve leaves the clip at both ends of the level range.
    ASSERT_FALSE (graph->getCurvePaths().empty());
    const auto bounds = graph->getCurvePaths().back().getBounds();
    // The path reaches above the +30 dB height, which lies above the component's top edge.
    EXPECT_LT (bounds.getY(), geo.levelToY (30.0));
    EXPECT_GT (bounds.getBottom(), geo.levelToY (-30.0));
    EXPECT_LT (geo.levelToY (30.0), 0.0);
    EXPECT_GT (geo.levelToY (-30.0), 0.888 * geo.h);
    // The clip starts at the top and covers 0.888 of the height, so it alone cuts the out-of-range
    // parts.
    EXPECT_NEAR (graph->getCurveClip().getY(), 0.0, 1.0e-6);
    EXPECT_NEAR (graph->getCurveClip().getHeight(), 0.888 * geo.h, 1.0e-3);

    // The Mid handle's dot follows the curve above the handle's top edge.
    const auto dot = dotCentreInGraph (*graph, 2);
    // A negative curveYNorm places the dot above the handle's own bounds.
    EXPECT_LT (graph->getHandle (2)->curveYNorm, 0.0f);
    EXPECT_NEAR (dot.y, geo.levelToY (referenceDb (800.0)), geo.plotH() / 36.0 * levelTolerance (800.0));
}

//==============================================================================
TEST_F (EqGraphTest, HandleStateFollowsTheBypasses)
{
    struct Case
    {
        bool master, customBypass, enabled, drawnInactive;
    };

    // The custom bypass alone disables the handles. The master bypass alone only sets the
    // masterBypassed drawing flag.
    const Case cases[] = {
        { false, false, true, false },
        { false, true, false, false },
        { true, false, true, true },
        { true, true, false, true },
    };

    // Taken before any bypass changes, to show the master bypass leaves the level untouched.
    const auto levelBefore = graph->getTotalGainDbAt (800.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::formatted ("master %d, custom bypass %d", c.master, c.customBypass).toStdString());
        // The preset bypass stays off throughout, so only the two flags under test vary.
        setGlobal (*processor, "Bypass", c.master ? 1.0f : 0.0f);
        setBypasses (false, c.customBypass);
        settle();

        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ (graph->getHandle (i)->isEnabled(), c.enabled) << i;
            EXPECT_EQ (graph->getHandle (i)->masterBypassed, c.drawnInactive) << i;
        }

        // The master bypass never changes the curves.
        if (! c.customBypass)
            EXPECT_EQ (graph->getTotalGainDbAt (800.0f), levelBefore);
    }
}

// Only the total curve is drawn while the preset is bypassed, and the handles stay enabled.
TEST_F (EqGraphTest, PresetBypassLeavesOnlyTheBlackCurve)
{
    setBypasses (true, false);
    settle();
    // The preset bypass leaves one path: the total curve.
    EXPECT_EQ (graph->getCurvePaths().size(), 1u);
    EXPECT_TRUE (graph->getHandle (0)->isEnabled());

    // Both bypassed: one flat line at the 0 dB height, handles disabled.
    setBypasses (true, true);
    settle();
    // With both bypassed, one path remains: a zero-height line at the 0 dB height.
    ASSERT_EQ (graph->getCurvePaths().size(), 1u);
    const auto bounds = graph->getCurvePaths().back().getBounds();
    EXPECT_NEAR (bounds.getY(), geometry().levelToY (0.0), 1.0e-3);
    EXPECT_NEAR (bounds.getHeight(), 0.0, 1.0e-3);
    EXPECT_FALSE (graph->getHandle (0)->isEnabled());

    const auto geo = geometry();
    // The clip's horizontal extent matches the axis edges, fractions 0.06 and 0.982.
    EXPECT_NEAR (graph->getCurveClip().getX(), 0.06 * geo.plotW() + geo.x0(), 1.0e-3);
    EXPECT_NEAR (graph->getCurveClip().getRight(), 0.982 * geo.plotW() + geo.x0(), 1.0e-2);
    EXPECT_NEAR (graph->getCurveClip().getHeight(), 0.888 * geo.h, 1.0e-3);
}

//==============================================================================
TEST_F (EqGraphTest, ManyChangesCoalesceIntoOneUpdate)
{
    // Counts only updates caused after this point.
    graph->updates = 0;

    // Fifty macro changes, cycling through all five macros, plus two bypass changes, with no
    // settle in between.
    for (int i = 0; i < 50; ++i)
        setGlobal (*processor, macroIds[i % 5], (float) (i % 13) * 0.5f - 3.0f);

    setGlobal (*processor, "PresetEQBypass", 1.0f);
    setGlobal (*processor, "Bypass", 1.0f);
    settle();
    // All of them must collapse into a single run of the update.
    EXPECT_EQ (graph->updates, 1);

    // The same from another thread.
    graph->updates = 0;
    // Joined before settle, so every change is already made when the message thread runs the
    // update.
    std::thread writer ([this]
    {
        auto& custom = customNode (*processor);

        for (int i = 0; i < 200; ++i)
            setNodeValue (custom, bandId ("gain", i % 5 + 1), (float) (i % 11) - 5.0f);
    });
    writer.join();
    settle();
    EXPECT_EQ (graph->updates, 1);

    // An id the graph does not know still schedules only one update.
    graph->updates = 0;
    // An unknown id and a band number beyond the custom node's five still schedule only the one
    // update.
    graph->parameterChanged ("nothing_of_ours", 0.0f);
    graph->parameterChanged ("gain_07", 0.0f);
    settle();
    EXPECT_EQ (graph->updates, 1);
}

// Rechecks the levels after the rate moves from 48 kHz to 96 kHz.
TEST_F (EqGraphTest, ANewSampleRateRedesignsEveryBand)
{
    setMacros ({ 6, 0, 0, 0, 6 });
    settle();

    // The reference follows the new rate so that its biquads are redesigned too.
    EQProcessorTestSupport::prepare (*processor, 2, 96000.0, 512);
    expected.sampleRate = 96000.0;
    // A parameter change triggers the redraw, since the no-sample-rate test shows a new rate alone
    // redraws nothing.
    setGlobal (*processor, "Mid", 1.0f);
    expected.customGains[2] = 1.0;
    settle();

    for (double hz : { 28.0, 160.0, 4500.0, 15000.0, 20000.0 })
    {
        const auto shown = graph->getTotalGainDbAt ((float) hz);
        EXPECT_NEAR (shown, expected.totalDb (hz), levelTolerance (hz, 96000.0)) << hz;
        EXPECT_NEAR (shown, heardDb (*processor, hz, true, true, 96000.0), heardToleranceDb) << hz;
    }
}

// Compares only with the installed coefficients, since the nodes design the bands above half the
// rate differently from the reference.
TEST (EqGraphLowSampleRate, CurveIsWhatTheNodesInstalled)
{
    settle();

    // At 22050 Hz the top bands of the presets and the treble shelf lie
    // above half the rate; the nodes design them just below it.
    auto processor = makeProcessor (22050.0);
    // Half of 22050 Hz is 11025 Hz, so 15 kHz on band 5 lies above it.
    Orvane::EqGraphComponent graph (*processor);
    graph.setBounds (0, 0, designWidth, designHeight);
    setNodeValue (customNode (*processor), "freq_05", 15000.0f);
    setGlobal (*processor, "Treble", 6.0f);
    settle();

    for (double hz : { 20.0, 100.0, 1000.0, 5000.0, 9000.0, 10000.0, 11000.0 })
        EXPECT_NEAR (graph.getTotalGainDbAt ((float) hz), heardDb (*processor, hz, true, true, 22050.0), heardToleranceDb) << hz;

    // Points above half the rate still give finite levels and a finite path.
    for (const auto& point : graph.computeTotalResponse())
        ASSERT_TRUE (std::isfinite (point.second)) << point.first;

    // Paths built from those points must have finite bounds too.
    for (const auto& path : graph.getCurvePaths())
    {
        const auto bounds = path.getBounds();
        EXPECT_TRUE (std::isfinite (bounds.getY()) && std::isfinite (bounds.getHeight()));
    }
}

//==============================================================================
TEST_F (EqGraphTest, PaintsDotsAndTheBlackCurveWhereTheLevelsSay)
{
    // With the preset bypassed, only the total curve and the dots are painted.
    setBypasses (true, false);
    setMacros ({ 0, 0, 6, 0, 0 });
    settle();

    const auto geo = geometry();
    auto image = graph->createComponentSnapshot (graph->getLocalBounds(), true, 1.0f);

    for (int i = 0; i < 5; ++i)
    {
        const auto dot = dotCentreInGraph (*graph, i);
        // The pixel at each dot centre has an exact expected colour.
        EXPECT_EQ (image.getPixelAt ((int) dot.x, (int) dot.y).getARGB(), 0xffdfff1bu) << i;
    }

    // The total curve, away from the handles: black where its level puts it.
    for (double hz : { 400.0, 1200.0, 1600.0 })
    {
        // x uses the reference axis, independent of the graph's own mapping.
        const auto x = referenceAxisFraction (hz) * geo.plotW() + geo.x0();
        const auto y = geo.levelToY (expected.totalDb (hz));
        const auto pixel = image.getPixelAt ((int) std::floor (x), (int) std::floor (y));
        EXPECT_LT (pixel.getBrightness(), 0.15f) << hz << " Hz at " << x << ", " << y;
        EXPECT_GT (pixel.getAlpha(), 240) << hz;

        // Not black 8 pixels below it: it is this curve, not a grid line.
        const auto below = image.getPixelAt ((int) std::floor (x), (int) std::floor (y) + 8);
        // A pixel 8 px lower must not also be opaque and dark, which rules out a grid line at that
        // spot.
        EXPECT_FALSE (below.getAlpha() > 240 && below.getBrightness() < 0.15f) << hz;
    }

    // Master bypass: the same curve, grey dots.
    setGlobal (*processor, "Bypass", 1.0f);
    // The master bypass changes only the dot colour, checked at the same centres.
    settle();
    image = graph->createComponentSnapshot (graph->getLocalBounds(), true, 1.0f);

    for (int i = 0; i < 5; ++i)
    {
        const auto dot = dotCentreInGraph (*graph, i);
        EXPECT_EQ (image.getPixelAt ((int) dot.x, (int) dot.y).getARGB(), 0xff929292u) << i;
    }
}

// Checks the two-colour layering where a Mid cut separates the curves.
TEST_F (EqGraphTest, PresetCurveIsLightGreyUnderTheBlackOne)
{
    setMacros ({ 0, 0, -6, 0, 0 });
    settle();

    // At 1200 Hz the Mid cut sets the black curve about 3 dB below the grey.
    const auto geo = geometry();
    // The band at 1200 Hz is close enough to the Mid cut to separate the two curves.
    const double hz = 1200.0;
    Expected presetOnly = expected;
    presetOnly.customOn = false;
    const auto yGrey = geo.levelToY (presetOnly.totalDb (hz));
    const auto yBlack = geo.levelToY (expected.totalDb (hz));
    // The curves must be at least 6 px apart, so each pixel sampled belongs to only one of them.
    ASSERT_GT (yBlack - yGrey, 6.0);

    const auto image = graph->createComponentSnapshot (graph->getLocalBounds(), true, 1.0f);
    const auto x = (int) std::floor (referenceAxisFraction (hz) * geo.plotW() + geo.x0());

    // An exact colour on the grey curve, and a dark pixel on the black one.
    EXPECT_EQ (image.getPixelAt (x, (int) std::floor (yGrey)).getARGB(), 0xffd9d9d9u);
    EXPECT_LT (image.getPixelAt (x, (int) std::floor (yBlack)).getBrightness(), 0.15f);
}
