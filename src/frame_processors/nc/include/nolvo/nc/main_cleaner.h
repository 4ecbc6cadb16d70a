// The streaming core of the noise-cancellation processor.
//
// Each call takes one frame at the model's working rate (floats on the 16-bit
// scale) and returns one frame of the same length, cleaned and delayed by
// params.delay samples. Inside, an input ring is cut into windows of
// L = 2 x step samples advancing by step; each window (one hop) is analysed
// (Vorbis window, FFT, rescaled log band energies normalised over frameCount
// hops), the network turns the features into one gain per band, the mask is
// spread over the bins, shaped, blended with the suppression level and applied,
// and the windowed inverse transform is overlap-added into an output ring.
// Optional side models: a voice-activity gate that can silence a hop, and the
// CSD classifier that scores the part of the signal the mask removes.
// Per-frame voice and noise statistics are kept in statsCalculator().
//
// The constructor validates the configuration and the geometry against every
// invariant the hop relies on and refuses a package that breaks one
// (RhuInvalidConfigurationException), so the per-frame path never indexes
// outside a buffer.
//
// Ownership: the processor owns the cleaner; the cleaner owns its rings,
// transform, trackers, network and side models. Threading: one thread at a
// time; no locks. Real-time: rings, the side models' resampler outputs and
// the per-hop scratch (every vector a hop swaps with another has room for a
// whole window) are sized at construction and the side resamplers size their
// own buffers on their first frame, so a call allocates nothing after that,
// except the copy that the value form of cleanNoise returns; the processor
// uses the form that writes into its own vector.
#pragma once

#include <complex>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "nolvo/framework/per_frame_configuration.h"
#include "nolvo/nc/nc_configuration.h"
#include "nolvo/nc/nc_params.h"
#include "nolvo/nc/nv_stats_calculator.h"

namespace NOLVO::BLAS {
class NolvoBlas;
}
namespace NOLVO::Containers {
class CyclicBlockData;
}
namespace NOLVO::DSP {
class EnThreshold;
class Fft;
class MeanEnergy;
class Resampler;
}  // namespace NOLVO::DSP
namespace NOLVO::INFER {
class IExecutableNetwork;
struct ExecutableNetworkConfiguration;
}  // namespace NOLVO::INFER
namespace NOLVO::Audio::RingtoneDetection {
class MainCleaner;
}

namespace NOLVO::Audio::NoiseCancellation {

// Observer of every hop's network input and band mask, for developer tools
// that compare this front end with a training front end. Called on the
// processing thread inside cleanNoise; must not throw.
class HopTap {
public:
    enum class HopKind {
        Evaluated,  // the network ran on the input
        Frozen,     // quiet hop: no features, all-zero band mask
        Skipped,    // loud frame: features computed, unity band mask
        Gated,      // the voice-activity gate silenced the hop: neither
    };
    virtual ~HopTap() = default;
    // networkInput: F x frameCount normalised features (empty when none);
    // bandMask: F band gains (empty for a gated hop).
    virtual void onHop(uint64_t hopIndex, HopKind kind, const std::vector<float>& networkInput,
                       const std::vector<float>& bandMask) = 0;
};

class MainCleaner {
public:
    using NetworkConfigPtr = std::shared_ptr<NOLVO::INFER::ExecutableNetworkConfiguration>;

    MainCleaner(const Params& params, const NCConfiguration& config, const NetworkConfigPtr& ncConfig,
                const NetworkConfigPtr& vadConfig, const NetworkConfigPtr& csdConfig);
    ~MainCleaner();

    MainCleaner(const MainCleaner&) = delete;
    MainCleaner& operator=(const MainCleaner&) = delete;

    // One frame of workingFrameSamples; the vector is used as scratch. Always
    // returns a value of frameSamples() samples.
    std::optional<std::vector<float>> cleanNoise(std::vector<float>& frame);
    // The same call writing the frameSamples() cleaned samples into out,
    // which may be frame itself and keeps its storage from call to call.
    void cleanNoise(const std::vector<float>& frame, std::vector<float>& out);
    bool needToSkip(const std::vector<float>& frame) const;
    // One hop: L samples at src become L output samples in out.
    bool mainCleaner(const float* src, std::vector<float>& out);

    // The options of the next cleanNoise call; set by the processor per frame.
    void setFrameConfig(const PerFrameConfiguration& config) { frameConfig_ = config; }
    const PerFrameConfiguration& frameConfig() const { return frameConfig_; }
    NvStats::NvStatsCalculator& statsCalculator() { return *statsCalculator_; }
    uint64_t frameSamples() const { return frameSamples_; }
    uint64_t delay() const { return params_.delay; }
    // Features per hop, and the network's input (F x frameCount).
    uint64_t featureCount() const { return featureCount_; }
    void setHopTap(HopTap* tap) { tap_ = tap; }

private:
    // Construction (nolvo_nc_maincleaner.cpp).
    void initVad(const NCConfiguration& config, const NetworkConfigPtr& vadConfig);
    void initCsd(const NCConfiguration& config, const NetworkConfigPtr& csdConfig);
    void checkNetwork(const NetworkConfigPtr& ncConfig);

