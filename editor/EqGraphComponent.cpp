/*
 * Draws the combined frequency response of the preset and custom EQ nodes over an SVG grid, with
 * one draggable handle per custom band. Parameter callbacks, which may arrive on any thread, only
 * set atomic dirty flags and request an async update. That update runs on the message thread: it
 * redesigns dirty filter slots, refreshes the cached magnitudes at 1000 fixed log-spaced
 * frequencies, moves the handles and rebuilds the curve paths. Changes from other threads are
 * paced to one update per frame by a timestamp and a frame timer. Levels map linearly to y over
 * -18 to +18 dB, and frequencies map to x through a piecewise-logarithmic anchor table.
 */
#include "EqGraphComponent.h"

#include "engine/BandDesign.h"
#include "engine/ParamHelpers.h"
#include "svgkit/SetBoundsFloat.h"

#include "BinaryData.h"

#include <cmath>
#include <utility>

namespace Orvane
{
namespace
{
    // With levelToY, -18 dB lands on the bottom of the plot, 0 dB on its middle and +18 dB on its
    // top.
    constexpr float minLevelDb = -18.0f;
    constexpr float levelRangeDb = 36.0f;
    constexpr float magnitudeFloor = 0.000001f; // -120 dB
    // The handle layer and the curve clip both cover the top 88.8 % of the component's height.
    constexpr float layerHeightFraction = 0.888f;
    constexpr float designHeight = 266.0f;
    // Handles are 16/266 of the height wide: a 266-pixel-high graph gets 16-pixel handles, and a
    // 532-pixel-high one gets 32-pixel handles.
    constexpr float designHandleWidth = 16.0f;
    // Curve stroke width is the component width over 505, so a 1010-pixel-wide graph draws 2-pixel
    // lines.
    constexpr float strokeDivisor = 505.0f;

    // For a period of 16.67 ms, the timer interval below is 16 + 2 = 18 ms.
    constexpr double framePeriodMs = 1000.0 / EqGraphComponent::framesPerSecond;
    // Whole milliseconds, rounded up and one more: the timer counts in whole
    // milliseconds and may come a fraction early.
    constexpr int frameTimerIntervalMs = (int) framePeriodMs + 2;

    // The timestamp of the last paced update is read in parameterChanged, which may run on any
    // thread, so the build fails if an atomic double would need a lock.
    static_assert (std::atomic<double>::is_always_lock_free, "the audio thread reads the frame clock");

    // The order type, freq, q, gain is relied on: listenToBands reads ids[0] to ids[3] in that
    // order, and positionHandles takes index 1 as the frequency.
    constexpr const char* bandIdBases[] = { "type", "freq", "q", "gain" };

    /** The four parameter ids of every band, built once; read-only after
        that, so the listener callback may compare against them on any
        thread. */
    const std::array<std::array<juce::String, 4>, EqGraphComponent::numPresetBands>& bandIds()
    {
        // A function-local static is initialised exactly once, even if the first calls race from
        // several threads.
        static const auto ids = []
        {
            std::array<std::array<juce::String, 4>, EqGraphComponent::numPresetBands> table;

            for (int band = 0; band < EqGraphComponent::numPresetBands; ++band)
                for (size_t k = 0; k < 4; ++k)
                    table[(size_t) band][k] = ParamHelpers::makeParamId (bandIdBases[k], band);

            return table;
        }();

        return ids;
    }

    bool matchesBand (const juce::String& parameterID, int band)
    {
        for (const auto& id : bandIds()[(size_t) band])
            if (parameterID == id)
                return true;

        return false;
    }

    // Reads the normalised value through the base class. A null parameter counts as off, so a
    // missing bypass parameter means not bypassed.
    bool isOn (const juce::AudioParameterBool* parameter)
    {
        return parameter != nullptr && static_cast<const juce::AudioProcessorParameter*> (parameter)->getValue() >= 0.5f;
    }

