/*
 * Forwards a session's stream and processor operations to the runtime, which it reaches through a
 * weak pointer. Each operation first turns that pointer into a strong one through lockSdk, then
 * calls the matching runtime template with the sample type filled in. Nothing is cached between
 * calls, so an operation after shutdown fails instead of reaching the old runtime.
 */
#include "nolvo/api/rhu_for_nc.h"

#include <stdexcept>
#include <string>

#include "nolvo/framework/nc_processor_factory.h"

namespace Nolvo::AudioSdk {

using NOLVO::Audio::StreamDescriptor;
using NOLVO::Audio::NoiseCancellation::Configuration;

template <typename T>
std::shared_ptr<NOLVO::SDK> RhuForNc<T>::lockSdk(const char* operation) const {
    // lock tests and takes the reference in one atomic step; checking expired first would leave a
    // gap in which the runtime could go away.
    auto sdk = sdk_.lock();
    if (!sdk) {
        throw std::logic_error(std::string("RhuForNc::") + operation + ": SDK is not initialized");
    }
    return sdk;
}

template <typename T>
typename RhuForNc<T>::Stream RhuForNc<T>::createStream(const StreamDescriptor& streamDescriptor) {
    // The temporary strong pointer lives until the end of the full expression, so the runtime
    // object outlasts the call.
    return lockSdk("createStream")->template createStream<T, StreamDescriptor>(streamDescriptor);
}

template <typename T>
int64_t RhuForNc<T>::createProcessor(const std::shared_ptr<Stream>& stream, const Configuration& configuration,
                                     const std::shared_ptr<Supplier>& supplier,
                                     const std::shared_ptr<Handler>& handler) {
    const auto sdk = lockSdk("createProcessor");
    // The stream is dereferenced unchecked, so callers must pass a non-null pointer.
    return sdk->template createProcessor<Handler, Supplier, Configuration, StreamDescriptor, T>(
        *stream, configuration, supplier, handler);
}

template <typename T>
void RhuForNc<T>::enableProcessor(Stream stream, int64_t processorId) {
    lockSdk("enableProcessor")->template enableProcessor<StreamDescriptor, T>(std::move(stream), processorId);
}

template <typename T>
void RhuForNc<T>::disableProcessor(Stream stream, int64_t processorId) {
    lockSdk("disableProcessor")->template disableProcessor<StreamDescriptor, T>(std::move(stream), processorId);
}

template <typename T>
void RhuForNc<T>::destroyProcessor(Stream stream, int64_t processorId) {
    lockSdk("destroyProcessor")->template destroyProcessor<StreamDescriptor, T>(std::move(stream), processorId);
}

template <typename T>
void RhuForNc<T>::closeStream(Stream stream) {
    // Declared before streamProcessors, so it is destroyed after it: the runtime object outlives
    // whatever tryLock returned.
    const auto sdk = lockSdk("closeStream");
    // A stream that is already gone yields null, which the runtime ignores.
    const auto streamProcessors = stream.tryLock();
    sdk->closeStream(streamProcessors.get());
}

// The header declares these two instantiations extern; they are defined here, where the template
// bodies are visible.
template class RhuForNc<short>;
template class RhuForNc<float>;

}  // namespace Nolvo::AudioSdk
