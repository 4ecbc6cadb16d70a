// The eight createFrameProcessor specialisations declared by the framework
// for the noise-cancellation Configuration: short or float samples, a plain
// or a statistics result handler, with or without a supplier.
#include "nolvo/framework/nc_processor_factory.h"

#include "nolvo/nc/nc_processor.h"

namespace NOLVO {

namespace {

using Audio::StreamDescriptor;
using Audio::NoiseCancellation::Configuration;
using Audio::NoiseCancellation::PerFrameConfigurationSupplier;
using Audio::NoiseCancellation::Processor;
using Audio::NoiseCancellation::ResultHandler;
using Audio::NoiseCancellation::ResultHandlerWithStats;

// Common end point of the factories: it builds the concrete processor and returns it as a pointer
// to the framework's base class, so callers do not depend on Processor. Exceptions from the
// constructor, such as the one for a null handler, pass through to the caller.
template <typename T, typename H>
std::shared_ptr<FrameProcessorWithStreamDescriptor<T, StreamDescriptor>> makeProcessor(
    const StreamDescriptor& streamDescriptor, const Configuration& configuration,
    std::shared_ptr<PerFrameConfigurationSupplier> supplier, std::shared_ptr<H> handler) {
    // Both pointers are moved on, so the processor takes over the caller's share of ownership. A
    // null supplier is valid here and makes the processor use its default per-frame options.
    return std::make_shared<Processor<T, H>>(streamDescriptor, configuration, std::move(supplier),
                                             std::move(handler));
}

}  // namespace

// Each use defines two specialisations. The one without a supplier forwards to the one with a
// supplier and passes nullptr; it spells out the template arguments because the supplier's type
// cannot be deduced from nullptr. The SDK configuration is accepted to match the signature but has
// no influence on the processor.
#define NOLVO_NC_FACTORIES(T, H)                                                                              \
    template <>                                                                                               \
    std::shared_ptr<FrameProcessorWithStreamDescriptor<T, StreamDescriptor>>                                  \
    createFrameProcessor<T, StreamDescriptor, Configuration, PerFrameConfigurationSupplier, H>(               \
        const SdkConfig&, const StreamDescriptor& streamDescriptor, const Configuration& configuration,       \
        std::shared_ptr<PerFrameConfigurationSupplier> supplier, std::shared_ptr<H> handler) {                \
        return makeProcessor<T, H>(streamDescriptor, configuration, std::move(supplier), std::move(handler)); \
    }                                                                                                         \
    template <>                                                                                               \
    std::shared_ptr<FrameProcessorWithStreamDescriptor<T, StreamDescriptor>>                                  \
    createFrameProcessor<T, StreamDescriptor, Configuration, H>(const SdkConfig& sdkConfig,                   \
                                                                const StreamDescriptor& streamDescriptor,     \
                                                                const Configuration& configuration,           \
                                                                std::shared_ptr<H> handler) {                 \
        return createFrameProcessor<T, StreamDescriptor, Configuration, PerFrameConfigurationSupplier, H>(    \
            sdkConfig, streamDescriptor, configuration, nullptr, std::move(handler));                         \
    }

// Every pair listed needs a matching explicit instantiation of Processor in nc_processor.cpp. The
// arguments must also have no comma outside parentheses, as the preprocessor does not treat angle
// brackets as grouping and would split them.
NOLVO_NC_FACTORIES(short, ResultHandler<short>)
NOLVO_NC_FACTORIES(short, ResultHandlerWithStats<short>)
NOLVO_NC_FACTORIES(float, ResultHandler<float>)
NOLVO_NC_FACTORIES(float, ResultHandlerWithStats<float>)

#undef NOLVO_NC_FACTORIES

}  // namespace NOLVO
