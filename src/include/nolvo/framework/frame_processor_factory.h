// The processor factory contract of the stream framework.
//
// SDK::createProcessor builds every processor through
// createFrameProcessor<T, SD, Cfg, Supplier, H>; the form without a supplier
// (<T, SD, Cfg, H>) builds the same processor with an empty supplier. The
// primary templates are declared only: each processor kind declares explicit
// specialisations for the combinations it supports in its own factory header
// (for noise cancellation: nc_processor_factory.h) and defines them in its own
// library. Include that header before using a combination.
//
// Ownership: the factory returns the only owner of a new processor; the
// supplier and handler pointers are shared with the caller.
// Threading: called on a session-build thread, outside every framework lock; it
// may load models and take long. Never on the per-frame path.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "nolvo/framework/frame_processor.h"

namespace NOLVO {

// What every factory receives besides its own configuration; copied from the
// SDK. No processor of this runtime reads either field.
struct SdkConfig {
    std::wstring workingDirectory;
    int32_t option = 0;
};

template <typename T, typename SD, typename Cfg, typename Supplier, typename H>
std::shared_ptr<FrameProcessorWithStreamDescriptor<T, SD>> createFrameProcessor(const SdkConfig& sdkConfig,
                                                                                const SD& streamDescriptor,
                                                                                const Cfg& configuration,
                                                                                std::shared_ptr<Supplier> supplier,
                                                                                std::shared_ptr<H> handler);

template <typename T, typename SD, typename Cfg, typename H>
std::shared_ptr<FrameProcessorWithStreamDescriptor<T, SD>> createFrameProcessor(const SdkConfig& sdkConfig,
                                                                                const SD& streamDescriptor,
                                                                                const Cfg& configuration,
                                                                                std::shared_ptr<H> handler);

}  // namespace NOLVO
