// Voice and noise statistics of one noise-cancellation session.
//
// The cleaner writes each hop's energies (mean squares on the 16-bit scale
// divided by 32768^2) into the current record, adds them up per frame and
// calls updateStats once per frame; the calculator turns the sums into 0..100
// scores and keeps the session's millisecond counters (talk time with
// hangover, time per noise-intensity class, time per CSD probability bucket).
//
// Ownership: one calculator per cleaner. Threading: the thread that processes
// the session's frames, one frame at a time. Real-time: allocation-free after
// construction (the class map holds its four keys from the start).
#pragma once

#include <cstdint>
#include <map>

namespace NOLVO::Audio::NoiseCancellation::NvStats {

namespace NoiseVoiceStats {
enum class NoiseIntensity : int32_t { Class0 = 0, Class1 = 1, Class2 = 2, Class3 = 3 };
}  // namespace NoiseVoiceStats

using NoiseIntensityMap = std::map<NoiseVoiceStats::NoiseIntensity, uint32_t>;

struct Stats {
    double voiceEnergy = 0.0;
    double noiseEnergy = 0.0;
    // CSD probability of the frame; -1.0 when the CSD model is off.
    double voiceProb = 0.0;
    uint32_t talkTimeMs = 0;
    NoiseIntensityMap noiseIntensityMs;
    uint32_t csdAboveHalfMs = 0;
    uint32_t csdAtMostHalfMs = 0;
    uint32_t csdUnknownMs = 0;
};

class NvStatsCalculator {
public:
    explicit NvStatsCalculator(uint64_t frameDurationMs);

    // Current voice energy, noise energy and voice probability to 0.
    void resetEnergies();
    // The same three fields of the per-frame sums to 0.
    void resetSumEnergies();
    // Adds the current three values to the per-frame sums.
    void updateSumStats();
    // Turns the sums into scores, updates the block statistics and, when
    // sessionStatsEnabled, copies the session counters into the record.
    void updateStats(bool sessionStatsEnabled);

    Stats& getStats() { return stats_; }
    Stats& getSumStats() { return sumStats_; }

private:
    void calculateNoiseStats(const Stats& current);
    void calculateVoiceStats(const Stats& current);

    // Frames per statistics block and the block thresholds on average scores.
    const uint64_t blockFrames_ = 20;
    const uint64_t talkThreshold_ = 36;
    const uint64_t maxHangoverBlocks_ = 4;
    const uint64_t noiseClass0Limit_ = 2;
    const uint64_t noiseClass1Limit_ = 25;
    const uint64_t noiseClass2Limit_ = 50;

    double noiseScoreSum_ = 0.0;
    uint64_t noiseFrameCount_ = 0;
    double voiceScoreSum_ = 0.0;
    uint64_t voiceFrameCount_ = 0;
    uint64_t hangoverBlocks_ = 0;
    uint32_t talkTimeMs_ = 0;
    NoiseIntensityMap noiseIntensityMs_;
    uint32_t csdAboveHalfMs_ = 0;
    uint32_t csdAtMostHalfMs_ = 0;
    uint32_t csdUnknownMs_ = 0;
    Stats stats_;
    Stats sumStats_;
    uint64_t frameDurationMs_;
};

}  // namespace NOLVO::Audio::NoiseCancellation::NvStats
