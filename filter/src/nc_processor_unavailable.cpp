// Builds without the noise-cancellation processor library still link: every
// processor factory refuses, so session creation fails cleanly and filters
// pass their audio through.
#include <stdexcept>

#include "nolvo/framework/nc_processor_factory.h"

namespace NOLVO {
namespace {

// The noreturn mark lets the factories below end in this call although they have a return type.
// Callers get an exception, never a null processor pointer.
[[noreturn]] void refuse() {
    throw std::runtime_error("createFrameProcessor: the noise-cancellation processor is not part of this build");
}

}  // namespace

// Defines one explicit specialization of createFrameProcessor. Its template arguments and
// parameter types must match the declared template exactly, or it will not compile; the parameters
// stay unnamed because none is read. The handler is given as a bare name, since the macro adds the
// namespace and the sample type: (short, ResultHandler) becomes
// Audio::NoiseCancellation::ResultHandler<short>.
#define NC_FACTORY_WITH_SUPPLIER(T, H)                                                                           \
    template <>                                                                                                  \
    std::shared_ptr<FrameProcessorWithStreamDescriptor<T, Audio::StreamDescriptor>>                              \
    createFrameProcessor<T, Audio::StreamDescriptor, Audio::NoiseCancellation::Configuration,                    \
                         Audio::NoiseCancellation::PerFrameConfigurationSupplier, Audio::NoiseCancellation::H<T>>( \
        const SdkConfig&, const Audio::StreamDescriptor&, const Audio::NoiseCancellation::Configuration&,        \
        std::shared_ptr<Audio::NoiseCancellation::PerFrameConfigurationSupplier>,                                \
        std::shared_ptr<Audio::NoiseCancellation::H<T>>) {                                                       \
        refuse();                                                                                                \
    }

// The same without the per-frame supplier, which is missing from both lists: four template
// arguments and four parameters instead of five. It is therefore a separate function, and code
// that passes no supplier links against this one.
#define NC_FACTORY_WITHOUT_SUPPLIER(T, H)                                                                        \
    template <>                                                                                                  \
    std::shared_ptr<FrameProcessorWithStreamDescriptor<T, Audio::StreamDescriptor>>                              \
    createFrameProcessor<T, Audio::StreamDescriptor, Audio::NoiseCancellation::Configuration,                    \
                         Audio::NoiseCancellation::H<T>>(const SdkConfig&, const Audio::StreamDescriptor&,       \
                                                         const Audio::NoiseCancellation::Configuration&,         \
                                                         std::shared_ptr<Audio::NoiseCancellation::H<T>>) {      \
        refuse();                                                                                                \
    }

// Two sample types, two handler templates and two macro forms give eight definitions. A further
// handler would need four more lines, one for each sample type in each form. They must stay inside
// this namespace, where the unqualified names in the macros resolve.
NC_FACTORY_WITH_SUPPLIER(short, ResultHandler)
NC_FACTORY_WITH_SUPPLIER(short, ResultHandlerWithStats)
NC_FACTORY_WITH_SUPPLIER(float, ResultHandler)
NC_FACTORY_WITH_SUPPLIER(float, ResultHandlerWithStats)
NC_FACTORY_WITHOUT_SUPPLIER(short, ResultHandler)
NC_FACTORY_WITHOUT_SUPPLIER(short, ResultHandlerWithStats)
NC_FACTORY_WITHOUT_SUPPLIER(float, ResultHandler)
NC_FACTORY_WITHOUT_SUPPLIER(float, ResultHandlerWithStats)

}  // namespace NOLVO
