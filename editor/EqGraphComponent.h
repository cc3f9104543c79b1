#pragma once

#include "EqGraphHandle.h"

#include "engine/EQProcessor.h"
#include "engine/MultibandEQProcessor.h"
#include "svgkit/SVGComponent.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

namespace Orvane
{
/** The editor's frequency-response display: the preset equaliser's curve in
    light grey, the total of both equalisers in black, over the grid artwork,
    from 20 Hz to 20 kHz and -18 to +18 dB, with one draggable handle per
    custom band standing on the black curve.

    It never reads the nodes' filters: it listens to both nodes' band
    parameters and designs its own copy of every band with the nodes' own
    band design, so the curve is the one the audio hears. Parameter changes
    may arrive on any thread; they only mark bands dirty and schedule one
    coalesced update on the message thread. Changes from other threads (host
    automation, delivered with every audio block) are drawn at most once per
    display frame, so that a host automating densely cannot fill the message
    thread with redraws. Everything else runs on the message thread. */
class EqGraphComponent : public juce::Component,
                         public juce::AudioProcessorValueTreeState::Listener,
                         public juce::AsyncUpdater
{
public:
    static constexpr int numPresetBands = 24;
    static constexpr int numCustomBands = 5;
    static constexpr int pointsPerCurve = 1000;

    /** Changes that arrive from other threads cause at most this many
        updates per second, one per display frame; the last change is always
        drawn. */
    static constexpr int framesPerSecond = 60;

    /** One point of the frequency axis: a frequency in Hz and the fraction
        of the plot width at which it stands. */
    struct AxisAnchor
    {
        float hz;
        float fraction;
    };

    /** (frequency in Hz, level in dB) pairs of one curve. */
    using Response = std::vector<std::pair<float, float>>;

    /** Builds background, parameter listeners and the five attached handles.
        No curve exists and no handle is placed before the first resize.
        Message thread; the processor must outlive the graph. */
    explicit EqGraphComponent (EQProcessor& processorToShow);

    /** Cancels a pending update and stops listening. Message thread. */
    ~EqGraphComponent() override;

    /** Grid, then the clipped curves; the handles paint themselves above. */
    void paint (juce::Graphics& g) override;

    /** Lays out grid and handle layer, places the handles and rebuilds the
        curves for the new size. */
    void resized() override;

    /** Marks the bands of the changed id dirty (and the handles' look for
        the bypasses) and schedules an update: at once for a change made on
        the message thread, else at most once per display frame. Any thread:
        compares ids, sets atomic flags and triggers the update, nothing else;
        from other threads it posts at most one message per frame and never
        touches the timer. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** The coalesced update: handle look when asked for, handle positions,
        curves, repaint. Message thread. */
    void handleAsyncUpdate() override;

    //==============================================================================
    /** The 28 anchors of the frequency axis, 20 Hz to 20 kHz. Any thread. */
    static const std::array<AxisAnchor, 28>& getFrequencyAxis();

    /** Fraction of the plot width at which a frequency stands: 0.06 at and
        below 20 Hz, 0.982 at and above 20 kHz, log-interpolated between the
        anchors. Any thread. */
    static float getAxisFraction (float hz);

    /** Level in dB of both equalisers together at a frequency, as drawn
        (0 dB before the processor has a sample rate). Message thread. */
    float getTotalGainDbAt (float hz);

    /** The 1000-point total curve; empty without a sample rate. Message thread. */
    Response computeTotalResponse();

    /** The 1000-point preset curve; empty without a sample rate, without the
        preset node or while "PresetEQBypass" is on. Message thread. */
    Response computePresetResponse();

    /** The curves last built: empty, [total] or [preset, total]. Message thread. */
    const std::vector<juce::Path>& getCurvePaths() const noexcept { return curvePaths; }

    /** The area the curves are clipped to. Message thread. */
    juce::Rectangle<float> getCurveClip() const noexcept { return curveClip; }

    /** Axis fraction of each point of the last total curve. Message thread. */
    const std::vector<float>& getXFractions() const noexcept { return xFractions; }

    /** Handle 0 to 4 (Sub, Bass, Mid, Upper Mid, Treble). Message thread. */
    EqGraphHandle* getHandle (int index) const noexcept;

    /** The layer the handles sit in. Message thread. */
    juce::Component& getHandleLayer() noexcept { return handleLayer; }

private:
    /** The graph's own copy of one band's design; null contributes a
        factor of 1. */
    struct FilterSlot
    {
        juce::dsp::IIR::Coefficients<float>::Ptr coefficients;
        std::atomic<bool> dirty { true };

        // The band's magnitude at every curve frequency, kept until the band
        // is redesigned, so an update evaluates only the bands that changed.
        // Message thread only.
        bool redesigned = true;
        std::vector<float> curveMagnitudes;
    };

    /** Runs the frame clock of the paced updates on the message thread. */
    class FrameTimer final : public juce::Timer
    {
    public:
        explicit FrameTimer (EqGraphComponent& graphToPace) : graph (graphToPace) {}
        void timerCallback() override { graph.frameElapsed(); }

    private:
        EqGraphComponent& graph;
    };

    /** Plot geometry for the current size. */
    struct Geometry
    {
        float w, h, plotW, x0, plotH, y0;

        float levelToY (float levelDb) const noexcept;
    };

    using PresetNode = MultibandEQProcessor<numPresetBands>;
    using CustomNode = MultibandEQProcessor<numCustomBands>;

    void createBackground();
    void connectToParameters();
    void updateFilters();
    void requestPacedUpdate();
    void frameElapsed();
    bool hasFramePassedSinceLastPacedUpdate() const noexcept;
    void updateCurveMagnitudes (double sampleRate);
    float getCustomMagnitudeAtPoint (size_t point) const;

    // The frequencies of the curve points and their axis fractions: fixed,
    // so worked out once.
    static const std::array<float, pointsPerCurve>& getCurveFrequencies();
    static const std::array<float, pointsPerCurve>& getCurveFractions();

    float getPresetMagnitude (float hz, double sampleRate) const;
    void updatePaths();
    juce::Path makeCurvePath (const Response& points, float& firstX, float& lastX) const;
    void updateHandleStates();
    void positionHandles();

    Geometry getGeometry() const noexcept;
    PresetNode* getPresetNode() const;
    CustomNode* getCustomNode() const;
    double getUsableSampleRate() const;
    bool isPresetEqOn() const;
    bool isCustomEqOn() const;

    std::unique_ptr<Nemi::SVGComponent> gridBackground;
    EQProcessor& processor;
    juce::Component handleLayer;
    std::array<std::unique_ptr<EqGraphHandle>, numCustomBands> graphHandles;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, numCustomBands> handleAttachments;
    std::vector<juce::Path> curvePaths;
    juce::Rectangle<float> curveClip;
    std::vector<float> xFractions;
    std::array<FilterSlot, numPresetBands> presetSlots;
    std::array<FilterSlot, numCustomBands> customSlots;
    std::array<BandParameters, numPresetBands> presetBandParameters {};
    std::array<BandParameters, numCustomBands> customBandParameters {};
    juce::AudioParameterBool* presetEqBypassParameter = nullptr;
    juce::AudioParameterBool* customEqBypassParameter = nullptr;
    juce::AudioParameterBool* masterBypassParameter = nullptr;
    std::atomic<bool> handleStateDirty { false };

    // The rate the slots were last designed at. Coefficients are only valid
    // at the rate they were made for, so a new rate redesigns every band.
    double slotsDesignRate = 0.0;

    // The curve cache: the rate its magnitudes were evaluated at, and the
    // product of the preset bands at every curve point (valid while no
    // preset band has been redesigned since).
    double curvesRate = 0.0;
    std::vector<float> presetCurveProduct;
    bool presetCurveProductValid = false;

    // Pacing of changes from other threads. A change sets the pending flag;
    // the first change after a quiet frame triggers the update itself, later
    // ones are collected by the frame timer once a frame has passed since the
    // last paced update. The timer runs only while changes keep coming; the
    // audio thread never starts or stops it.
    const juce::Thread::ThreadID messageThread;
    std::atomic<bool> pacedChangePending { false };
    std::atomic<double> lastPacedUpdateMs { -1.0e9 };
    FrameTimer frameTimer { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqGraphComponent)
};
} // namespace Orvane
