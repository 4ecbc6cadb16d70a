/*
 * Builds a running noise-cancellation session from a config and takes it down again in the
 * destructor. create checks the request, gives a new session weak access to the runtime held by
 * the adapter, then initialises and starts it; the caller gets the object only when every step
 * succeeded. After that, frames and statistics requests pass straight through to the session,
 * which holds the stream and the processor id.
 */
#include "nolvo/api/nc.h"

#include <exception>
#include <stdexcept>

#include "nolvo/api/rhu_adapter.h"
#include "nolvo/common/logger.h"

namespace Nolvo::AudioSdk {

namespace {

// The two rates are checked separately and may differ: 16000 in with 48000 out at 10 ms passes. A
// number cast to an enum without a matching enumerator falls through the adapter's switch and is
// refused.
bool isSupportedFormat(const IRhuAdapter& adapter, const NcSessionConfig& config) {
    return adapter.isSupportedSampleRate(config.inputSampleRate) &&
           adapter.isSupportedSampleRate(config.outputSampleRate) &&
           adapter.isSupportedFrameDuration(config.frameDuration);
}

void logDestroyFailure() noexcept {
    try {
        getLogger()->log(kLogLevelError, "Nc::~Nc: Exception caught while destroying the session");
    } catch (...) {
        // A destructor must not throw, not even from the host's log callback.
    }
}

}  // namespace

template <typename T>
std::shared_ptr<Nc<T>> Nc<T>::create(const NcSessionConfig& config) {
    // Made first so that a failure below releases whatever was built through
    // the destructor.
    auto nc = std::make_shared<Nc<T>>(PrivateTag{});

    const auto adapter = RhuAdapter::getInstance();
    if (!isSupportedFormat(*adapter, config)) {
        throw std::invalid_argument("Nc::create: Unsupported sampling rates or frame duration!");
    }
    if (config.modelInfo == nullptr) {
        throw std::invalid_argument("Nc::create: Model info is empty!");
    }
    if (config.ringtoneModelInfo != nullptr) {
        throw std::invalid_argument(
            "Nc::create: Ringtone-aware noise cancellation (ringtone model given) is not available in this build");
    }

    // Before global initialisation this weak pointer is empty. The session is still built, and
    // initSession then fails with std::logic_error when it asks for a stream.
    auto rhuForNc = std::make_shared<RhuForNc<T>>(adapter->getRhu());
    nc->session_ = std::make_shared<NcSession<T>>(std::move(rhuForNc));

    auto configuration = std::make_shared<NOLVO::Audio::NoiseCancellation::Configuration>();
    configuration->outputSampleRate = static_cast<int32_t>(config.outputSampleRate);
    configuration->modelPath = config.modelInfo->path;
    configuration->modelBlob = config.modelInfo->blob;
    configuration->modelBlobSize = config.modelInfo->blobSize;
    // The casts carry over the plain number, so the API and framework enums must agree on their
    // values.
    nc->session_->initSession(static_cast<NOLVO::Audio::SamplingRate>(config.inputSampleRate),
                              static_cast<NOLVO::Audio::FrameDuration>(config.frameDuration), configuration,
                              config.enableSessionStats);
    nc->session_->startSession();
    return nc;
}

template <typename T>
Nc<T>::~Nc() {
    // Empty when create threw before building the session, for instance on an unsupported format.
    if (!session_) {
        return;
    }
    try {
        session_->stopSession();
        session_->destroySession();
    } catch (...) {
        // After a global shutdown the runtime is gone and refuses both; there
        // is nothing left to release then.
        logDestroyFailure();
    }
}

template <typename T>
void Nc<T>::process(const T* input, size_t inputLength, T* output, size_t outputLength, float level,
                    PerFrameStats* stats) {
    // Needs no null check: create returns only objects whose session_ is set.
    session_->process(input, inputLength, output, outputLength, level, stats);
}

template <typename T>
void Nc<T>::getSessionStats(SessionStats* stats) const {
    session_->getStats(stats);
}

template class Nc<short>;
template class Nc<float>;

}  // namespace Nolvo::AudioSdk
