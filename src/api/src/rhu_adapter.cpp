#include "nolvo/api/rhu_adapter.h"

#include <stdexcept>

namespace Nolvo::AudioSdk {

namespace {
// The runtime's own option value; no processor reads it.
constexpr int32_t kSdkOption = 1;
}  // namespace

std::shared_ptr<IRhuAdapter> RhuAdapter::getInstance() {
    static const std::shared_ptr<IRhuAdapter> instance = std::make_shared<RhuAdapter>();
    return instance;
}

void RhuAdapter::init(const std::wstring& workingDirectory) {
    if (sdk_) {
        throw std::logic_error("RhuAdapter::globalInit: SDK already initialized");
    }
    NOLVO::SDK::Configuration configuration;
    configuration.workingDirectory = workingDirectory;
    configuration.option = kSdkOption;
    // The framework logger stays silent: runtime failures reach the host only
    // through the C-interface logger.
    configuration.logLevel = Nolvo::kLogLevelOff;
    configuration.logCallback = nullptr;

    // Stored only once initialised: a failed initialisation must leave the
    // adapter not initialised, or no later initialisation could succeed.
    auto sdk = std::make_shared<NOLVO::SDK>();
    sdk->initialize(configuration);
    sdk_ = std::move(sdk);
}

void RhuAdapter::destroy() {
    if (!sdk_) {
        throw std::logic_error("RhuAdapter::globalDestroy: SDK not initialized");
    }
    sdk_->finalize();
    // Sessions hold weak pointers only; they expire as soon as no session
    // operation holds a temporary reference.
    sdk_.reset();
}

std::weak_ptr<NOLVO::SDK> RhuAdapter::getRhu() const { return sdk_; }

bool RhuAdapter::isSupportedSampleRate(SamplingRate rate) const {
    switch (rate) {
        case SamplingRate::Hz8000:
        case SamplingRate::Hz16000:
        case SamplingRate::Hz24000:
        case SamplingRate::Hz32000:
        case SamplingRate::Hz44100:
        case SamplingRate::Hz48000:
        case SamplingRate::Hz88200:
        case SamplingRate::Hz96000:
            return true;
    }
    return false;
}

bool RhuAdapter::isSupportedFrameDuration(FrameDuration duration) const {
    switch (duration) {
        case FrameDuration::Ms10:
        case FrameDuration::Ms15:
        case FrameDuration::Ms20:
        case FrameDuration::Ms30:
        case FrameDuration::Ms32:
            return true;
    }
    return false;
}

}  // namespace Nolvo::AudioSdk
