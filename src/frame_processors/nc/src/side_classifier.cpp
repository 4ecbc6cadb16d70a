/*
 * Turns a stream of samples into one network value per window, moving on by step_ samples so that
 * neighbouring windows overlap. Samples wait in inputBuffer_ until 2 * step_ are unread; the
 * window then becomes log band features, joins featureHistory_, is normalized and goes to the
 * network. The ring, the feature history and the energy history carry over between calls, so an
 * instance serves one stream, fed in time order. Both public entry points share this state.
 */
#include "nolvo/nc/side_classifier.h"

#include <cmath>
#include <string>

#include "nc_network_checks.h"
#include "nolvo/blas/nolvo_blas.h"
#include "nolvo/common/rhu_exception.h"
#include "nolvo/containers/cyclic_block_data.h"
#include "nolvo/dsp/en_threshold.h"
#include "nolvo/dsp/mean_energy.h"
#include "nolvo/dsp/nolvo_dsp_fft.h"
#include "nolvo/dsp/nolvo_dsp_window_functions.h"
#include "nolvo/fp_common/nolvo_fp_common.h"
#include "nolvo/infer/inference_engine.h"
#include "nolvo/nc/nc_geometry.h"

namespace NOLVO::Audio::RingtoneDetection {

namespace {

using NOLVO::COMMON::RhuInvalidConfigurationException;

constexpr int32_t kVorbisWindowId = 3;
// Energy list length of the rescale history (not used by its operations).
constexpr size_t kMeanEnergyListLength = 10;
// A rescale mean at or below this counts as silence: the scale stays 1.
constexpr double kMinRescaleMean = 1e-6;

[[noreturn]] void refuse(const std::string& what) {
    throw RhuInvalidConfigurationException("RingtoneDetection::MainCleaner: " + what);
}

}  // namespace

// Either yields an object whose network has passed its checks or throws; nothing is left half
// built for a caller to use.
MainCleaner::MainCleaner(const Params& params, const RingtoneConfiguration& config,
                         const NetworkConfigPtr& networkConfig)
    : blas_(NOLVO::BLAS::NolvoBlas::create()),
      config_(config),
      windowSize_(params.workingWindowSamples),
      step_(config.step > 0 ? static_cast<uint64_t>(config.step) : 0) {
    if (params.workingSampleRate == 0) {
        refuse("working sample rate must be positive");
    }
    // Has to precede the divisions by step_, which is 0 for a configured step that is not
    // positive, and the unsigned subtraction below, which would wrap if the filter range ended
    // before its start.
    validateGeometry();
    // The quotient is the number of steps in three seconds: at 16000 Hz with a step of 240 it is
    // 48000 / 240 = 200. Integer division gives 0 once a step exceeds three seconds, and the
    // history would have no length.
    if (params.workingSampleRate * 3 / step_ == 0) {
        refuse("the step is longer than the three-second rescale history");
    }
    const uint64_t bandSize = config_.rescaleRange.filterRangeEnd - config_.rescaleRange.filterRangeStart;
    featureCount_ = NOLVO::Audio::NoiseCancellation::Geometry::featureCount(bandSize, config_.compressRate);

    // After a call that runs to its end at most 2 * step_ - 1 samples stay unread, so a frame of
    // up to eight steps still fits.
    inputBuffer_ = std::make_unique<NOLVO::Containers::CyclicBlockData>(10 * step_ + 1);
    window_.assign(windowSize_, 0.0f);
    NOLVO::DSP::WindowFunctions windows;
    // Any other id selects the Hanning window; an unknown id is not refused.
    if (config_.windowFuncName == kVorbisWindowId) {
        windows.generateVorbisWindowVector(window_);
    } else {
        windows.generateHanningWindowVector(window_);
    }
    fft_ = std::make_unique<NOLVO::DSP::Fft>(windowSize_, 1);
    const float ampl = config_.rescaleRange.ampl;
    meanEnergy_ = std::make_unique<NOLVO::DSP::MeanEnergy>(kMeanEnergyListLength,
                                                           params.workingSampleRate * 3 / step_,
                                                           config_.rescaleRange.en, ampl * ampl, 0.0f, 0.0f);
    // A real transform of windowSize_ samples has windowSize_ / 2 + 1 distinct bins, for example
    // 241 for 480.
    spectrum_.assign(windowSize_ / 2 + 1, std::complex<float>(0.0f, 0.0f));
    const uint64_t historyValues = featureCount_ * static_cast<uint64_t>(config_.frameCount);
    featureHistory_ = std::make_unique<NOLVO::Containers::CyclicBlockData>(5 * (historyValues + featureCount_) + 1);
    lastResult_ = 0.0f;

    // The first window holds step zeros, then the first step input samples;
    // zero features stand for the windows before the first one.
    inputBuffer_->appendZeros(step_);
    featureHistory_->appendZeros(historyValues);

    inputShape_ = {1, static_cast<int64_t>(historyValues)};
    loadAndCheckNetwork(networkConfig);
}

MainCleaner::~MainCleaner() = default;

void MainCleaner::validateGeometry() const {
    using NOLVO::Audio::NoiseCancellation::Geometry::checkFrontEnd;
    const std::string problem =
        checkFrontEnd(windowSize_, config_.step, config_.compressRate, config_.frameCount, config_.rescaleRange,
                      config_.normalizationParams.weight_MU.size(), config_.normalizationParams.weight_SD.size(),
                      /*checkCoefficientNumber=*/false);
    if (!problem.empty()) {
        refuse(problem);
    }
}

// The cheaper shape check comes first, and the trial runs only when it finds no problem. Either
// message ends in the same exception.
void MainCleaner::loadAndCheckNetwork(const NetworkConfigPtr& networkConfig) {
    network_ = NOLVO::INFER::InferenceEngine::getInstance().loadNetwork(networkConfig);
    // The classifier reshapes its input on every window; a network that
    // cannot take the shape is refused now rather than on every window.
    namespace Checks = NOLVO::Audio::NoiseCancellation::NetworkChecks;
    std::string problem = Checks::checkClassifierNetwork(*network_, inputShape_);
    if (problem.empty()) {
        // A separate instance shows whether the network takes this many
        // features and gives a result, without advancing this one's state.
        const auto trial = NOLVO::INFER::InferenceEngine::getInstance().loadNetwork(networkConfig);
        problem = Checks::trialRun(*trial, static_cast<size_t>(inputShape_[1]), 0);
    }
    if (!problem.empty()) {
        refuse(problem);
    }
}

// Compares the largest absolute sample with the threshold: for samples 800 and -1200 the peak is
// 1200. A peak equal to the threshold does not skip. The answer applies to the windows completed
// by the same call, even where they contain older samples.
bool MainCleaner::needToSkip(const std::vector<float>& frame) const {
    if (!config_.skipFrame.skip || frame.empty()) {
        return false;
    }
    float largest = frame[0];
    float smallest = frame[0];
    for (const float sample : frame) {
        largest = std::max(largest, sample);
        smallest = std::min(smallest, sample);
    }
    const float peak = std::max(std::fabs(largest), std::fabs(smallest));
    return peak > config_.skipFrame.threshold;
}

void MainCleaner::rescaleCoef(const float* window, const std::vector<std::complex<float>>& spectrum,
                              std::vector<float>& out) {
    float scale = 1.0f;
    if (config_.rescaleRange.rescale) {
        // Fed the raw window, not the windowed one.
        const float mean = meanEnergy_->setCurrentData(window, windowSize_);
        // Scales the window so that its root mean energy becomes ampl: with ampl 0.1 and a mean of
        // 0.04 the scale is 0.1 / 0.2 = 0.5. The limit also keeps a zero mean out of the division.
        if (mean > kMinRescaleMean) {
            scale = config_.rescaleRange.ampl / std::sqrt(mean);
        }
    }
    NOLVO::FpCommon::calcRescaleAbsAndFiltr(spectrum, out, scale, config_.rescaleRange.filterRangeStart,
                                            config_.rescaleRange.filterRangeEnd);
}

void MainCleaner::normalize(std::vector<float>& features) {
    // Dropping one window's features before adding the new ones keeps the history at frameCount
    // windows, the length it was given with zeros in the constructor.
    featureHistory_->consume(featureCount_);
    featureHistory_->append(features.data(), features.size());
    NOLVO::FpCommon::calcMinusMuDivSd(features, *featureHistory_, config_.normalizationParams.weight_MU,
                                      config_.normalizationParams.weight_SD);
}

// One buffer serves every stage: out holds the windowed samples, then the rescaled magnitudes,
// then the reduced bands and their logs. The order is fixed, since each stage overwrites its
// input. The raw window is left unchanged because rescaleCoef still needs it.
bool MainCleaner::preProcess(const float* window, std::vector<float>& out) {
    out.assign(window, window + windowSize_);
    blas_->vectorMultVector(out, window_, out);
    fft_->computeForward(out, spectrum_);
    rescaleCoef(window, spectrum_, out);
    NOLVO::FpCommon::vectorSizeReducer(out, static_cast<size_t>(config_.compressRate));
    NOLVO::FpCommon::calcLogPlusConst(out, config_.lpsEps);
    normalize(out);
    return true;
}

std::optional<float> MainCleaner::infer(std::vector<float>& features) {
    // A skipped window gives 0 without running the network, but preProcess has already added it to
    // the energy and feature histories, so later windows still see it.
    if (skip_) {
        return 0.0f;
    }
    auto& inputs = network_->getInputs();
    auto& outputs = network_->getOutputs();
    inputShape_[1] = static_cast<int64_t>(features.size());
    network_->reshapeTensor(inputs[0], inputShape_);
    // The copy below writes features.size() floats with no bound of its own, so the room is
    // checked after the reshape and before the copy.
    NOLVO::Audio::NoiseCancellation::NetworkChecks::requireInputRoom(inputs[0], features.size(),
                                                                     "RingtoneDetection::MainCleaner::infer");
    std::copy(features.begin(), features.end(), static_cast<float*>(inputs[0].data));
    network_->evaluate();
    NOLVO::Audio::NoiseCancellation::NetworkChecks::requireOutputValues(outputs[0], 1,
                                                                        "RingtoneDetection::MainCleaner::infer");
    return static_cast<const float*>(outputs[0].data)[0];
}

std::optional<float> MainCleaner::mainCleaner(const float* window, std::vector<float>& scratch) {
    if (!preProcess(window, scratch)) {
        return std::nullopt;
    }
    return infer(scratch);
}

// The size is checked before anything is written, so a refused frame leaves the ring as it was.
void MainCleaner::appendFrame(const std::vector<float>& frame) {
    if (inputBuffer_->unreadSize() + frame.size() > inputBuffer_->capacity()) {
        throw NOLVO::COMMON::RhuInvalidInputFrameException(
            "RingtoneDetection::MainCleaner: frame of " + std::to_string(frame.size()) +
            " samples does not fit the input ring of " + std::to_string(inputBuffer_->capacity()) + " samples");
    }
    inputBuffer_->append(frame.data(), frame.size());
}

// Uses frame as scratch space, so its samples are lost once a window runs; they must be in the
// ring before the loop. With a step of 240 and frames of 160 samples, the first call has 240 + 160
// = 400 unread, too few for a window, and returns the initial 0. The second reaches 560 and runs
// one window, leaving 320. If several windows run, only the last value is returned.
std::optional<float> MainCleaner::cleanNoise(std::vector<float>& frame) {
    skip_ = needToSkip(frame);
    appendFrame(frame);
    while (inputBuffer_->unreadSize() >= 2 * step_) {
        frame.clear();
        const std::optional<float> result = mainCleaner(inputBuffer_->unreadData(), frame);
        lastResult_ = result;
        // Consumed only after inference, because the window pointer refers to unread samples in
        // the ring.
        inputBuffer_->consume(step_);
        if (!result) {
            return std::nullopt;
        }
    }
    return lastResult_;
}

// Returns one value per completed window, oldest first, and an empty vector when the frame
// completes none. It advances the same stream as cleanNoise but leaves lastResult_ alone.
std::vector<float> MainCleaner::cleanNoiseVad(std::vector<float>& frame) {
    skip_ = needToSkip(frame);
    appendFrame(frame);
    std::vector<float> results;
    while (inputBuffer_->unreadSize() >= 2 * step_) {
        frame.clear();
        const std::optional<float> result = mainCleaner(inputBuffer_->unreadData(), frame);
        inputBuffer_->consume(step_);
        if (!result) {
            return {};
        }
        results.push_back(*result);
    }
    return results;
}

}  // namespace NOLVO::Audio::RingtoneDetection
