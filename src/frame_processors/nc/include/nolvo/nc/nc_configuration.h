// The noise-cancellation frame-processor configuration, as read from a model
// package's "fpConfig" document by NcConfigLoader.
//
// Plain value records: the loader fills one, the processor validates it and
// hands a copy to the main cleaner, which never changes it afterwards.
// Threading: none shared. Real-time: read-only on the per-frame path.
#pragma once

#include <cstdint>
#include <vector>

namespace NOLVO::Audio::NoiseCancellation {

struct RescaleRange {
    uint64_t filterRangeStart = 0;
    uint64_t filterRangeEnd = 0;
    int32_t coefficientNumber = 0;
    float en = 0.0f;
    float ampl = 0.0f;
    bool rescale = false;
};

struct NormalizationParams {
    std::vector<float> weight_MU;
    std::vector<float> weight_SD;
};

struct EnergyThresholdCutConfig {
    float cutRefEn = 0.0f;
    bool enable = false;
};

// The settings a side model (voice-activity gate, CSD classifier) is built
// from; the same keys as the main model's front end.
struct SideModelConfiguration {
    EnergyThresholdCutConfig energyThresholdCut;
    RescaleRange rescaleRange;
    NormalizationParams normalizationParams;
    int32_t workingSampleRate = 0;
    int32_t workingFrameDuration = 0;
    int32_t step = 0;
    int32_t compressRate = 0;
    float lpsEps = 0.0f;
    int32_t frameCount = 0;
};

struct CsdConfiguration : SideModelConfiguration {
    // Exponent of the CSD noise mask.
    float rmPower = 2.0f;
};

struct VolumeUpConfig {
    float perc = 0.0f;
    bool apply = false;
};

struct SkipFrameConfig {
    float threshold = 0.0f;
    bool skip = false;
};

struct BackgroundSpeakerFixConfig {
    float cutStartDB = 0.0f;
    float cutEndDB = 0.0f;
    float runFrameCount = 0.0f;
    int32_t runMinLen = 0;
    float utteranceLen = 0.0f;
    bool varWindMode = false;
};

struct ClipFixConfig {
    bool apply = false;
    float point = 0.0f;
};

struct PncConfig {
    float freezeLowEnThr = 0.0f;
    float freezeHighEnThr = 0.0f;
    // Read for compatibility with the document format; it has no effect.
    float halfLifeInSec = 0.0f;
};

struct NCConfiguration {
    VolumeUpConfig volumeUp;
    SkipFrameConfig skipFrame;
    EnergyThresholdCutConfig energyThresholdCut;
    RescaleRange rescaleRange;
    NormalizationParams normalizationParams;
    BackgroundSpeakerFixConfig backgroundSpeakerFix;
    ClipFixConfig clipFix;
    PncConfig pnc;
    CsdConfiguration csdConfig;
    bool csdEnabled = false;
    SideModelConfiguration vadConfig;
    bool vadEnabled = false;
    int32_t workingSampleRate = 0;
    int32_t workingFrameDuration = 0;
    int32_t step = 0;
    int32_t compressRate = 0;
    float lpsEps = 0.0f;
    int32_t frameCount = 0;
    bool smoothRmModify = false;
    bool highFreqSmooth = false;
    float smoothCoef = 1.0f;
    bool enableRmThreshold = false;
    float rmThreshold = 0.0f;
};

}  // namespace NOLVO::Audio::NoiseCancellation
