/*
 * Tests two trackers fed with hops of known energy. MeanEnergy averages recent hop energies and
 * decides, with two thresholds, when to freeze; EnThreshold compares a short window with a long
 * one and turns the result into a gain for a frame. Both keep state between calls, so the order of
 * hops within a test matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "nolvo/common/rhu_exception.h"
#include "nolvo/dsp/en_threshold.h"
#include "nolvo/dsp/mean_energy.h"

namespace NOLVO::DSP {
namespace {

// A hop whose mean square is exactly `energy` (constant samples).
std::vector<float> hopOfEnergy(double energy, size_t n = 4) {
    // The root is rounded to float, so the squared samples may miss the energy slightly; checks on
    // inexact energies therefore allow a tolerance.
    return std::vector<float>(n, static_cast<float>(std::sqrt(energy)));
}

TEST(MeanEnergy, HistoryMeanSkipsQuietHopsAndOverwritesTheInitialValueFirst) {
    // The history holds three entries and starts with the initial 4, so the first mean is (4 + 2)
    // / 2 = 3. The minimum energy is 1.0 and is inclusive: the last hop, at exactly 1.0, is
    // recorded and gives (8 + 1 + 6) / 3 = 5.
    MeanEnergy meanEnergy(10, 3, 1.0f, 4.0f, 0.0f, 0.0f);
    struct Step {
        double energy;
        float mean;
    };
    const Step steps[] = {
        {2.0, 3.0f},          // [4, 2]
        {6.0, 4.0f},          // [4, 2, 6]
        {0.5, 4.0f},          // below minEnergy: not recorded
        {8.0, 16.0f / 3.0f},  // [8, 2, 6]: the initial 4 went first
        {1.0, 5.0f},          // [8, 1, 6]
    };
    for (const Step& step : steps) {
        const auto hop = hopOfEnergy(step.energy);
        EXPECT_FLOAT_EQ(meanEnergy.setCurrentData(hop.data(), hop.size()), step.mean) << step.energy;
    }
    EXPECT_EQ(meanEnergy.historySize(), 3u);
}

TEST(MeanEnergy, FreezeHasHysteresis) {
    MeanEnergy meanEnergy(10, 200, 0.0f, 1.0f, 0.5f, 0.1f);
    // The upper threshold is 0.5 and the lower 0.1. The same 0.3 gives frozen after 0.05 but not
    // frozen after 0.6, since values between the thresholds keep the earlier state.
    const double energies[] = {0.2, 0.05, 0.3, 0.6, 0.3, 0.09};
    const bool frozen[] = {false, true, true, false, false, true};
    for (size_t i = 0; i < std::size(energies); ++i) {
        const auto hop = hopOfEnergy(energies[i]);
        EXPECT_EQ(meanEnergy.getFreezeStatus(hop.data(), hop.size()), frozen[i]) << "hop " << i;
        EXPECT_NEAR(meanEnergy.lastMeanEnergy(), energies[i], 1e-7);
    }
}

TEST(MeanEnergy, FreezeThresholdsAreInclusive) {
    // Samples 0.25 and 0.5 have exact squares equal to the thresholds.
    MeanEnergy meanEnergy(10, 200, 0.0f, 1.0f, 0.25f, 0.0625f);
    const std::vector<float> atLow(8, 0.25f);
    const std::vector<float> atHigh(8, 0.5f);
    EXPECT_TRUE(meanEnergy.getFreezeStatus(atLow.data(), atLow.size()));
    EXPECT_FALSE(meanEnergy.getFreezeStatus(atHigh.data(), atHigh.size()));
}

TEST(MeanEnergy, WithTheFreezeGateOnTheLastMeasuredEnergyIsRecorded) {
    MeanEnergy gated(10, 5, 0.0f, 0.0f, 0.5f, 0.1f);
    const auto measured = hopOfEnergy(9.0);
    gated.getFreezeStatus(measured.data(), measured.size());
    const auto other = hopOfEnergy(100.0);
    // The samples passed here are ignored: the recorded value is the 9 measured by
    // getFreezeStatus, so the mean is (0 + 9) / 2. With the gate on, getFreezeStatus must
    // therefore see a hop before setCurrentData.
    EXPECT_FLOAT_EQ(gated.setCurrentData(other.data(), other.size()), 4.5f);  // [0, 9]

    // With a threshold of 0 the gate is off and the samples given are measured.
    MeanEnergy ungated(10, 5, 0.0f, 0.0f, 0.5f, 0.0f);
    ungated.getFreezeStatus(measured.data(), measured.size());
    EXPECT_FLOAT_EQ(ungated.setCurrentData(other.data(), other.size()), 50.0f);  // [0, 100]
}

TEST(MeanEnergy, EnergyIsComputedInDouble) {
    MeanEnergy meanEnergy(10, 5, 0.0f, 0.0f, 0.0f, 0.0f);
    // 32767^2 * 960 overflows a float's exact range but not a double's.
    std::vector<float> loud(960, 32767.0f);
    // This sample adds just 1 to a sum near 1.03e12, where neighbouring floats are 65536 apart, so
    // a float sum would lose it.
    loud[0] = 1.0f;
    const double expected = (959.0 * 32767.0 * 32767.0 + 1.0) / 960.0;
    EXPECT_DOUBLE_EQ(meanEnergy.calculateMeanEnergy(loud.data(), loud.size()), expected);
}

TEST(MeanEnergy, ZeroHistoryLengthIsRefused) {
    EXPECT_THROW(MeanEnergy(10, 0, 1.0f, 1.0f, 0.0f, 0.0f), NOLVO::COMMON::RhuInvalidParameterException);
}

TEST(EnThreshold, GainStaysOneUntilAHopPassesTheGate) {
    EnThreshold threshold(10, 100, 1e9f);  // gate above every short entry
    for (double energy : {1.0, 1e6, 0.0, 1e3}) {
        EXPECT_EQ(threshold.setCurrentData(hopOfEnergy(energy)), 1.0f);
    }
    std::vector<float> frame = {1.0f, -2.0f};
    EXPECT_TRUE(threshold.applyEnThreshold(frame));
    EXPECT_EQ(frame, (std::vector<float>{1.0f, -2.0f}));
}

TEST(EnThreshold, SilenceAfterSpeechDrivesTheGainToZero) {
    EnThreshold threshold(10, 100, 0.0f);
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(threshold.setCurrentData(hopOfEnergy(1000.0)), 1.0f);
    }
    // Silent hops pass the gate too (0 >= 0) but the long window is still loud.
    float gain = 1.0f;
    // Ten silent hops replace the whole short window of 10 entries, while the long window of 100
    // has room for many loud ones. The short mean of 0 is then below the lower level, which gives
    // a gain of exactly 0.
    for (int i = 0; i < 10; ++i) {
        gain = threshold.setCurrentData(hopOfEnergy(0.0));
    }
    EXPECT_EQ(gain, 0.0f);
    std::vector<float> frame(7, 3.0f);
    threshold.applyEnThreshold(frame);
    EXPECT_EQ(frame, std::vector<float>(7, 0.0f));
}

TEST(EnThreshold, GainRampsQuadraticallyBetweenTheTwoLevels) {
    // Windows of length 1 and a gate at the loud level: the loud hop fills
    // the long window (low = E/80, high = E/15), the quieter probe only the
    // short one.
    const double loud = 1200.0;
    // For a loud energy of 1200 the levels are 15 and 80. Halfway, at 47.5, the gain is 0.5
    // squared, or 0.25; three quarters of the way, at 63.75, it is 0.75 squared, or 0.5625.
    const double low = loud / 80.0;
    const double high = loud / 15.0;
    struct Case {
        double shortMean;
        float gain;
    };
    const Case cases[] = {
        {high * 1.01, 1.0f},
        {low * 0.99, 0.0f},
        {(low + high) / 2.0, 0.25f},
        {low + 0.75 * (high - low), 0.5625f},
    };
    for (const Case& c : cases) {
        EnThreshold threshold(1, 1, static_cast<float>(loud));
        // The loud hop has to come first, because it fills the long window from which both levels
        // are derived.
        EXPECT_EQ(threshold.setCurrentData(hopOfEnergy(loud)), 1.0f);
        EXPECT_NEAR(threshold.setCurrentData(hopOfEnergy(c.shortMean)), c.gain, 1e-5f) << c.shortMean;
    }
}

TEST(EnThreshold, PartialGainScalesTheFrame) {
    EnThreshold gated(1, 1, 1200.0f);
    gated.setCurrentData(hopOfEnergy(1200.0));
    const float gain = gated.setCurrentData(hopOfEnergy((1200.0 / 80.0 + 1200.0 / 15.0) / 2.0));
    ASSERT_NEAR(gain, 0.25f, 1e-5f);
    std::vector<float> frame = {4.0f, -8.0f};
    EXPECT_TRUE(gated.applyEnThreshold(frame));
    // The frame is compared with the returned gain rather than 0.25, which the gain only
    // approximates.
    EXPECT_FLOAT_EQ(frame[0], 4.0f * gain);
    EXPECT_FLOAT_EQ(frame[1], -8.0f * gain);
}

TEST(EnThreshold, ZeroWindowLengthsAreRefused) {
    EXPECT_THROW(EnThreshold(0, 100, 0.0f), NOLVO::COMMON::RhuInvalidParameterException);
    EXPECT_THROW(EnThreshold(10, 0, 0.0f), NOLVO::COMMON::RhuInvalidParameterException);
}

}  // namespace
}  // namespace NOLVO::DSP
