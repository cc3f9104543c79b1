#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "BiquadReference.h"
#include "engine/BandFilterBank.h"

#include <thread>

using namespace Orvane;

// The filters of a stage read its coefficient storage on the audio thread;
// a design copies into that storage instead of replacing it, so its address
// and size never change and nothing is allocated or freed.
TEST (BandInstall, DesignsCopyIntoTheStagesOwnStorage)
{
    juce::CriticalSection lock;
    BandFilterBank<3> bank (lock);
    bank.setSampleRate (48000.0);
    bank.prepare ({ 48000.0, 256, 2 });

    auto& stage = bank.filterChain.get<1>();
    const auto* storage = stage.state->coefficients.getRawDataPointer();
    const auto* object = stage.state.get();
    ASSERT_EQ (stage.state->coefficients.size(), 5);

    AllocationCounter::Counts counts;

    std::thread ([&]
    {
        const AllocationCounter::ScopedAudioThread marked;

        counts = AllocationCounter::countDuring ([&]
        {
            for (int type : { 0, 1, 2, 3, 2 })
                for (float gain : { -12.0f, 0.0f, 9.0f })
                    bank.updateBand (type, 250.0f, 0.9f, gain, 1);
        });
    }).join();

    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.frees, 0);
    EXPECT_EQ (stage.state.get(), object);
    EXPECT_EQ (stage.state->coefficients.getRawDataPointer(), storage);
    EXPECT_EQ (stage.state->coefficients.size(), 5);

    // The last design (peak, 250 Hz, Q 0.9, +9 dB) is what the stage holds.
    const auto expected = BiquadReference::cookbook (BiquadReference::Kind::peak, 250.0, 0.9, 9.0, 48000.0).normalised();
    const auto installed = bank.getCoefficients (1);

    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR (installed[i], expected[i], 2e-6 * std::max (1.0, std::abs (expected[i]))) << i;
}

TEST (BandInstall, EveryStageStartsWithFiveValues)
{
    juce::CriticalSection lock;
    BandFilterBank<24> bank (lock);

    for (int band = 0; band < 24; ++band)
        EXPECT_EQ (bank.getCoefficients (band), (BandFilterBank<24>::RawCoefficients {})) << band;

    EXPECT_EQ (bank.filterChain.get<0>().state->coefficients.size(), 5);
    EXPECT_EQ (bank.filterChain.get<23>().state->coefficients.size(), 5);
}