    /** A level that is always finite: magnitudes that are too small, NaN or
        infinite all sit at the floor, so no path ever receives a NaN. */
    float magnitudeToDb (float magnitude)
    {
        // Written as a negation so that NaN, for which every comparison is false, also falls to
        // the floor.
        if (! (std::isfinite (magnitude) && magnitude > magnitudeFloor))
            magnitude = magnitudeFloor;

        return 20.0f * std::log10 (magnitude);
    }

    float slotMagnitude (const juce::dsp::IIR::Coefficients<float>& c, float hz, double sampleRate)
    {
        return (float) c.getMagnitudeForFrequency ((double) hz, sampleRate);
    }

    /** The 1000 frequencies of every curve, logarithmically spaced from
        20 Hz to a hair above 20 kHz. */
    float curveFrequency (int index)
    {
        // The exponent runs from 1.30103 at index 0 (about 20 Hz) up by 0.003003 per step, so
        // index 333 gives about 200 Hz and index 999 gives about 20 kHz.
        return std::pow (10.0f, (float) index * 0.0030030030f + 1.30103f);
    }

    template <typename Parameter>
    Parameter* findParameter (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
    {
        // Null when the tree has no parameter with that id or when it is of another type.
        return dynamic_cast<Parameter*> (tree.getParameter (id));
    }

    // Caches typed pointers for each band's four parameters. Any of them may be null, and
    // updateFilters skips such a band. N must not exceed numPresetBands, the row count of bandIds.
    template <size_t N>
    void listenToBands (juce::AudioProcessorValueTreeState& tree,
                        juce::AudioProcessorValueTreeState::Listener& listener,
                        std::array<BandParameters, N>& parameters)
    {
        for (size_t band = 0; band < N; ++band)
        {
            const auto& ids = bandIds()[band];

            for (const auto& id : ids)
                tree.addParameterListener (id, &listener);

            auto& p = parameters[band];
            p.type = findParameter<juce::AudioParameterChoice> (tree, ids[0]);
            p.freq = findParameter<juce::AudioParameterFloat> (tree, ids[1]);
            p.q = findParameter<juce::AudioParameterFloat> (tree, ids[2]);
            p.gain = findParameter<juce::AudioParameterFloat> (tree, ids[3]);
        }
    }

    // numBands must match the count used when listening to the same tree.
    void stopListeningToBands (juce::AudioProcessorValueTreeState& tree,
                               juce::AudioProcessorValueTreeState::Listener& listener, int numBands)
    {
        for (int band = 0; band < numBands; ++band)
            for (const auto& id : bandIds()[(size_t) band])
                tree.removeParameterListener (id, &listener);
    }
} // namespace

//==============================================================================
float EqGraphComponent::Geometry::levelToY (float levelDb) const noexcept
{
    // Example: with y0 = 10 and plotH = 200, +9 dB gives 10 + 200 - 27/36 * 200 = 60.
    return y0 + plotH - (levelDb - minLevelDb) / levelRangeDb * plotH;
}

EqGraphComponent::Geometry EqGraphComponent::getGeometry() const noexcept
{
    // The plot is 99 % of the width and centred. It is 78 % of the height, centred and then raised
    // by 5.5 % of the height. For 400 x 266 this gives x0 = 2, plotW = 396, plotH = 207.48 and y0
    // = 29.26 - 14.63 = 14.63.
    Geometry g;
    g.w = (float) getWidth();
    g.h = (float) getHeight();
    g.plotW = 0.99f * g.w;
    g.x0 = (g.w - g.plotW) * 0.5f;
    g.plotH = 0.78f * g.h;
    g.y0 = (g.h - g.plotH) * 0.5f - 0.055f * g.h;
    return g;
}

//==============================================================================
EqGraphComponent::EqGraphComponent (EQProcessor& processorToShow)
    : processor (processorToShow),
      messageThread (juce::Thread::getCurrentThreadId())
{
    setOpaque (false);
    createBackground();
    // This fills the bypass pointers that updateHandleStates reads at the end of the constructor.
    connectToParameters();

    addAndMakeVisible (handleLayer);

    // Each handle is attached to a main-tree parameter named after a macro with its spaces
    // removed, for example "Upper Mid" becomes "UpperMid". The name table has five entries, so
    // graphHandles must have no more than five.
    for (size_t i = 0; i < graphHandles.size(); ++i)
    {
        graphHandles[i] = std::make_unique<EqGraphHandle>();
        handleLayer.addAndMakeVisible (*graphHandles[i]);

        static const char* const macroNames[] = { "Sub", "Bass", "Mid", "Upper Mid", "Treble" };
        const auto id = juce::String (macroNames[i]).removeCharacters (" ");
        handleAttachments[i] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.apvts, id, *graphHandles[i]);
    }

