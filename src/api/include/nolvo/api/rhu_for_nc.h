// A session's access to the runtime object for stream and processor
// management.
//
// RhuForNc<T> keeps only a weak pointer to the runtime object. Every operation
// first locks it; when the runtime was never initialised or has been shut
// down, the operation fails with std::logic_error
// "RhuForNc::<operation>: SDK is not initialized" instead of touching a
// finished runtime. The strong reference is held only for the length of the
// call.
//
// Ownership: owned by its NcSession. Threading: the calls of one session are
// serialised by its caller; the runtime's own mutexes guard the lists.
// Real-time: not on the frame path (sessions push frames through their stream
// handle directly).
#pragma once

#include <cstdint>
#include <memory>

#include "nolvo/framework/nc_configuration.h"
#include "nolvo/framework/per_frame_configuration.h"
#include "nolvo/framework/sdk.h"
#include "nolvo/framework/stream_descriptor.h"

namespace Nolvo::AudioSdk {

template <typename T>
class IRhuForNc {
public:
    using Stream = NOLVO::SDK::Stream<T, NOLVO::Audio::StreamDescriptor>;
    using Supplier = NOLVO::Audio::NoiseCancellation::PerFrameConfigurationSupplier;
    using Handler = NOLVO::Audio::NoiseCancellation::ResultHandlerWithStats<T>;

    virtual ~IRhuForNc() = default;
    virtual Stream createStream(const NOLVO::Audio::StreamDescriptor& streamDescriptor) = 0;
    virtual int64_t createProcessor(const std::shared_ptr<Stream>& stream,
                                    const NOLVO::Audio::NoiseCancellation::Configuration& configuration,
                                    const std::shared_ptr<Supplier>& supplier,
                                    const std::shared_ptr<Handler>& handler) = 0;
    virtual void enableProcessor(Stream stream, int64_t processorId) = 0;
    virtual void disableProcessor(Stream stream, int64_t processorId) = 0;
    virtual void destroyProcessor(Stream stream, int64_t processorId) = 0;
    // Finalizes and removes the stream from the runtime; a stream already gone
    // is ignored.
    virtual void closeStream(Stream stream) = 0;
};

template <typename T>
class RhuForNc final : public IRhuForNc<T> {
public:
    using typename IRhuForNc<T>::Stream;
    using typename IRhuForNc<T>::Supplier;
    using typename IRhuForNc<T>::Handler;

    explicit RhuForNc(std::weak_ptr<NOLVO::SDK> sdk) : sdk_(std::move(sdk)) {}

    Stream createStream(const NOLVO::Audio::StreamDescriptor& streamDescriptor) override;
    int64_t createProcessor(const std::shared_ptr<Stream>& stream,
                            const NOLVO::Audio::NoiseCancellation::Configuration& configuration,
                            const std::shared_ptr<Supplier>& supplier,
                            const std::shared_ptr<Handler>& handler) override;
    void enableProcessor(Stream stream, int64_t processorId) override;
    void disableProcessor(Stream stream, int64_t processorId) override;
    void destroyProcessor(Stream stream, int64_t processorId) override;
    void closeStream(Stream stream) override;

private:
    std::shared_ptr<NOLVO::SDK> lockSdk(const char* operation) const;

    std::weak_ptr<NOLVO::SDK> sdk_;
};

extern template class RhuForNc<short>;
extern template class RhuForNc<float>;

}  // namespace Nolvo::AudioSdk
