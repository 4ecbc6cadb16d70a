// The noise-cancellation frame processor a session registers in its stream.
//
// Built from the stream's format and a model package, it converts every frame
// to floats on the 16-bit scale, resamples it to the model's working rate,
// lets the main cleaner remove the noise, resamples the result to the output
// rate, converts it back to the sample type and hands it, with voice and noise
// statistics when the frame asks for them, to its result handler.
//
// T is short (16-bit PCM) or float (samples in [-1, 1]); H is
// ResultHandler<T> or ResultHandlerWithStats<T>. All four combinations are
// instantiated in the library and built through the createFrameProcessor
// factories declared in nolvo/framework/nc_processor_factory.h.
//
// Construction reads the package twice (the configuration alone to see
// whether it selects the deep-filter path, which this build refuses with
// RhuInvalidConfigurationException; then fully), validates it and loads the
// networks; every failure is thrown and nothing half-built remains.
//
// Ownership: the processor owns its cleaner and resamplers and shares the
// supplier and handler with its creator. Threading: process runs on the one
// thread that drives the stream; no locks. Real-time: the frame travels
// through buffers of the processor sized at construction (the conversion,
// both resamplers and the cleaner write into them), so process allocates
// nothing once the resamplers have seen their first frame.
#pragma once

#include <memory>
#include <vector>

#include "nolvo/framework/frame_processor.h"
#include "nolvo/framework/nc_configuration.h"
#include "nolvo/framework/per_frame_configuration.h"
#include "nolvo/framework/stream_descriptor.h"
#include "nolvo/nc/nc_params.h"

namespace NOLVO::DSP {
class Resampler;
}

namespace NOLVO::Audio::NoiseCancellation {

class MainCleaner;

// What a processor hands to its handler: the samples alone, or the record
// with statistics.
template <typename H>
struct HandlerResult;
template <typename T>
struct HandlerResult<ResultHandler<T>> {
    using type = std::vector<T>;
};
template <typename T>
struct HandlerResult<ResultHandlerWithStats<T>> {
    using type = typename ResultHandlerWithStats<T>::value_type;
};

template <typename T, typename H>
class Processor : public FrameProcessorWithStreamDescriptor<T, StreamDescriptor> {
public:
    Processor(const StreamDescriptor& streamDescriptor, const Configuration& configuration,
              std::shared_ptr<PerFrameConfigurationSupplier> supplier, std::shared_ptr<H> handler);
    ~Processor() override;

    // One frame of params().inputFrameSamples samples. A frame of another
    // length throws RhuInvalidParameterException and changes nothing.
    void process(const std::vector<T>& frame) override;

    const Params& params() const { return params_; }
    // For diagnostics (developer tools, tests): the cleaner this processor
    // drives. Owned by the processor.
    MainCleaner& mainCleaner() { return *mainCleaner_; }

private:
    void toWorkingRate(const std::vector<T>& frame);
    void deliver(const std::vector<float>& cleaned, const PerFrameConfiguration& cfg);

    std::shared_ptr<H> handler_;
    std::shared_ptr<PerFrameConfigurationSupplier> supplier_;
    Params params_;
    std::unique_ptr<MainCleaner> mainCleaner_;
    std::unique_ptr<NOLVO::DSP::Resampler> inputResampler_;
    std::unique_ptr<NOLVO::DSP::Resampler> outputResampler_;
    bool deepFilterNet_ = false;
    // Per-frame buffers reused from frame to frame: the converted input, the
    // samples at the working rate, the cleaned ones and those at the output
    // rate.
    std::vector<float> converted_;
    std::vector<float> samples_;
    std::vector<float> cleaned_;
    std::vector<float> resampledOutput_;
    typename HandlerResult<H>::type result_{};
};

}  // namespace NOLVO::Audio::NoiseCancellation