    // No parameter change has arrived yet, so the handles' enabled and bypass states are set once
    // here.
    updateHandleStates();
}

EqGraphComponent::~EqGraphComponent()
{
    // The timer and any pending async update are stopped first, so neither can run while the
    // listeners are removed and members are destroyed.
    frameTimer.stopTimer();
    cancelPendingUpdate();

    // Listeners are removed from every tree they were added to in connectToParameters, using the
    // same band counts.
    if (auto* node = getPresetNode())
        stopListeningToBands (node->apvts, *this, numPresetBands);

    if (auto* node = getCustomNode())
        stopListeningToBands (node->apvts, *this, numCustomBands);

    processor.apvts.removeParameterListener ("PresetEQBypass", this);
    processor.apvts.removeParameterListener ("CustomEQBypass", this);
    processor.apvts.removeParameterListener ("Bypass", this);
}

void EqGraphComponent::createBackground()
{
    Nemi::SVGComponent::parseInto (*this, gridBackground, BinaryData::eqGraphGrid_svg, BinaryData::eqGraphGrid_svgSize, false);
}

void EqGraphComponent::connectToParameters()
{
    if (auto* node = getPresetNode())
        listenToBands (node->apvts, *this, presetBandParameters);

    if (auto* node = getCustomNode())
        listenToBands (node->apvts, *this, customBandParameters);

    processor.apvts.addParameterListener ("PresetEQBypass", this);
    processor.apvts.addParameterListener ("CustomEQBypass", this);
    processor.apvts.addParameterListener ("Bypass", this);

    presetEqBypassParameter = findParameter<juce::AudioParameterBool> (processor.apvts, "PresetEQBypass");
    customEqBypassParameter = findParameter<juce::AudioParameterBool> (processor.apvts, "CustomEQBypass");
    masterBypassParameter = findParameter<juce::AudioParameterBool> (processor.apvts, "Bypass");
}

EqGraphComponent::PresetNode* EqGraphComponent::getPresetNode() const
{
    // Null when the node is absent or holds another processor type. Every caller treats null as
    // that EQ being absent.
    return processor.presetEqNode != nullptr ? dynamic_cast<PresetNode*> (processor.presetEqNode->getProcessor()) : nullptr;
}

EqGraphComponent::CustomNode* EqGraphComponent::getCustomNode() const
{
    return processor.customEqNode != nullptr ? dynamic_cast<CustomNode*> (processor.customEqNode->getProcessor()) : nullptr;
}

EqGraphHandle* EqGraphComponent::getHandle (int index) const noexcept
{
    // Indices outside 0 to numCustomBands - 1 give null.
    return juce::isPositiveAndBelow (index, numCustomBands) ? graphHandles[(size_t) index].get() : nullptr;
}

//==============================================================================
void EqGraphComponent::parameterChanged (const juce::String& parameterID, float)
{
    // At most one band matches, because each band's ids differ from every other band's ids.
    for (int band = 0; band < numPresetBands; ++band)
    {
        if (matchesBand (parameterID, band))
        {
            presetSlots[(size_t) band].dirty = true;
            break;
        }
    }

    // Both nodes use the same ids and the callback does not say which tree
    // sent it, so bands 1 to 5 are marked in both lists.
    for (int band = 0; band < numCustomBands; ++band)
    {
        if (matchesBand (parameterID, band))
        {
            customSlots[(size_t) band].dirty = true;
            break;
        }
    }

    // Only the master and custom-EQ bypasses change the handles. Preset bypass affects only the
    // curves, which every update redraws anyway.
    if (parameterID == "Bypass" || parameterID == "CustomEQBypass")
        handleStateDirty = true;

    // A change made on the message thread comes from one of its own
    // messages (a drag, a knob, a loaded state), so it cannot outrun the
    // thread and is drawn at once. Other threads can deliver changes far
    // faster than they can be drawn.
    if (juce::Thread::getCurrentThreadId() == messageThread)
        triggerAsyncUpdate();
    else
        requestPacedUpdate();
}

void EqGraphComponent::requestPacedUpdate()
{
    // Only the first change after an update asks for the next one; every
    // later change is drawn by that update, because its flags were set before
    // it saw the pending flag.
    if (pacedChangePending.exchange (true))
        return;

    // After a quiet frame the change is drawn at once. Otherwise the frame
    // timer, running since the last paced update, triggers the update when
    // the frame is over: this thread must not start timers.
    if (hasFramePassedSinceLastPacedUpdate())
        triggerAsyncUpdate();
}

// Compares the high-resolution millisecond counter with the atomic timestamp set by the last paced
// update. This is callable from any thread.
bool EqGraphComponent::hasFramePassedSinceLastPacedUpdate() const noexcept
{
    return juce::Time::getMillisecondCounterHiRes() - lastPacedUpdateMs.load() >= framePeriodMs;
}

// Runs on each frame-timer tick. While a change waits, the update is triggered once the frame is
// over. Otherwise the timer stops after an idle frame, so it never runs more than one frame past
// the last paced update.
void EqGraphComponent::frameElapsed()
{
    const bool framePassed = hasFramePassedSinceLastPacedUpdate();

    if (pacedChangePending.load())
    {
        if (framePassed)
            triggerAsyncUpdate();

        return;
    }

    // Nothing waits, and a change arriving from now on finds the frame over
    // and triggers its own update.
    if (framePassed)
        frameTimer.stopTimer();
}

void EqGraphComponent::handleAsyncUpdate()
{
    // Whatever triggered this update, it draws every change that is pending
    // from other threads, so it starts a new frame for them.
    if (pacedChangePending.load())
    {
        // The timestamp is written before the timer starts, so the first tick measures from this
        // update.
        lastPacedUpdateMs = juce::Time::getMillisecondCounterHiRes();
        frameTimer.startTimer (frameTimerIntervalMs);
    }

    // Cleared before the work below, so a change flagged while the update runs sets the flag again
    // and asks for another update.
    pacedChangePending = false;

    // exchange reads and clears the flag in one step, so a bypass change arriving meanwhile is not
    // lost.
    if (handleStateDirty.exchange (false))
        updateHandleStates();

    // Handles come before paths: positionHandles already redesigns dirty slots through
    // getTotalGainDbAt, and updatePaths reuses them.
    positionHandles();
    updatePaths();
    repaint();
}

void EqGraphComponent::updateHandleStates()
{
    const bool master = isOn (masterBypassParameter);
    // Handles are disabled while the custom EQ is bypassed, and they are told separately when the
    // master bypass is on.
    const bool enabled = ! isOn (customEqBypassParameter);

    for (auto& handle : graphHandles)
    {
        if (handle == nullptr)
            continue;

        handle->setEnabled (enabled);
        handle->masterBypassed = master;
        handle->repaint();
    }
}

//==============================================================================
double EqGraphComponent::getUsableSampleRate() const
{
    const auto sr = processor.getSampleRate();
    // Every caller treats 0 as having nothing to draw.
    return BandDesign::isUsableSampleRate (sr) ? sr : 0.0;
}

bool EqGraphComponent::isPresetEqOn() const
{
    return getPresetNode() != nullptr && ! isOn (presetEqBypassParameter);
}

bool EqGraphComponent::isCustomEqOn() const
{
    return getCustomNode() != nullptr && ! isOn (customEqBypassParameter);
}

void EqGraphComponent::updateFilters()
{
    const auto sr = getUsableSampleRate();

    if (sr <= 0.0)
        return;

    // A new sample rate changes every design, so all slots are marked for redesign.
    if (sr != slotsDesignRate)
    {
        for (auto& slot : presetSlots)
            slot.dirty = true;

        for (auto& slot : customSlots)
            slot.dirty = true;

        slotsDesignRate = sr;
    }

    // Returns early, leaving the flag set, while any parameter pointer is null. Otherwise the flag
    // is cleared before the parameters are read, so a change arriving during the design sets it
    // again and is redone next time. redesigned tells updateCurveMagnitudes to re-evaluate the
    // slot.
    auto redesign = [sr] (FilterSlot& slot, const BandParameters& p)
    {
        if (p.type == nullptr || p.freq == nullptr || p.q == nullptr || p.gain == nullptr)
            return;

        if (! slot.dirty.exchange (false))
            return;

        slot.redesigned = true;

        const int type = p.type->getIndex();

        // A disabled band has no coefficients, so it adds magnitude 1 (0 dB) everywhere.
        if (type == BandDesign::disabled)
        {
            slot.coefficients = nullptr;
            return;
        }

        // The node's own design: the same frequency limit below Nyquist and
        // the same refusal of unusable designs, in which case the node keeps
        // its last good band and so does the graph.
        if (auto designed = BandDesign::makeBandCoefficients (type, p.freq->get(), p.q->get(), p.gain->get(), sr))
            slot.coefficients = designed;
    };

    // Slots and parameter sets are index-aligned, band for band.
    for (size_t band = 0; band < presetSlots.size(); ++band)
        redesign (presetSlots[band], presetBandParameters[band]);

    for (size_t band = 0; band < customSlots.size(); ++band)
        redesign (customSlots[band], customBandParameters[band]);
}

float EqGraphComponent::getPresetMagnitude (float hz, double sampleRate) const
{
    float product = 1.0f;

    for (const auto& slot : presetSlots)
        if (slot.coefficients != nullptr)
            product *= slotMagnitude (*slot.coefficients, hz, sampleRate);

    return product;
}

// Caches each slot's magnitude at the fixed curve frequencies and recomputes only the slots
// redesigned since the last call, or all of them when the rate changes. The preset product is
// cached too and rebuilt only when a preset slot changed. Custom magnitudes are multiplied per
// point when the curve is built.
void EqGraphComponent::updateCurveMagnitudes (double sampleRate)
{
    const auto& frequencies = getCurveFrequencies();

    if (sampleRate != curvesRate)
    {
        for (auto& slot : presetSlots)
            slot.redesigned = true;

        for (auto& slot : customSlots)
            slot.redesigned = true;

        curvesRate = sampleRate;
    }

    auto evaluate = [&frequencies, sampleRate] (FilterSlot& slot)
    {
        if (! std::exchange (slot.redesigned, false))
            return false;

        if (slot.coefficients == nullptr)
        {
            // An empty vector marks a slot that contributes 1 at every point.
            slot.curveMagnitudes.clear();
            return true;
        }

        slot.curveMagnitudes.resize (frequencies.size());

        for (size_t i = 0; i < frequencies.size(); ++i)
            slot.curveMagnitudes[i] = slotMagnitude (*slot.coefficients, frequencies[i], sampleRate);

        return true;
    };

    for (auto& slot : presetSlots)
        if (evaluate (slot))
            presetCurveProductValid = false;

    // The return value is ignored because there is no cached custom product to invalidate.
    for (auto& slot : customSlots)
        evaluate (slot);

    if (presetCurveProductValid)
        return;

    // Multiplied band by band in band order, exactly as at a single frequency.
    presetCurveProduct.assign (frequencies.size(), 1.0f);

    for (const auto& slot : presetSlots)
        if (! slot.curveMagnitudes.empty())
            for (size_t i = 0; i < frequencies.size(); ++i)
                presetCurveProduct[i] *= slot.curveMagnitudes[i];

    presetCurveProductValid = true;
}

float EqGraphComponent::getCustomMagnitudeAtPoint (size_t point) const
{
    float product = 1.0f;

    for (const auto& slot : customSlots)
        if (! slot.curveMagnitudes.empty())
            product *= slot.curveMagnitudes[point];

    return product;
}

// Both nodes are in series, so their magnitudes multiply. A bypassed node counts as 1, for example
// preset 2.0 and custom 0.5 give 1.0, which is 0 dB. With both bypassed the curve is a flat 0 dB
// line. The result is empty when the sample rate is unusable.
EqGraphComponent::Response EqGraphComponent::computeTotalResponse()
{
    updateFilters();
    const auto sr = getUsableSampleRate();

    if (sr <= 0.0)
        return {};

    updateCurveMagnitudes (sr);

    const bool presetOn = isPresetEqOn();
    const bool customOn = isCustomEqOn();
    const auto& frequencies = getCurveFrequencies();

    Response points;
    points.reserve ((size_t) pointsPerCurve);

    for (size_t i = 0; i < frequencies.size(); ++i)
    {
        const float p = presetOn ? presetCurveProduct[i] : 1.0f;
        const float total = customOn ? getCustomMagnitudeAtPoint (i) * p : p;
        points.emplace_back (frequencies[i], magnitudeToDb (total));
    }

    return points;
}

// Empty when the preset EQ is bypassed or missing or the rate is unusable. Then updatePaths draws
// only the total curve.
EqGraphComponent::Response EqGraphComponent::computePresetResponse()
{
    updateFilters();
    const auto sr = getUsableSampleRate();

    if (isOn (presetEqBypassParameter) || getPresetNode() == nullptr || sr <= 0.0)
        return {};

    updateCurveMagnitudes (sr);
    const auto& frequencies = getCurveFrequencies();

    Response points;
    points.reserve ((size_t) pointsPerCurve);

    for (size_t i = 0; i < frequencies.size(); ++i)
        points.emplace_back (frequencies[i], magnitudeToDb (presetCurveProduct[i]));

    return points;
}

// Evaluated straight from the coefficients rather than the cache, because a band's frequency need
// not lie on the curve's fixed frequencies.
float EqGraphComponent::getTotalGainDbAt (float hz)
{
    updateFilters();
    const auto sr = getUsableSampleRate();

    if (sr <= 0.0)
        return 0.0f;

    float product = 1.0f;

    if (isPresetEqOn())
        for (const auto& slot : presetSlots)
            if (slot.coefficients != nullptr)
                product *= slotMagnitude (*slot.coefficients, hz, sr);

    if (isCustomEqOn())
        for (const auto& slot : customSlots)
            if (slot.coefficients != nullptr)
                product *= slotMagnitude (*slot.coefficients, hz, sr);

    return magnitudeToDb (product);
}

//==============================================================================
const std::array<EqGraphComponent::AxisAnchor, 28>& EqGraphComponent::getFrequencyAxis()
{
    // Each entry pairs a frequency with its x position as a fraction of the plot width.
    // getAxisFraction interpolates logarithmically between neighbours, and the entries must stay
    // in rising frequency order.
    static const std::array<AxisAnchor, 28> anchors { {
        { 20.0f, 0.06f },    { 30.0f, 0.115f },   { 40.0f, 0.154f },   { 50.0f, 0.184f },
        { 60.0f, 0.208f },   { 70.0f, 0.228f },   { 80.0f, 0.247f },   { 90.0f, 0.264f },
        { 100.0f, 0.278f },  { 200.0f, 0.367f },  { 300.0f, 0.42f },   { 400.0f, 0.458f },
        { 500.0f, 0.489f },  { 600.0f, 0.516f },  { 700.0f, 0.537f },  { 800.0f, 0.5544f },
        { 900.0f, 0.568f },  { 1000.0f, 0.582f }, { 2000.0f, 0.676f }, { 3000.0f, 0.73f },
        { 4000.0f, 0.77f },  { 5000.0f, 0.799f }, { 6000.0f, 0.822f }, { 7000.0f, 0.845f },
        { 8000.0f, 0.86f },  { 9000.0f, 0.875f }, { 10000.0f, 0.89f }, { 20000.0f, 0.982f },
    } };

    return anchors;
}

const std::array<float, EqGraphComponent::pointsPerCurve>& EqGraphComponent::getCurveFrequencies()
{
    static const auto frequencies = []
    {
        std::array<float, pointsPerCurve> table {};

        for (int i = 0; i < pointsPerCurve; ++i)
            table[(size_t) i] = curveFrequency (i);

        return table;
    }();

    return frequencies;
}

const std::array<float, EqGraphComponent::pointsPerCurve>& EqGraphComponent::getCurveFractions()
{
    static const auto fractions = []
    {
        std::array<float, pointsPerCurve> table {};

        for (size_t i = 0; i < table.size(); ++i)
            table[i] = getAxisFraction (getCurveFrequencies()[i]);

        return table;
    }();

    return fractions;
}

// Example: 150 Hz lies between 100 Hz (0.278) and 200 Hz (0.367). Then t = log10(1.5)/log10(2) ≈
// 0.585, and the fraction is 0.278 + 0.585 * 0.089 ≈ 0.330. Frequencies beyond the ends clamp to
// the end fractions.
float EqGraphComponent::getAxisFraction (float hz)
{
    const auto& axis = getFrequencyAxis();

    // Written so that NaN lands on the first anchor.
    if (! (hz > axis.front().hz))
        return axis.front().fraction;

    if (hz >= axis.back().hz)
        return axis.back().fraction;

    for (size_t k = 0; k + 1 < axis.size(); ++k)
    {
        const auto& a = axis[k];
        const auto& b = axis[k + 1];

        if (a.hz <= hz && hz <= b.hz)
        {
            const auto t = (std::log10 (hz) - std::log10 (a.hz)) / (std::log10 (b.hz) - std::log10 (a.hz));
            return a.fraction + t * (b.fraction - a.fraction);
        }
    }

    return axis.back().fraction;
}

//==============================================================================
juce::Path EqGraphComponent::makeCurvePath (const Response& points, float& firstX, float& lastX) const
{
    // xFractions must hold at least points.size() entries, which updatePaths assigns before
    // calling. firstX and lastX are overwritten with the x of the first and last points.
    const auto geo = getGeometry();
    juce::Path path;

    for (size_t k = 0; k < points.size(); ++k)
    {
        const auto x = xFractions[k] * geo.plotW + geo.x0;
        const auto y = geo.levelToY (points[k].second);

        if (k == 0)
        {
            path.startNewSubPath (x, y);
            firstX = x;
        }
        else
        {
            path.lineTo (x, y);
        }

        lastX = x;
    }

    return path;
}

void EqGraphComponent::updatePaths()
{
    // Cleared first, so an unusable sample rate leaves only the grid to paint.
    curvePaths.clear();

    const auto total = computeTotalResponse();

    if (total.empty())
        return;

    const auto preset = computePresetResponse();
    const auto geo = getGeometry();

    // Every curve has the same fixed frequencies.
    const auto& fractions = getCurveFractions();
    // The per-point x fractions are computed once for all graphs and copied here for
    // makeCurvePath.
    xFractions.assign (fractions.begin(), fractions.begin() + (std::ptrdiff_t) total.size());

    float firstX = 0.0f, lastX = 0.0f;
    juce::Path presetPath;

    if (! preset.empty())
        presetPath = makeCurvePath (preset, firstX, lastX);

    // The total path is built last, so firstX and lastX come from it. The preset curve shares the
    // same frequencies, so its values would be equal anyway.
    auto totalPath = makeCurvePath (total, firstX, lastX);

    // The clip spans horizontally from the first to the last point and vertically over the handle
    // layer's height. Any curve part drawn outside that area is cut off.
    curveClip = { firstX, 0.0f, lastX - firstX, layerHeightFraction * geo.h };

    if (! preset.empty())
        curvePaths.push_back (std::move (presetPath));

    // The total curve is always last, so paint strokes it in black on top of the grey preset
    // curve. The preset curve is drawn only when both curves exist.
    curvePaths.push_back (std::move (totalPath));
}

//==============================================================================
void EqGraphComponent::paint (juce::Graphics& g)
{
    if (gridBackground != nullptr)
        gridBackground->paintEntireComponent (g, true);

    if (curvePaths.empty())
        return;

    // Restores the clip when paint returns.
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (curveClip.toNearestInt());

    const juce::PathStrokeType stroke (getGeometry().w / strokeDivisor, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    if (curvePaths.size() > 1)
    {
        g.setColour (juce::Colour (0xffd9d9d9));
        g.strokePath (curvePaths.front(), stroke);
    }

    g.setColour (juce::Colour (0xff000000));
    g.strokePath (curvePaths.back(), stroke);
}

void EqGraphComponent::resized()
{
    const auto geo = getGeometry();

    if (gridBackground != nullptr)
        Tessarine::SVGComponents::setBoundsFloat (*gridBackground, { 0.0f, 0.0f, geo.w, geo.h });

    const auto left = juce::roundToInt (geo.x0);
    const auto width = juce::roundToInt ((geo.x0 + geo.plotW) - geo.x0);
    const auto height = juce::roundToInt (layerHeightFraction * geo.h);
    // The handle layer spans the plot's width and the top 88.8 % of the height, so handle x
    // positions are in plot coordinates shifted by x0.
    Tessarine::SVGComponents::setBoundsFloat (handleLayer, { (float) left, 0.0f, (float) width, (float) height });

    positionHandles();
    updatePaths();
}

void EqGraphComponent::positionHandles()
{
    auto* customNode = getCustomNode();

    if (customNode == nullptr)
        return;

    const auto geo = getGeometry();
    const auto layer = handleLayer.getBounds();
    const auto handleW = geo.h * designHandleWidth / designHeight;

    for (size_t i = 0; i < graphHandles.size(); ++i)
    {
        auto* handle = graphHandles[i].get();

        if (handle == nullptr)
            continue;

        // Handle i follows custom band i's frequency. The parameter is looked up again on every
        // call, and a band without one leaves its handle where it is.
        auto* freq = findParameter<juce::AudioParameterFloat> (customNode->apvts, bandIds()[i][1]);

        if (freq == nullptr)
            continue;

        const auto hz = freq->get();
        // The dot sits on the total curve at the band's frequency, including the preset EQ when it
        // is on.
        const auto yc = geo.levelToY (getTotalGainDbAt (hz));

        // A layer without height has no fraction to give; the dot keeps its
        // last one rather than becoming NaN.
        if (layer.getHeight() > 0)
            handle->curveYNorm = (yc - (float) layer.getY()) / (float) layer.getHeight();

        // Centres the handle on its frequency's x position, converted to the layer's coordinates.
        const auto x = getAxisFraction (hz) * geo.plotW + geo.x0 - (float) layer.getX() - handleW / 2.0f;

        // A handle held by the mouse keeps its place, so the drag is not
        // pulled away under the pointer; its dot still follows the curve.
        if (! handle->isMouseButtonDown())
            Tessarine::SVGComponents::setBoundsFloat (*handle, { x, 0.0f, handleW, (float) layer.getHeight() });
    }
}
} // namespace Orvane
