// The side classifier: a streaming single-output neural classifier over
// working-rate audio. It cuts the audio into windows of 2 x step samples that
// advance by step, turns each window into normalised log band energies (the
// same front end as the noise-cancellation cleaner), runs its network once
// per window and returns the first value of the first output. It changes no
// audio. The noise-cancellation main cleaner uses it for its voice-activity
// gate and its CSD classifier (calling mainCleaner on windows it assembles);
// the ringtone detector drives it with cleanNoise.
//
// The constructor validates every configuration value that sizes or indexes
// a buffer and the network's tensors, so the per-window path can trust them.
//
// Ownership: the classifier owns its rings, window, transform and network.
// Threading: one thread at a time (its owner's processing thread). Real-time:
// the rings are allocated once; a window reuses the caller's scratch vector.
#pragma once

#include <complex>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "nolvo/nc/nc_configuration.h"

namespace NOLVO::BLAS {
class NolvoBlas;
}
namespace NOLVO::Containers {
class CyclicBlockData;
}
namespace NOLVO::DSP {
class Fft;
class MeanEnergy;
}  // namespace NOLVO::DSP
namespace NOLVO::INFER {
class IExecutableNetwork;
struct ExecutableNetworkConfiguration;
}  // namespace NOLVO::INFER

namespace NOLVO::Audio::RingtoneDetection {

// Frame geometry; the classifier reads only workingSampleRate and
// workingWindowSamples.
struct Params {
    uint64_t inputSampleRate = 0;
    uint64_t inputFrameSamples = 0;
    uint64_t inputFrameDuration = 0;
    uint64_t workingSampleRate = 0;
    uint64_t workingWindowSamples = 0;
    uint64_t workingFrameDuration = 0;
    uint64_t workingFrameSamples = 0;
    uint64_t delay = 0;
};

struct NormalizationParams {
    std::vector<float> weight_MU;
    std::vector<float> weight_SD;
};

struct RingtoneConfiguration {
    NOLVO::Audio::NoiseCancellation::SkipFrameConfig skipFrame;
    // Part of the document format; no effect on the classifier's results.
    NOLVO::Audio::NoiseCancellation::EnergyThresholdCutConfig energyThresholdCut;
    NOLVO::Audio::NoiseCancellation::RescaleRange rescaleRange;
    NormalizationParams normalizationParams;
    int32_t workingSampleRate = 0;
    int32_t workingFrameDuration = 0;
    int32_t step = 0;
    int32_t compressRate = 0;
    float lpsEps = 0.0f;
    int32_t frameCount = 0;
    // 3: Vorbis window; any other value: Hanning window.
    int32_t windowFuncName = 0;
};

class MainCleaner {
public:
    using NetworkConfigPtr = std::shared_ptr<NOLVO::INFER::ExecutableNetworkConfiguration>;

    // Validates the geometry (throws RhuInvalidConfigurationException) and
    // loads the network (engine errors pass through).
    MainCleaner(const Params& params, const RingtoneConfiguration& config, const NetworkConfigPtr& networkConfig);
    ~MainCleaner();

    MainCleaner(const MainCleaner&) = delete;
    MainCleaner& operator=(const MainCleaner&) = delete;

    bool needToSkip(const std::vector<float>& frame) const;
    void rescaleCoef(const float* window, const std::vector<std::complex<float>>& spectrum, std::vector<float>& out);
    void normalize(std::vector<float>& features);
    bool preProcess(const float* window, std::vector<float>& out);
    std::optional<float> infer(std::vector<float>& features);
    // One window of windowSize() samples at window; scratch receives the
    // network input.
    std::optional<float> mainCleaner(const float* window, std::vector<float>& scratch);
    // Appends a frame and classifies every completed window; returns the last
    // window's result (0.0 before the first window).
    std::optional<float> cleanNoise(std::vector<float>& frame);
    // As cleanNoise, returning every completed window's result.
    std::vector<float> cleanNoiseVad(std::vector<float>& frame);

    uint64_t windowSize() const { return windowSize_; }
    uint64_t step() const { return step_; }
    // Features per window, and the network input (frameCount windows).
    uint64_t featureCount() const { return featureCount_; }

private:
    void validateGeometry() const;
    void loadAndCheckNetwork(const NetworkConfigPtr& networkConfig);
    void appendFrame(const std::vector<float>& frame);

    std::shared_ptr<NOLVO::BLAS::NolvoBlas> blas_;
    RingtoneConfiguration config_;
    uint64_t windowSize_ = 0;
    uint64_t step_ = 0;
    uint64_t featureCount_ = 0;
    bool skip_ = false;
    std::unique_ptr<NOLVO::Containers::CyclicBlockData> inputBuffer_;
    std::vector<float> window_;
    std::unique_ptr<NOLVO::DSP::Fft> fft_;
    std::vector<std::complex<float>> spectrum_;
    std::unique_ptr<NOLVO::DSP::MeanEnergy> meanEnergy_;
    std::unique_ptr<NOLVO::Containers::CyclicBlockData> featureHistory_;
    std::optional<float> lastResult_;
    std::shared_ptr<NOLVO::INFER::IExecutableNetwork> network_;
    std::vector<int64_t> inputShape_;
};

}  // namespace NOLVO::Audio::RingtoneDetection
