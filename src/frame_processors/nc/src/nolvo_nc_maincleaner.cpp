// Main cleaner: construction, the stream loop, the rings, the voice-activity
// gate and the per-frame statistics. One hop is in main_cleaner_hop.cpp.
#include "nolvo/nc/main_cleaner.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "nc_config_validator.h"
#include "nc_network_checks.h"
#include "nolvo/blas/nolvo_blas.h"
#include "nolvo/common/assert.h"
#include "nolvo/common/rhu_exception.h"
#include "nolvo/containers/cyclic_block_data.h"
#include "nolvo/dsp/en_threshold.h"
#include "nolvo/dsp/mean_energy.h"
#include "nolvo/dsp/nolvo_dsp_fft.h"
#include "nolvo/dsp/resampler.h"
#include "nolvo/dsp/nolvo_dsp_window_functions.h"
#include "nolvo/infer/inference_engine.h"
#include "nolvo/nc/nc_geometry.h"
#include "nolvo/nc/side_classifier.h"

namespace NOLVO::Audio::NoiseCancellation {

namespace {

// Energy tracker of the optional mask cut: short window of 10 hops, long
// window of four seconds of working frames.
constexpr size_t kEnergyShortLength = 10;
constexpr double kEnergyLongSpanMs = 4000.0;
constexpr size_t kMeanEnergyListLength = 10;
// Side classifiers' analysis windows.
constexpr int32_t kHanningWindowId = 0;
constexpr int32_t kVorbisWindowId = 3;
// The voice-activity gate lets a hop through from this probability up.
constexpr float kVadThreshold = 0.5f;
// Exactly 2^-15: a float sample times it is the very double that dividing
// by 32768 gives, without a division per sample.
constexpr double kSampleScaleInverse = 1.0 / 32768.0;

RingtoneDetection::RingtoneConfiguration makeSideConfig(const SideModelConfiguration& side, int32_t windowId) {
    RingtoneDetection::RingtoneConfiguration result;
    result.skipFrame = SkipFrameConfig{0.0f, false};
    result.energyThresholdCut = side.energyThresholdCut;
    result.rescaleRange = side.rescaleRange;
    result.normalizationParams.weight_MU = side.normalizationParams.weight_MU;
    result.normalizationParams.weight_SD = side.normalizationParams.weight_SD;
    result.workingSampleRate = side.workingSampleRate;
    result.workingFrameDuration = side.workingFrameDuration;
    result.step = side.step;
    result.compressRate = side.compressRate;
    result.lpsEps = side.lpsEps;
    result.frameCount = side.frameCount;
    result.windowFuncName = windowId;
    return result;
}

RingtoneDetection::Params makeSideParams(const SideModelConfiguration& side) {
    RingtoneDetection::Params result;
    result.workingSampleRate = static_cast<uint64_t>(side.workingSampleRate);
    result.workingWindowSamples = sideWindowSamples(side);
    result.workingFrameDuration = static_cast<uint64_t>(side.workingFrameDuration);
    return result;
}

}  // namespace

MainCleaner::MainCleaner(const Params& params, const NCConfiguration& config, const NetworkConfigPtr& ncConfig,
                         const NetworkConfigPtr& vadConfig, const NetworkConfigPtr& csdConfig)
    : config_(config), params_(params), windowSize_(params.workingWindowSamples) {
    // Nothing is allocated before the geometry has been checked.
    validateCleanerConfiguration(params_, config_);
    step_ = static_cast<uint64_t>(config_.step);
    featureCount_ = Geometry::featureCount(config_.rescaleRange.filterRangeEnd - config_.rescaleRange.filterRangeStart,
                                           config_.compressRate);

    inputBuffer_ = std::make_unique<NOLVO::Containers::CyclicBlockData>(10 * step_ + 1);
    outputBuffer_ = std::make_unique<NOLVO::Containers::CyclicBlockData>(10 * step_ + 1);
    frameConfig_ = PerFrameConfiguration{};
    frameConfig_.noiseSuppressionLevel = 100.0f;
    frameSamples_ = params_.workingFrameSamples;

    window_.assign(windowSize_, 0.0f);
    NOLVO::DSP::WindowFunctions().generateVorbisWindowVector(window_);
    const auto longLength = static_cast<size_t>(kEnergyLongSpanMs / static_cast<double>(params_.workingFrameDuration));
    energyThreshold_ = std::make_unique<NOLVO::DSP::EnThreshold>(kEnergyShortLength, longLength,
                                                                 config_.energyThresholdCut.cutRefEn);
    energyThresholdEnabled_ = config_.energyThresholdCut.enable;
    fft_ = std::make_unique<NOLVO::DSP::Fft>(windowSize_, 1);
    bandStart_ = config_.rescaleRange.filterRangeStart;
    bandEnd_ = config_.rescaleRange.filterRangeEnd;
    const float ampl = config_.rescaleRange.ampl;
    meanEnergy_ = std::make_unique<NOLVO::DSP::MeanEnergy>(
        kMeanEnergyListLength, static_cast<size_t>(config_.workingSampleRate) * 3 / step_, config_.rescaleRange.en,
        ampl * ampl, config_.pnc.freezeHighEnThr, config_.pnc.freezeLowEnThr);
    coefficientNumber_ = config_.rescaleRange.coefficientNumber;
    smoothCoef_ = config_.smoothCoef;
    std::vector<float> zeroGain(1, 0.0f);
    shapeGains(zeroGain);
    outsideGain_ = zeroGain[0];
    outsideNoiseGain_ = std::pow(0.0f, config_.csdConfig.rmPower);
    spectrum_.assign(windowSize_ / 2 + 1, std::complex<float>(0.0f, 0.0f));
    const uint64_t bandSize = bandEnd_ - bandStart_;
    featureHistory_ = std::make_unique<NOLVO::Containers::CyclicBlockData>(
        5 * bandSize * (static_cast<uint64_t>(config_.frameCount) + 1) + 1);
    blas_ = NOLVO::BLAS::NolvoBlas::create();
    if (config_.csdEnabled) {
        csdWindow_.assign(2 * static_cast<uint64_t>(config_.csdConfig.step), 0.0f);
        NOLVO::DSP::WindowFunctions().generateVorbisWindowVector(csdWindow_);
    }

    network_ = NOLVO::INFER::InferenceEngine::getInstance().loadNetwork(ncConfig);
    checkNetwork(ncConfig);
    if (config_.vadEnabled) {
        initVad(config_, vadConfig);
    }
    if (config_.csdEnabled) {
        initCsd(config_, csdConfig);
    }

    // The input ring's leading hop of zeros makes hop k cover input samples
    // [(k - 1) x step, (k + 1) x step); the output ring's delay zeros are the
    // latency; the feature zeros are discarded by the first normalisation.
    inputBuffer_->appendZeros(step_);
    outputBuffer_->appendZeros(params_.delay);
    featureHistory_->appendZeros(featureCount_ * static_cast<uint64_t>(config_.frameCount));

    statsCalculator_ = std::make_unique<NvStats::NvStatsCalculator>(params_.inputFrameDuration);

    // The hop scratch trades storage with the kept mask (swapped out of the
    // scratch) and the voice signal (swapped in for synthesis), and holds a
    // whole window: all three get room for one, or they would reallocate hop
    // after hop.
    hopScratch_.reserve(windowSize_);
    previousMask_.reserve(windowSize_);
    voiceSignal_.reserve(windowSize_);
    noiseMask_.reserve(windowSize_ / 2 + 1);
    maskedSpectrum_.reserve(windowSize_ / 2 + 1);
    timeScratch_.reserve(windowSize_);
    if (config_.csdEnabled) {
        csdResampled_.reserve(csdWindow_.size());
    }
}

MainCleaner::~MainCleaner() = default;

void MainCleaner::checkNetwork(const NetworkConfigPtr& ncConfig) {
    const uint64_t inputValues = featureCount_ * static_cast<uint64_t>(config_.frameCount);
    std::string problem = NetworkChecks::checkNoiseNetwork(*network_, inputValues, featureCount_);
    if (problem.empty() && network_->getOutputs()[0].isDynamic()) {
        // The output's size shows only after a run: try a second instance.
        const auto trial = NOLVO::INFER::InferenceEngine::getInstance().loadNetwork(ncConfig);
        problem = NetworkChecks::trialRun(*trial, inputValues, featureCount_);
    }
    if (!problem.empty()) {
        throw NOLVO::COMMON::RhuInvalidConfigurationException("MainCleaner: invalid noise network: " + problem);
    }
    inputShape_ = {1, static_cast<int64_t>(inputValues)};
}

void MainCleaner::initVad(const NCConfiguration& config, const NetworkConfigPtr& vadConfig) {
    const SideModelConfiguration& side = config.vadConfig;
    vadBuffer_ = std::make_unique<NOLVO::Containers::CyclicBlockData>(10 * static_cast<uint64_t>(side.step) + 1);
    vadResampler_ = std::make_unique<NOLVO::DSP::Resampler>(
        static_cast<size_t>(config.workingSampleRate), static_cast<size_t>(side.workingSampleRate),
        NOLVO::DSP::Resampler::MONO, NOLVO::DSP::ResamplerInterface::MEDIUM);
    vadCleaner_ = std::make_unique<RingtoneDetection::MainCleaner>(
        makeSideParams(side), makeSideConfig(side, kHanningWindowId), vadConfig);
    vadBuffer_->appendZeros(static_cast<uint64_t>(side.step));
    // One frame at the gate's rate, and the one sample a fractional ratio
    // sometimes hands out on top.
    vadResampled_.reserve(frameSamples_ * static_cast<uint64_t>(side.workingSampleRate) /
                              static_cast<uint64_t>(config.workingSampleRate) + 1);
}

void MainCleaner::initCsd(const NCConfiguration& config, const NetworkConfigPtr& csdConfig) {
    const SideModelConfiguration& side = config.csdConfig;
    csdResampler_ = std::make_unique<NOLVO::DSP::Resampler>(
        static_cast<size_t>(config.workingSampleRate), static_cast<size_t>(side.workingSampleRate),
        NOLVO::DSP::Resampler::MONO, NOLVO::DSP::ResamplerInterface::MEDIUM);
    csdCleaner_ = std::make_unique<RingtoneDetection::MainCleaner>(
        makeSideParams(side), makeSideConfig(side, kVorbisWindowId), csdConfig);
    csdOverlap_.reserve(csdWindow_.size());
}

bool MainCleaner::needToSkip(const std::vector<float>& frame) const {
    if (!config_.skipFrame.skip || frame.empty()) {
        return false;
    }
    const auto [smallest, largest] = std::minmax_element(frame.begin(), frame.end());
    const float peak = std::max(std::fabs(*largest), std::fabs(*smallest));
    return peak > config_.skipFrame.threshold;
}

std::optional<std::vector<float>> MainCleaner::cleanNoise(std::vector<float>& frame) {
    cleanNoise(frame, frame);
    return frame;
}

void MainCleaner::checkFrame(const std::vector<float>& frame) const {
    if (frameConfig_.backgroundSpeakerFixEnabled) {
        throw NOLVO::COMMON::RhuInvalidPerFrameConfiguration(
            "MainCleaner::cleanNoise: the background-speaker fix is not available in this build");
    }
    if (frame.size() != frameSamples_) {
        throw NOLVO::COMMON::RhuInvalidInputFrameException(
            "MainCleaner::cleanNoise: frame of " + std::to_string(frame.size()) + " samples where " +
            std::to_string(frameSamples_) + " are expected");
    }
}

void MainCleaner::cleanNoise(const std::vector<float>& frame, std::vector<float>& out) {
    checkFrame(frame);
    const bool statsOn = !frameConfig_.statsDisabled;

    // 1. The loud-frame skip holds for every hop of this call.
    skipCurrent_ = needToSkip(frame);
    // 2-3. Queue the frame for the cleaner and, resampled, for the gate.
    inputBuffer_->append(frame.data(), frame.size());
    if (vadCleaner_) {
        appendVad(frame);
    }
    // 4. Per-frame energies start from zero; the sums only when a hop runs,
    // so a call without hops repeats the last scores.
    if (statsOn) {
        statsCalculator_->resetEnergies();
        if (inputBuffer_->unreadSize() >= 2 * step_) {
            statsCalculator_->resetSumEnergies();
        }
    }
    // 5. Every whole window: clean (or gate) it, count it, overlap-add it.
    // The frame has been queued; hops work in the cleaner's own scratch.
    uint64_t hops = 0;
    while (inputBuffer_->unreadSize() >= 2 * step_) {
        hopScratch_.clear();
        if (vadAllowsHop()) {
            mainCleaner(inputBuffer_->unreadData(), hopScratch_);
        } else {
            gateHop(hopScratch_);
        }
        if (statsOn) {
            statsCalculator_->updateSumStats();
            ++hops;
        }
        inputBuffer_->consume(step_);
        overlapAdd(hopScratch_);
    }
    // 6. Hand out one frame from the output ring.
    const float* ready = outputBuffer_->unreadData();
    out.assign(ready, ready + frameSamples_);
    outputBuffer_->consume(frameSamples_);
    // 7. Per-frame scores and session counters.
    if (statsOn) {
        finishFrameStats(hops);
    }
}

void MainCleaner::appendVad(const std::vector<float>& frame) {
    vadResampler_->resample(frame, vadResampled_);
    NOLVO_ASSERT(vadBuffer_->unreadSize() + vadResampled_.size() <= vadBuffer_->capacity(),
                 "Invalid vad buffer size.");
    vadBuffer_->append(vadResampled_.data(), vadResampled_.size());
}

bool MainCleaner::vadAllowsHop() {
    if (!vadCleaner_) {
        return true;
    }
    // The validated geometry keeps the gate's ring one window ahead of every
    // hop; the check guards the read all the same.
    NOLVO_ASSERT(vadBuffer_->unreadSize() >= vadCleaner_->windowSize(), "Invalid vad buffer size.");
    const std::optional<float> probability = vadCleaner_->mainCleaner(vadBuffer_->unreadData(), sideScratch_);
    vadBuffer_->consume(static_cast<uint64_t>(config_.vadConfig.step));
    return probability.has_value() && *probability >= kVadThreshold;
}

void MainCleaner::gateHop(std::vector<float>& out) {
    // A gated hop outputs silence; its noise energy is that of its raw input.
    const float* src = inputBuffer_->unreadData();
    double sum = 0.0;
    for (uint64_t i = 0; i < windowSize_; ++i) {
        const double x = src[i] * kSampleScaleInverse;
        sum += x * x;
    }
    NvStats::Stats& stats = statsCalculator_->getStats();
    stats.noiseEnergy = sum / static_cast<double>(windowSize_);
    stats.voiceEnergy = 0.0;
    out.assign(windowSize_, 0.0f);
    reportHop(HopTap::HopKind::Gated, {});
}

void MainCleaner::overlapAdd(const std::vector<float>& hopOutput) {
    outputBuffer_->appendZeros(step_);
    float* tail = outputBuffer_->tailData(windowSize_);
    for (uint64_t i = 0; i < windowSize_; ++i) {
        tail[i] += hopOutput[i];
    }
}

void MainCleaner::finishFrameStats(uint64_t hops) {
    NvStats::Stats& sums = statsCalculator_->getSumStats();
    NvStats::Stats& current = statsCalculator_->getStats();
    if (config_.csdEnabled) {
        if (hops > 1) {
            sums.voiceProb /= static_cast<double>(hops);
        }
        current.voiceProb = sums.voiceProb;
    } else {
        current.voiceProb = -1.0;
    }
    statsCalculator_->updateStats(frameConfig_.sessionStatsEnabled != 0);
}

void MainCleaner::reportHop(HopTap::HopKind kind, const std::vector<float>& bandMask) {
    if (tap_ != nullptr) {
        static const std::vector<float> kNone;
        tap_->onHop(hopIndex_, kind, kind == HopTap::HopKind::Evaluated || kind == HopTap::HopKind::Skipped
                                         ? tapInput_
                                         : kNone,
                    bandMask);
    }
    ++hopIndex_;
}

}  // namespace NOLVO::Audio::NoiseCancellation
