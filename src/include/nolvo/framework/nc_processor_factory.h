// Factories of the noise-cancellation frame processor.
//
// Eight explicit specialisations of createFrameProcessor: sample type short or
// float, result handler ResultHandler<T> or ResultHandlerWithStats<T>, with or
// without a PerFrameConfigurationSupplier. They are declared here so that the
// session layer (which only declares its need) and the processor library
// (which defines them) meet without depending on each other; the shared
// library links both. Each builds the processor for the stream format and the
// Configuration and returns it disabled; the with-supplier forms accept an
// empty supplier, and the without-supplier forms behave exactly like the
// with-supplier forms given an empty supplier.
//
// Defining one (in the processor library, one translation unit):
//   template <>
//   std::shared_ptr<FrameProcessorWithStreamDescriptor<short, Audio::StreamDescriptor>>
//   createFrameProcessor<short, Audio::StreamDescriptor, Audio::NoiseCancellation::Configuration,
//                        Audio::NoiseCancellation::PerFrameConfigurationSupplier,
//                        Audio::NoiseCancellation::ResultHandlerWithStats<short>>(...) { ... }
// SDK::createProcessor (sdk.h) is a header template and needs no definition
// from the processor library.
//
// Failures (unreadable package, bad configuration, unsupported format) are
// thrown; nothing is returned half-built.
// Threading: see frame_processor_factory.h. Real-time: never on the frame path.
#pragma once

#include <memory>

#include "nolvo/framework/frame_processor_factory.h"
#include "nolvo/framework/nc_configuration.h"
#include "nolvo/framework/per_frame_configuration.h"
#include "nolvo/framework/stream_descriptor.h"

namespace NOLVO {

// With a supplier: <T, StreamDescriptor, Configuration, PerFrameConfigurationSupplier, H>.
template <>
std::shared_ptr<FrameProcessorWithStreamDescriptor<short, Audio::StreamDescriptor>>
createFrameProcessor<short, Audio::StreamDescriptor, Audio::NoiseCancellation::Configuration,
                     Audio::NoiseCancellation::PerFrameConfigurationSupplier, Audio::NoiseCancellation::ResultHandler<short>>(
    const SdkConfig& sdkConfig, const Audio::StreamDescriptor& streamDescriptor,
    const Audio::NoiseCancellation::Configuration& configuration,
    std::shared_ptr<Audio::NoiseCancellation::PerFrameConfigurationSupplier> supplier,
    std::shared_ptr<Audio::NoiseCancellation::ResultHandler<short>> handler);

template <>
std::shared_ptr<FrameProcessorWithStreamDescriptor<short, Audio::StreamDescriptor>>
createFrameProcessor<short, Audio::StreamDescriptor, Audio::NoiseCancellation::Configuration,
                     Audio::NoiseCancellation::PerFrameConfigurationSupplier, Audio::NoiseCancellation::ResultHandlerWithStats<short>>(
    const SdkConfig& sdkConfig, const Audio::StreamDescriptor& streamDescriptor,
    const Audio::NoiseCancellation::Configuration& configuration,
    std::shared_ptr<Audio::NoiseCancellation::PerFrameConfigurationSupplier> supplier,
    std::shared_ptr<Audio::NoiseCancellation::ResultHandlerWithStats<short>> handler);

template <>
std::shared_ptr<FrameProcessorWithStreamDescriptor<float, Audio::StreamDescriptor>>
createFrameProcessor<float, Audio::StreamDescriptor, Audio::NoiseCancellation::Configuration,
                     Audio::NoiseCancellation::PerFrameConfigurationSupplier, Audio::NoiseCancellation::ResultHandler<float>>(
    const SdkConfig& sdkConfig, const Audio::StreamDescriptor& streamDescriptor,
    const Audio::NoiseCancellation::Configuration& configuration,
    std::shared_ptr<Audio::NoiseCancellation::PerFrameConfigurationSupplier> supplier,
    std::shared_ptr<Audio::NoiseCancellation::ResultHandler<float>> handler);

template <>
std::shared_ptr<FrameProcessorWithStreamDescriptor<float, Audio::StreamDescriptor>>
createFrameProcessor<float, Audio::StreamDescriptor, Audio::NoiseCancellation::Configuration,
                     Audio::NoiseCancellation::PerFrameConfigurationSupplier, Audio::NoiseCancellation::ResultHandlerWithStats<float>>(
    const SdkConfig& sdkConfig, const Audio::StreamDescriptor& streamDescriptor,
    const Audio::NoiseCancellation::Configuration& configuration,
    std::shared_ptr<Audio::NoiseCancellation::PerFrameConfigurationSupplier> supplier,
    std::shared_ptr<Audio::NoiseCancellation::ResultHandlerWithStats<float>> handler);

// Without a supplier: <T, StreamDescriptor, Configuration, H>.
template <>
std::shared_ptr<FrameProcessorWithStreamDescriptor<short, Audio::StreamDescriptor>>
createFrameProcessor<short, Audio::StreamDescriptor, Audio::NoiseCancellation::Configuration, Audio::NoiseCancellation::ResultHandler<short>>(
    const SdkConfig& sdkConfig, const Audio::StreamDescriptor& streamDescriptor,
    const Audio::NoiseCancellation::Configuration& configuration, std::shared_ptr<Audio::NoiseCancellation::ResultHandler<short>> handler);

template <>
std::shared_ptr<FrameProcessorWithStreamDescriptor<short, Audio::StreamDescriptor>>
createFrameProcessor<short, Audio::StreamDescriptor, Audio::NoiseCancellation::Configuration, Audio::NoiseCancellation::ResultHandlerWithStats<short>>(
    const SdkConfig& sdkConfig, const Audio::StreamDescriptor& streamDescriptor,
    const Audio::NoiseCancellation::Configuration& configuration, std::shared_ptr<Audio::NoiseCancellation::ResultHandlerWithStats<short>> handler);

template <>
std::shared_ptr<FrameProcessorWithStreamDescriptor<float, Audio::StreamDescriptor>>
createFrameProcessor<float, Audio::StreamDescriptor, Audio::NoiseCancellation::Configuration, Audio::NoiseCancellation::ResultHandler<float>>(
    const SdkConfig& sdkConfig, const Audio::StreamDescriptor& streamDescriptor,
    const Audio::NoiseCancellation::Configuration& configuration, std::shared_ptr<Audio::NoiseCancellation::ResultHandler<float>> handler);

template <>
std::shared_ptr<FrameProcessorWithStreamDescriptor<float, Audio::StreamDescriptor>>
createFrameProcessor<float, Audio::StreamDescriptor, Audio::NoiseCancellation::Configuration, Audio::NoiseCancellation::ResultHandlerWithStats<float>>(
    const SdkConfig& sdkConfig, const Audio::StreamDescriptor& streamDescriptor,
    const Audio::NoiseCancellation::Configuration& configuration, std::shared_ptr<Audio::NoiseCancellation::ResultHandlerWithStats<float>> handler);

}  // namespace NOLVO
