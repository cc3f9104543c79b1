#include "GainProcessor.h"

#include "ParamHelpers.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace Orvane
{
namespace
{
    /** The approximate comparison the ramp uses to ignore a target that is
        already set: equal within the smallest normal float, or within one
        epsilon relative to the larger magnitude. */
    bool isSameFactor (float a, float b) noexcept
    {
        const auto difference = std::abs (a - b);
        return difference <= std::numeric_limits<float>::min()
            || difference <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
    }

    bool isUsableSampleRate (double sampleRate) noexcept
    {
        return std::isfinite (sampleRate) && sampleRate > 0.0;
    }

    /** Whether multiplying every sample by exactly 1 would leave it as it
        is. With denormals flushed the product turns a denormal into a zero,
        and it quiets a signalling NaN; every other value comes back as it
        went in. */
    bool unityGainChangesNothing (const juce::AudioBuffer<float>& buffer) noexcept
    {
        uint32_t denormalOrNaN = 0;

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            const auto* data = buffer.getReadPointer (ch);

            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                uint32_t bits;
                std::memcpy (&bits, data + i, sizeof (bits));
                const auto magnitude = bits & 0x7fffffffu;
                denormalOrNaN |= (uint32_t) (magnitude - 1u < 0x007fffffu) | (uint32_t) (magnitude > 0x7f800000u);
            }
        }

        return denormalOrNaN == 0;
    }
} // namespace

GainProcessor::GainProcessor (float minDb, float maxDb)
    : NodeProcessor (BusesProperties()
                         .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                         .withOutput ("Output", juce::AudioChannelSet::stereo(), true),
                     juce::String ("Output Gain").removeCharacters (" "),
                     createParameterLayout (minDb, maxDb))
{
    gainParameter = dynamic_cast<juce::AudioParameterFloat*> (apvts.getParameter ("gain"));

    if (gainParameter != nullptr)
        gainParameter->addListener (this);
}

GainProcessor::~GainProcessor()
{
    if (gainParameter != nullptr)
        gainParameter->removeListener (this);
}

juce::AudioProcessorValueTreeState::ParameterLayout GainProcessor::createParameterLayout (float minDb, float maxDb)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::unique_ptr<juce::RangedAudioParameter> (ParamHelpers::createBoolParam ("Bypass", "Bypass")));
    layout.add (std::unique_ptr<juce::RangedAudioParameter> (ParamHelpers::createGainParam (minDb, maxDb)));
    return layout;
}

std::optional<float> GainProcessor::decibelsToFactor (float decibels) noexcept
{
    if (std::isnan (decibels))
        return std::nullopt;

    if (decibels <= -100.0f)
        return 0.0f;

    const auto factor = std::pow (10.0f, decibels * 0.05f);

    if (! std::isfinite (factor))
        return std::nullopt;

    return factor;
}

void GainProcessor::requestTargetFromParameter() noexcept
{
    if (gainParameter == nullptr)
        return;

    if (const auto factor = decibelsToFactor (gainParameter->get()))
        requestedFactor.store (*factor, std::memory_order_relaxed);
}

void GainProcessor::takeRequestedTarget() noexcept
{
    takeTarget (requestedFactor.load (std::memory_order_relaxed));
}

void GainProcessor::takeTarget (float factor) noexcept
{
    if (! isSameFactor (factor, gainStage.getGainLinear()))
        gainStage.setGainLinear (factor);
}

float GainProcessor::notePreparationAsked() noexcept
{
    const auto posted = requestedFactor.load (std::memory_order_relaxed);
    requestTargetFromParameter();
    return posted;
}

void GainProcessor::setFactorPostedBeforePreparation (std::optional<float> factor)
{
    const juce::ScopedLock lock (getCallbackLock());
    factorPostedBeforePreparation = factor;
}

void GainProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // The graph holds this lock around processBlock, so preparing while
    // another thread still renders this node cannot tear the ramp.
    const juce::ScopedLock lock (getCallbackLock());

    // A target posted but not yet taken belongs to the stage's state; before
    // the first preparation (ramp length 0) it applies at once. One posted
    // after the host asked for this preparation is not taken here: it came
    // later, and ramps from where the preparation leaves the stage.
    takeTarget (factorPostedBeforePreparation.value_or (requestedFactor.load (std::memory_order_relaxed)));
    factorPostedBeforePreparation.reset();

    if (isUsableSampleRate (sampleRate))
        gainStage.prepare ({ sampleRate, (juce::uint32) juce::jmax (1, maximumExpectedSamplesPerBlock), 2 });
    else
        gainStage.reset();

    if (! juce::approximatelyEqual (gainStage.getRampDurationSeconds(), rampSeconds))
        gainStage.setRampDurationSeconds (rampSeconds);

    requestTargetFromParameter();
    takeRequestedTarget();
}

void GainProcessor::reset()
{
    const juce::ScopedLock lock (getCallbackLock());
    takeRequestedTarget();
    gainStage.reset();
}

void GainProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (isBypassed())
        return;

    juce::ScopedNoDenormals noDenormals;

    takeRequestedTarget();

    // A settled factor of exactly 1 multiplies every sample by 1; where that
    // provably changes nothing the pass over the audio is left out.
    if (! gainStage.isSmoothing() && gainStage.getGainLinear() == 1.0f && unityGainChangesNothing (buffer))
        return;

    juce::dsp::AudioBlock<float> block (buffer);
    const auto numFrames = block.getNumSamples();

    for (size_t start = 0; start < numFrames; start += (size_t) maxFramesPerChunk)
    {
        auto chunk = block.getSubBlock (start, juce::jmin ((size_t) maxFramesPerChunk, numFrames - start));
        gainStage.process (juce::dsp::ProcessContextReplacing<float> (chunk));
    }
}

juce::AudioProcessorEditor* GainProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

void GainProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    writeNodeState (apvts, destData);
}

void GainProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (replaceNodeState (apvts, data, sizeInBytes))
        requestTargetFromParameter();
}

bool GainProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return isMonoOrStereoLayout (layouts);
}

void GainProcessor::parameterValueChanged (int parameterIndex, float)
{
    if (parameterIndex == 0)
        return;

    requestTargetFromParameter();
}
} // namespace Orvane
