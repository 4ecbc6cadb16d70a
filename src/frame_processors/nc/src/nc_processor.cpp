/*
 * Runs one audio stream through the noise cleaner, frame by frame, for short or float samples. The
 * constructor reads the model package, derives the geometry and builds the cleaner and two
 * resamplers. Each frame then goes to the working rate in 16-bit scale, through the cleaner, back
 * to the output rate and sample type, and on to the result handler. The stages pass their data
 * through member buffers that the next frame overwrites, so calls to process on one instance must
 * not overlap.
 */
#include "nolvo/nc/nc_processor.h"

#include <cmath>
#include <string>
#include <type_traits>

#include "nolvo/common/rhu_exception.h"
#include "nolvo/dsp/resampler.h"
#include "nolvo/fp_common/nolvo_fp_common.h"
#include "nolvo/model_package/zop_blob_loader.h"
#include "nolvo/model_package/zop_config_reader.h"
#include "nolvo/nc/main_cleaner.h"
#include "nolvo/nc/nc_config_loader.h"
#include "nolvo/nc/nv_stats_result.h"

namespace NOLVO::Audio::NoiseCancellation {

namespace {

constexpr float kMinSample = -32768.0f;
// One below the scale factor, as 32767 is the largest value a short can hold.
constexpr float kMaxSample = 32767.0f;
constexpr float kFloatToSampleScale = 32768.0f;
// Exactly 2^-15.
constexpr float kSampleToFloatScale = 1.0f / 32768.0f;

// Pointer and size must both be set for the in-memory package to be used; it then takes precedence
// over modelPath.
bool hasBlob(const Configuration& configuration) {
    return configuration.modelBlob != nullptr && configuration.modelBlobSize != 0;
}

// Whether the package's frame-processor configuration selects the
// deep-filter path. Only the header and the configuration are read.
bool isDeepFilterNet(const Configuration& configuration) {
    const auto loader =
        hasBlob(configuration)
            ? std::make_unique<NOLVO::ZopReader::ZopBlobLoader>(configuration.modelBlob,
                                                               static_cast<size_t>(configuration.modelBlobSize), false)
            : std::make_unique<NOLVO::ZopReader::ZopBlobLoader>(configuration.modelPath, false);
    // The reader is built outside the try block, so an exception raised here reaches the caller.
    // Only a failed lookup of the flag is taken as a choice of the main cleaner.
    const NOLVO::ZopReader::ZopConfigReader reader(loader->getMainConfig());
    try {
        // Anything but a JSON boolean true (a missing member, a number, a
        // string) selects the main cleaner.
        return reader.getFrameProcessorConfig().at("isDeepFilterNet").get<bool>();
    } catch (const std::exception&) {
        return false;
    }
}

std::unique_ptr<NcConfigLoader> readPackage(const Configuration& configuration) {
    auto loader = hasBlob(configuration)
                      ? std::make_unique<NcConfigLoader>(configuration.modelBlob,
                                                         static_cast<size_t>(configuration.modelBlobSize))
                      : std::make_unique<NcConfigLoader>(configuration.modelPath);
    // The getters used by the constructor are called only after this read.
    loader->read();
    return loader;
}

// Working samples stay within the 16-bit range; a NaN (possible only from a
// float caller or a broken network) becomes silence instead of poisoning the
// cleaner's loudness history or an integer conversion.
float clampSample(float sample) {
    // NaN has to be caught first: both comparisons below are false for it, so the clamp would
    // return it unchanged.
    if (std::isnan(sample)) {
        return 0.0f;
    }
    return sample < kMinSample ? kMinSample : (sample > kMaxSample ? kMaxSample : sample);
}

}  // namespace

template <typename T, typename H>
Processor<T, H>::Processor(const StreamDescriptor& streamDescriptor, const Configuration& configuration,
                           std::shared_ptr<PerFrameConfigurationSupplier> supplier, std::shared_ptr<H> handler)
    : FrameProcessorWithStreamDescriptor<T, StreamDescriptor>(streamDescriptor),
      handler_(std::move(handler)),
      supplier_(std::move(supplier)) {
    // Refused before the package is opened, because deliver uses the handler without a test. The
    // supplier may be null; process then takes the default options.
    if (!handler_) {
        throw NOLVO::COMMON::RhuInvalidParameterException("Processor::Processor: no result handler given");
    }
    deepFilterNet_ = isDeepFilterNet(configuration);
    if (deepFilterNet_) {
        throw NOLVO::COMMON::RhuInvalidConfigurationException(
            "Processor::Processor: the package selects the deep-filter path (\"isDeepFilterNet\"), "
            "which this build does not support");
    }
    const std::unique_ptr<NcConfigLoader> loader = readPackage(configuration);
    const NCConfiguration& ncConfig = loader->getNcConfig();

    const auto frameMs = static_cast<uint64_t>(streamDescriptor.frameDuration);
    const auto inputRate = static_cast<uint64_t>(streamDescriptor.samplingRate);
    // A negative rate becomes 0 instead of wrapping: cast directly, -1 would turn into
    // 18446744073709551615.
    const uint64_t outputRate = configuration.outputSampleRate > 0 ? static_cast<uint64_t>(configuration.outputSampleRate) : 0;
    params_ = makeParams(inputRate, frameMs, outputRate, ncConfig.workingSampleRate, ncConfig.workingFrameDuration,
                         ncConfig.step);

    // The cleaner validates the configuration against this geometry first.
    mainCleaner_ = std::make_unique<MainCleaner>(params_, ncConfig, loader->getNcInferConfig(),
                                                 loader->getVadInferConfig(), loader->getCsdInferConfig());
    // The resamplers are set up with frame lengths in place of rates, since each call converts
    // exactly one frame: 480 samples in and 160 out describe the same 3:1 ratio as 48000 and
    // 16000. They come after the cleaner so that the lengths have passed its validation.
    inputResampler_ = std::make_unique<NOLVO::DSP::Resampler>(
        params_.inputFrameSamples, params_.workingFrameSamples, NOLVO::DSP::Resampler::MONO,
        NOLVO::DSP::ResamplerInterface::MEDIUM);
    outputResampler_ = std::make_unique<NOLVO::DSP::Resampler>(
        params_.workingFrameSamples, params_.outputFrameSamples, NOLVO::DSP::Resampler::MONO,
        NOLVO::DSP::ResamplerInterface::MEDIUM);
    // With room for a whole frame reserved now, filling these buffers during process does not need
    // to allocate.
    converted_.reserve(params_.inputFrameSamples);
    samples_.reserve(params_.workingFrameSamples);
    cleaned_.reserve(params_.workingFrameSamples);
    resampledOutput_.reserve(params_.outputFrameSamples);
    // For the plain handler result_ is the sample vector itself, for the statistics handler a
    // structure with the samples in its frame member. The branch is chosen at compile time because
    // the other one would not compile for the given type.
    if constexpr (std::is_same_v<H, ResultHandler<T>>) {
        result_.reserve(params_.outputFrameSamples);
    } else {
        result_.frame.reserve(params_.outputFrameSamples);
    }
}

template <typename T, typename H>
Processor<T, H>::~Processor() = default;

template <typename T, typename H>
void Processor<T, H>::process(const std::vector<T>& frame) {
    // 1. The frame's options, asked exactly once, before any check.
    const PerFrameConfiguration cfg = supplier_ ? supplier_->supply() : kDefaultPerFrameConfiguration;
    // 2. Only whole stream frames.
    if (frame.size() != params_.inputFrameSamples) {
        // By this point the supplier has been asked, so a refused frame still uses up one set of
        // options, but neither the cleaner nor the resamplers have been touched.
        throw NOLVO::COMMON::RhuInvalidParameterException(
            "ERROR input dataSize or output dataSize is wrong \n input size must be " +
            std::to_string(params_.inputFrameSamples));
    }
    // 3. Options for the cleaner, samples at the working rate.
    mainCleaner_->setFrameConfig(cfg);
    toWorkingRate(frame);
    // 4. Clean; the cleaner always gives a whole frame.
    mainCleaner_->cleanNoise(samples_, cleaned_);
    // 5. Back to the output rate and sample type, then to the handler.
    deliver(cleaned_, cfg);
}

// Leaves one frame in samples_ at the working rate and in 16-bit scale; cleanNoise throws if its
// length is not the working frame length.
template <typename T, typename H>
void Processor<T, H>::toWorkingRate(const std::vector<T>& frame) {
    if constexpr (std::is_same_v<T, short>) {
        NOLVO::FpCommon::changeFrameType(frame, converted_);
        inputResampler_->resample(converted_, samples_);
        // Clamped after resampling because the filter can overshoot the range of its input.
        for (float& sample : samples_) {
            sample = clampSample(sample);
        }
    } else {
        // Float frames are resampled first, then scaled to the 16-bit range.
        inputResampler_->resample(frame, samples_);
        for (float& sample : samples_) {
            // 0.5 becomes 16384 and -1.0 becomes -32768, while 1.0 gives 32768 and is clamped to
            // 32767.
            sample = clampSample(sample * kFloatToSampleScale);
        }
    }
}

template <typename T, typename H>
void Processor<T, H>::deliver(const std::vector<float>& cleaned, const PerFrameConfiguration& cfg) {
    outputResampler_->resample(cleaned, resampledOutput_);
    const std::vector<float>& output = resampledOutput_;
    std::vector<T>* frame = nullptr;
    if constexpr (std::is_same_v<H, ResultHandler<T>>) {
        frame = &result_;
    } else {
        frame = &result_.frame;
    }
    // The length follows what the resampler produced, so the handler gets exactly those samples.
    frame->resize(output.size());
    for (size_t i = 0; i < output.size(); ++i) {
        // The clamp must come before the cast, since converting a NaN or an out-of-range float to
        // short is undefined. For short output 1.9 becomes 1 and -1.9 becomes -1; for float output
        // 16384 becomes 0.5.
        const float sample = clampSample(output[i]);
        if constexpr (std::is_same_v<T, short>) {
            // Truncation toward zero.
            (*frame)[i] = static_cast<short>(sample);
        } else {
            (*frame)[i] = sample * kSampleToFloatScale;
        }
    }
    // Runs after cleanNoise, which completes the frame's scores as its last step.
    if constexpr (std::is_same_v<H, ResultHandlerWithStats<T>>) {
        if (!cfg.statsDisabled) {
            NvStats::fillResultHandlerStatsByNvStats<T>(result_, mainCleaner_->statsCalculator().getStats());
        }
    }
    handler_->handle(result_);
}

// The member functions are defined in this source file, so a sample and handler pair not listed
// here would fail to link.
template class Processor<short, ResultHandler<short>>;
template class Processor<short, ResultHandlerWithStats<short>>;
template class Processor<float, ResultHandler<float>>;
template class Processor<float, ResultHandlerWithStats<float>>;

}  // namespace NOLVO::Audio::NoiseCancellation