    // Streaming (nolvo_nc_maincleaner.cpp).
    void checkFrame(const std::vector<float>& frame) const;
    void appendVad(const std::vector<float>& frame);
    bool vadAllowsHop();
    void gateHop(std::vector<float>& out);
    void overlapAdd(const std::vector<float>& hopOutput);
    void finishFrameStats(uint64_t hops);

    // One hop (main_cleaner_hop.cpp).
    bool preProcess(const float* src, std::vector<float>& v);
    void rescaleCoef(const float* src, const std::vector<std::complex<float>>& spectrum, std::vector<float>& v);
    void normalize(std::vector<float>& v);
    bool infer(std::vector<float>& v);
    void runNetwork(std::vector<float>& v);
    bool postProcess(std::vector<float>& v);
    void buildMask(std::vector<float>& v, bool csdOn);
    void shapeGains(std::vector<float>& gains) const;
    void spreadOverBins(std::vector<float>& gains, float outside) const;
    void measureEnergies(const std::vector<float>& mask);
    bool blendLevel(std::vector<float>& mask) const;
    void synthesize(const std::vector<float>& mask, bool voiceSignalReady, std::vector<float>& v);
    void scoreCsd(const std::vector<float>& windowedRemoved);
    void inverseMasked(const std::vector<float>& mask, std::vector<float>& out);
    void reportHop(HopTap::HopKind kind, const std::vector<float>& bandMask);

    NCConfiguration config_;
    Params params_;
    uint64_t windowSize_ = 0;
    uint64_t step_ = 0;
    uint64_t featureCount_ = 0;
    bool skipCurrent_ = false;
    bool frozen_ = false;
    std::unique_ptr<NOLVO::Containers::CyclicBlockData> inputBuffer_;
    std::unique_ptr<NOLVO::Containers::CyclicBlockData> outputBuffer_;
    PerFrameConfiguration frameConfig_{};
    uint64_t frameSamples_ = 0;
    std::vector<float> window_;
    std::unique_ptr<NOLVO::DSP::EnThreshold> energyThreshold_;
    bool energyThresholdEnabled_ = false;
    std::unique_ptr<NOLVO::DSP::Fft> fft_;
    uint64_t bandStart_ = 0;
    uint64_t bandEnd_ = 0;
    std::unique_ptr<NOLVO::DSP::MeanEnergy> meanEnergy_;
    std::shared_ptr<NOLVO::INFER::IExecutableNetwork> network_;
    int32_t coefficientNumber_ = 0;
    float smoothCoef_ = 1.0f;
    // The shaped mask and CSD noise mask of a zero gain: the values of the
    // bins outside the band.
    float outsideGain_ = 0.0f;
    float outsideNoiseGain_ = 0.0f;
    std::vector<std::complex<float>> spectrum_;
    std::unique_ptr<NOLVO::Containers::CyclicBlockData> featureHistory_;
    bool historySeeded_ = false;
    std::vector<float> previousMask_;
    std::shared_ptr<NOLVO::BLAS::NolvoBlas> blas_;
    std::unique_ptr<NOLVO::Audio::RingtoneDetection::MainCleaner> vadCleaner_;
    std::unique_ptr<NOLVO::DSP::Resampler> vadResampler_;
    std::unique_ptr<NOLVO::Containers::CyclicBlockData> vadBuffer_;
    std::unique_ptr<NOLVO::Audio::RingtoneDetection::MainCleaner> csdCleaner_;
    std::unique_ptr<NOLVO::DSP::Resampler> csdResampler_;
    std::vector<float> csdOverlap_;
    std::vector<float> csdWindow_;
    std::unique_ptr<NvStats::NvStatsCalculator> statsCalculator_;

    // Per-hop scratch, sized at construction and reused from hop to hop.
    std::vector<float> hopScratch_;
    std::vector<float> vadResampled_;
    std::vector<float> csdResampled_;
    std::vector<float> noiseMask_;
    std::vector<float> noiseComplement_;
    std::vector<std::complex<float>> maskedSpectrum_;
    // The inverse of X·m from the statistics; synthesis reuses it while the
    // level blend leaves the mask as it was.
    std::vector<float> voiceSignal_;
    std::vector<float> timeScratch_;
    std::vector<float> sideScratch_;
    std::vector<int64_t> inputShape_;
    // Developer tap (not owned) and its hop counter.
    HopTap* tap_ = nullptr;
    std::vector<float> tapInput_;
    uint64_t hopIndex_ = 0;
};

}  // namespace NOLVO::Audio::NoiseCancellation
