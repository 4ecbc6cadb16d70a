/*
 * Checks how hop energies and a voice probability become frame scores and cumulative millisecond
 * counters, and how these are copied into the result record. A shared helper writes raw energies
 * into the calculator's Stats, adds them to the sums and then updates. The energy fields hold raw
 * input before updateStats and 0..100 scores after it, so the order of calls matters. Talk and
 * noise time grow in 200 ms blocks while CSD time grows frame by frame, and the expected counters
 * follow from these two rhythms.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "nolvo/nc/nv_stats_calculator.h"
#include "nolvo/fp_common/nolvo_fp_common.h"
#include "nolvo/nc/nv_stats_result.h"

namespace {

using NOLVO::Audio::NoiseCancellation::NvStats::NvStatsCalculator;
using NOLVO::Audio::NoiseCancellation::NvStats::Stats;
using NOLVO::Audio::NoiseCancellation::NvStats::NoiseVoiceStats::NoiseIntensity;

// The energy whose score (15 points per decade, 100 at 0.5) is score.
double energyForScore(double score) { return (std::pow(10.0, score / 15.0) - 1.0) * 0.5 / (std::pow(10.0, 100.0 / 15.0) - 1.0); }

// Drives one frame the way the main cleaner does: one hop with these
// energies and voice probability.
void frame(NvStatsCalculator& calc, double voiceEnergy, double noiseEnergy, double voiceProb, bool session = true) {
    // Both resets are needed: the sums outlive resetEnergies, so without the second one this
    // frame's score would include the energy of the frame before.
    calc.resetEnergies();
    calc.resetSumEnergies();
    calc.getStats().voiceEnergy = voiceEnergy;
    calc.getStats().noiseEnergy = noiseEnergy;
    calc.updateSumStats();
    calc.getStats().voiceProb = voiceProb;
    calc.updateStats(session);
}

TEST(NvStatsCalculator, ScoresFollowTheEnergyMapping) {
    NvStatsCalculator calc(10);
    // The score is 15 * log10(1 + e / 0.5 * (10^(100/15) - 1)); for 1e-4 that is 15 *
    // log10(929.3), about 44.52.
    frame(calc, 1e-4, 0.0, -1.0);
    EXPECT_NEAR(calc.getStats().voiceEnergy, 44.52, 0.01);
    EXPECT_EQ(calc.getStats().noiseEnergy, 0.0);
    // 0.5 lands exactly on 100, while 2.0 would give about 109 and so shows the cap.
    frame(calc, 0.5, 2.0, -1.0);
    EXPECT_EQ(calc.getStats().voiceEnergy, 100.0);
    EXPECT_EQ(calc.getStats().noiseEnergy, 100.0);
}

TEST(NvStatsCalculator, SilenceIsNoiseClassZeroWithoutTalkOrCsd) {
    NvStatsCalculator calc(10);
    // 40 frames of 10 ms fill two whole blocks, so the block-based and frame-based counters both
    // reach 400.
    for (int i = 0; i < 40; ++i) {
        frame(calc, 0.0, 0.0, -1.0);
    }
    const Stats& s = calc.getStats();
    EXPECT_EQ(s.talkTimeMs, 0u);
    EXPECT_EQ(s.noiseIntensityMs.at(NoiseIntensity::Class0), 400u);
    EXPECT_EQ(s.noiseIntensityMs.at(NoiseIntensity::Class1), 0u);
    EXPECT_EQ(s.csdUnknownMs, 400u);
    EXPECT_EQ(s.csdAboveHalfMs + s.csdAtMostHalfMs, 0u);
}

TEST(NvStatsCalculator, TalkBlocksThenFourHangoverBlocks) {
    NvStatsCalculator calc(10);
    const double loud = energyForScore(60.0);
    // Quiet blocks before any talk add nothing but use up the hangover.
    for (int i = 0; i < 3 * 20; ++i) {
        frame(calc, 0.0, 0.0, -1.0);
    }
    EXPECT_EQ(calc.getStats().talkTimeMs, 0u);
    for (int i = 0; i < 2 * 20; ++i) {
        frame(calc, loud, 0.0, -1.0);
        // The 20th frame completes the first 200 ms block, and talk time is credited for the block
        // as a whole.
        if (i == 19) {
            EXPECT_EQ(calc.getStats().talkTimeMs, 200u);
        }
    }
    EXPECT_EQ(calc.getStats().talkTimeMs, 400u);
    // Of these ten quiet blocks only the first four still count as talk, taking the total from 400
    // to 1200 ms.
    for (int i = 0; i < 10 * 20; ++i) {
        frame(calc, 0.0, 0.0, -1.0);
    }
    EXPECT_EQ(calc.getStats().talkTimeMs, 400u + 4 * 200u);
}

TEST(NvStatsCalculator, NoiseClassesByTruncatedBlockAverage) {
    struct Case {
        double score;
        NoiseIntensity expected;
    };
    // The scores sit on both sides of each class change: 25.5 truncates to 25 and stays in class
    // 1, 26.5 truncates to 26 and falls in class 2. Rounding would move 25.5 up to 26.
    const Case cases[] = {{2.5, NoiseIntensity::Class0}, {3.5, NoiseIntensity::Class1},
                          {25.5, NoiseIntensity::Class1}, {26.5, NoiseIntensity::Class2},
                          {50.5, NoiseIntensity::Class2}, {51.5, NoiseIntensity::Class3}};
    for (const Case& c : cases) {
        // A new calculator per case starts the counters at zero; 20 frames of 20 ms make two
        // blocks, hence 400 ms.
        NvStatsCalculator calc(20);
        for (int i = 0; i < 20; ++i) {
            frame(calc, 0.0, energyForScore(c.score), -1.0);
        }
        EXPECT_EQ(calc.getStats().noiseIntensityMs.at(c.expected), 400u) << "score " << c.score;
    }
}

TEST(NvStatsCalculator, CsdBucketsAndVoiceState) {
    struct Case {
        double voiceProb;
        int voiceState;
        uint32_t above, atMost, unknown;
    };
    // A probability of -1 means no value and counts as unknown. Exactly 0.5 still belongs to the
    // lower bucket, and one 10 ms frame is enough to move a CSD counter.
    const Case cases[] = {{-1.0, 0, 0, 0, 10}, {0.0, 2, 0, 10, 0}, {0.5, 2, 0, 10, 0}, {0.51, 1, 10, 0, 0}};
    for (const Case& c : cases) {
        NvStatsCalculator calc(10);
        frame(calc, 1e-3, 1e-3, c.voiceProb);
        const Stats& s = calc.getStats();
        EXPECT_EQ(s.csdAboveHalfMs, c.above);
        EXPECT_EQ(s.csdAtMostHalfMs, c.atMost);
        EXPECT_EQ(s.csdUnknownMs, c.unknown);
        NOLVO::Audio::NoiseCancellation::ResultWithStats<short> result{};
        NOLVO::Audio::NoiseCancellation::NvStats::fillResultHandlerStatsByNvStats<short>(result, s);
        EXPECT_EQ(result.perFrameStats.voiceState, c.voiceState) << "voiceProb " << c.voiceProb;
        EXPECT_EQ(result.sessionStats.csdUnknownMs, static_cast<int32_t>(c.unknown));
    }
}

TEST(NvStatsCalculator, SessionCountersOnlyWhenAsked) {
    NvStatsCalculator calc(10);
    // These frames complete a block, yet the visible counters stay at zero; the scores are
    // refreshed regardless of the flag.
    for (int i = 0; i < 20; ++i) {
        frame(calc, energyForScore(60.0), energyForScore(30.0), 0.9, false);
    }
    EXPECT_EQ(calc.getStats().talkTimeMs, 0u);
    EXPECT_EQ(calc.getStats().csdAboveHalfMs, 0u);
    EXPECT_GT(calc.getStats().voiceEnergy, 59.0);
    // One session frame publishes what the earlier frames accumulated: CSD time covers all 21
    // frames (210 ms), but talk and noise time cover only the completed block (200 ms), as this
    // frame merely opens the next one.
    frame(calc, energyForScore(60.0), energyForScore(30.0), 0.9, true);
    EXPECT_EQ(calc.getStats().talkTimeMs, 200u);
    EXPECT_EQ(calc.getStats().csdAboveHalfMs, 210u);
    EXPECT_EQ(calc.getStats().noiseIntensityMs.at(NoiseIntensity::Class2), 200u);
}

TEST(NvStatsCalculator, SumsAddHopsAndSurviveACallWithoutHops) {
    NvStatsCalculator calc(30);
    calc.resetEnergies();
    calc.resetSumEnergies();
    // Each hop overwrites the energy and adds it to the sum, so two hops of 5e-5 are scored as
    // 1e-4.
    for (int hop = 0; hop < 2; ++hop) {
        calc.getStats().voiceEnergy = 5e-5;
        calc.updateSumStats();
    }
    calc.updateStats(false);
    const double twoHops = calc.getStats().voiceEnergy;
    EXPECT_NEAR(twoHops, NOLVO::FpCommon::energyTransformToStat(1e-4, 15, 0.5), 1e-9);
    // A call without hops resets the energies but not the sums.
    calc.resetEnergies();
    // The score is computed again from the kept sums, so it matches the previous one although the
    // energies were just cleared.
    calc.updateStats(false);
    EXPECT_EQ(calc.getStats().voiceEnergy, twoHops);
}

TEST(NvStatsResult, ScoresTruncateAndNonFiniteBecomesZero) {
    Stats s;
    s.voiceEnergy = 44.99;
    // NaN has no defined conversion to an integer, so the expected 0 relies on it being replaced
    // before the cast.
    s.noiseEnergy = std::nan("");
    s.voiceProb = -1.0;
    NOLVO::Audio::NoiseCancellation::ResultWithStats<float> result{};
    NOLVO::Audio::NoiseCancellation::NvStats::fillResultHandlerStatsByNvStats<float>(result, s);
    EXPECT_EQ(result.perFrameStats.voiceEnergy, 44);
    EXPECT_EQ(result.perFrameStats.noiseEnergy, 0);
    EXPECT_EQ(result.perFrameStats.voiceState, 0);
}

}  // namespace
