/*
 * Turns frame energies into scores and gathers them, block by block, into noise class and talk
 * durations. updateSumStats adds the energies in stats_ to sumStats_; updateStats converts those
 * sums and writes the scores back over the energies in stats_. So stats_ has to be filled anew
 * before the next updateSumStats, or scores would be added to energies. The block sums and
 * duration counters outlive both reset methods.
 */
#include "nolvo/nc/nv_stats_calculator.h"

#include "nolvo/fp_common/nolvo_fp_common.h"

namespace NOLVO::Audio::NoiseCancellation::NvStats {

namespace {

using NoiseVoiceStats::NoiseIntensity;

// Score mapping: 15 points per decade of energy, 100 from an energy of 0.5.
constexpr int32_t kScoreRange = 15;
constexpr float kScoreReference = 0.5f;

// Truncation toward zero of a block average; a non-finite average (only a
// broken network can produce one) counts as 0 instead of being undefined.
uint64_t truncateScore(double average) {
    // NaN fails the first comparison and infinity the second, and the upper bound lies below the
    // uint64_t maximum, so the cast is defined for whatever passes. 41.9 becomes 41; a negative
    // average becomes 0.
    return average >= 0.0 && average < 1.0e18 ? static_cast<uint64_t>(average) : 0;
}

NoiseIntensityMap zeroClasses() {
    return {{NoiseIntensity::Class0, 0}, {NoiseIntensity::Class1, 0}, {NoiseIntensity::Class2, 0},
            {NoiseIntensity::Class3, 0}};
}

}  // namespace

NvStatsCalculator::NvStatsCalculator(uint64_t frameDurationMs)
    : noiseIntensityMs_(zeroClasses()), frameDurationMs_(frameDurationMs) {
    stats_.noiseIntensityMs = zeroClasses();
    sumStats_.noiseIntensityMs = zeroClasses();
}

void NvStatsCalculator::resetEnergies() {
    stats_.voiceEnergy = 0.0;
    stats_.noiseEnergy = 0.0;
    stats_.voiceProb = 0.0;
}

void NvStatsCalculator::resetSumEnergies() {
    sumStats_.voiceEnergy = 0.0;
    sumStats_.noiseEnergy = 0.0;
    sumStats_.voiceProb = 0.0;
}

void NvStatsCalculator::updateSumStats() {
    sumStats_.voiceEnergy += stats_.voiceEnergy;
    sumStats_.noiseEnergy += stats_.noiseEnergy;
    sumStats_.voiceProb += stats_.voiceProb;
}

// The scores must be in stats_ before the two calculate calls, which read them there. Counting
// goes on while sessionStatsEnabled is false; the flag only decides whether totals are copied out,
// so a later copy includes that time.
void NvStatsCalculator::updateStats(bool sessionStatsEnabled) {
    stats_.voiceEnergy = NOLVO::FpCommon::energyTransformToStat(sumStats_.voiceEnergy, kScoreRange, kScoreReference);
    stats_.noiseEnergy = NOLVO::FpCommon::energyTransformToStat(sumStats_.noiseEnergy, kScoreRange, kScoreReference);
    calculateNoiseStats(stats_);
    calculateVoiceStats(stats_);
    if (sessionStatsEnabled) {
        stats_.talkTimeMs = talkTimeMs_;
        stats_.noiseIntensityMs = noiseIntensityMs_;
        stats_.csdAboveHalfMs = csdAboveHalfMs_;
        stats_.csdAtMostHalfMs = csdAtMostHalfMs_;
        stats_.csdUnknownMs = csdUnknownMs_;
    }
}

void NvStatsCalculator::calculateNoiseStats(const Stats& current) {
    ++noiseFrameCount_;
    noiseScoreSum_ += current.noiseEnergy;

    const auto frameMs = static_cast<uint32_t>(frameDurationMs_);
    // A negative voiceProb counts as unknown, and exactly 0.5 as at most half.
    if (current.voiceProb < 0.0) {
        csdUnknownMs_ += frameMs;
    } else if (current.voiceProb > 0.5) {
        csdAboveHalfMs_ += frameMs;
    } else {
        csdAtMostHalfMs_ += frameMs;
    }

    // Only a full block adds time: 20 frames of 10 ms would add 200 ms at once, and a partial
    // block adds nothing yet.
    if (noiseFrameCount_ % blockFrames_ != 0) {
        return;
    }
    const double average = noiseScoreSum_ / static_cast<double>(blockFrames_);
    noiseScoreSum_ = 0.0;
    const uint64_t score = truncateScore(average);
    NoiseIntensity intensity = NoiseIntensity::Class3;
    // The inclusive limits apply to the truncated score: with a first limit of 40, an average of
    // 40.9 is still Class0.
    if (score <= noiseClass0Limit_) {
        intensity = NoiseIntensity::Class0;
    } else if (score <= noiseClass1Limit_) {
        intensity = NoiseIntensity::Class1;
    } else if (score <= noiseClass2Limit_) {
        intensity = NoiseIntensity::Class2;
    }
    noiseIntensityMs_[intensity] += static_cast<uint32_t>(blockFrames_) * frameMs;
}

void NvStatsCalculator::calculateVoiceStats(const Stats& current) {
    ++voiceFrameCount_;
    voiceScoreSum_ += current.voiceEnergy;
    if (voiceFrameCount_ % blockFrames_ != 0) {
        return;
    }
    const double average = voiceScoreSum_ / static_cast<double>(blockFrames_);
    voiceScoreSum_ = 0.0;
    const uint64_t score = truncateScore(average);
    const uint32_t blockMs = static_cast<uint32_t>(blockFrames_) * static_cast<uint32_t>(frameDurationMs_);
    // With maxHangoverBlocks_ at 2, one talk block and three quiet ones count as three blocks: the
    // third quiet block finds the hangover used up.
    if (score >= talkThreshold_) {
        talkTimeMs_ += blockMs;
        hangoverBlocks_ = 0;
    } else if (hangoverBlocks_ < maxHangoverBlocks_) {
        // Quiet blocks right after talk still count as talk; before the first
        // talk block they only use up the hangover.
        ++hangoverBlocks_;
        if (talkTimeMs_ != 0) {
            talkTimeMs_ += blockMs;
        }
    }
}

}  // namespace NOLVO::Audio::NoiseCancellation::NvStats
