/*
 * Fake frame processing whose output can be worked out by hand from the input and the
 * configuration. The factory specialisations at the end go through build to a processor that
 * checks its package once, in the constructor. Each process call then fetches a configuration,
 * checks the frame, computes the output and hands it to the handler before returning, on the
 * caller's thread. Object counts are process-wide atomics, while the last configuration is kept
 * per thread. A processor's own frame counters have no lock, so its frames must arrive one at a
 * time.
 */
#include "test_nc_processor.h"

#include <cstring>
#include <string>

#include "nolvo/common/assert.h"
#include "nolvo/common/rhu_exception.h"
#include "nolvo/framework/nc_processor_factory.h"

namespace NolvoTest {

namespace NC = NOLVO::Audio::NoiseCancellation;

namespace {

// Per thread, so sessions running on other threads cannot overwrite what a test reads back.
thread_local NC::PerFrameConfiguration lastConfiguration{};

// The size test comes first so that memcmp never reads past the end of a short blob.
bool blobStartsWith(const NC::Configuration& configuration, const char* magic) {
    const size_t length = std::strlen(magic);
    return configuration.modelBlobSize >= length && std::memcmp(configuration.modelBlob, magic, length) == 0;
}

// Non-empty bytes take precedence: the path is compared only when the blob is null or its size is
// 0.
void checkPackage(const NC::Configuration& configuration) {
    const bool fromBytes = configuration.modelBlob != nullptr && configuration.modelBlobSize != 0;
    // This must precede the plain magic test, because "TESTNC-ASSERT" also starts with "TESTNC"
    // and would otherwise be accepted.
    if (fromBytes && blobStartsWith(configuration, kAssertingPackageMagic)) {
        NOLVO_ASSERT(false, "Test package asks for an assertion");
    }
    const bool readable = fromBytes ? blobStartsWith(configuration, kTestPackageMagic)
                                    : configuration.modelPath == kTestModelPath;
    if (!readable) {
        throw NOLVO::COMMON::RhuFileReadFailureException("TestNcProcessor: Cannot read model package");
    }
}

// Multiplies in 64 bits and drops any fraction: 10 ms at 16000 Hz gives 160 samples, 10 ms at
// 11025 Hz gives 110.
size_t sampleCount(NOLVO::Audio::FrameDuration duration, int32_t rateHz) {
    return static_cast<size_t>(static_cast<int64_t>(duration) * rateHz / 1000);
}

// The handler's type selects the overload, so process can make the same call for both kinds; this
// one ignores the configuration and counters.
template <typename T>
void deliver(NC::ResultHandler<T>& handler, std::vector<T>& frame, const NC::PerFrameConfiguration&, int, int,
             int) {
    handler.handle(frame);
}

template <typename T>
void deliver(NC::ResultHandlerWithStats<T>& handler, std::vector<T>& frame, const NC::PerFrameConfiguration& cfg,
             int framesProcessed, int framesWithStats, int durationMs) {
    typename NC::ResultHandlerWithStats<T>::value_type result{};
    result.frame = frame;
    if (cfg.statsDisabled == 0) {
        result.perFrameStats.voiceEnergy = static_cast<uint8_t>(cfg.noiseSuppressionLevel);
        // The narrowing wraps: frame 255 reports 255 and frame 256 reports 0.
        result.perFrameStats.noiseEnergy = static_cast<uint8_t>(framesProcessed);
        result.perFrameStats.voiceState = 1;
        if (cfg.sessionStatsEnabled != 0) {
            // With 10 ms frames and statistics disabled only for the second, the third frame
            // reports talkTimeMs 20 and csdUnknownMs 30.
            result.sessionStats.talkTimeMs = framesWithStats * durationMs;
            result.sessionStats.csdUnknownMs = framesProcessed * durationMs;
        }
    }
    handler.handle(result);
}

template <typename T, typename H>
class TestNcProcessor final : public NOLVO::FrameProcessorWithStreamDescriptor<T, NOLVO::Audio::StreamDescriptor> {
public:
    TestNcProcessor(const NOLVO::Audio::StreamDescriptor& descriptor, const NC::Configuration& configuration,
                    std::shared_ptr<NC::PerFrameConfigurationSupplier> supplier, std::shared_ptr<H> handler)
        : NOLVO::FrameProcessorWithStreamDescriptor<T, NOLVO::Audio::StreamDescriptor>(descriptor),
          supplier_(std::move(supplier)),
          handler_(std::move(handler)),
          durationMs_(static_cast<int>(descriptor.frameDuration)),
          inputSamples_(sampleCount(descriptor.frameDuration, static_cast<int32_t>(descriptor.samplingRate))),
          outputSamples_(sampleCount(descriptor.frameDuration, configuration.outputSampleRate)) {
        // The check must come before the increment: when it throws, the destructor does not run,
        // and a count already raised would never come down.
        checkPackage(configuration);
        processorCounters().live++;
    }

    ~TestNcProcessor() override { processorCounters().live--; }

    void finalize() override { processorCounters().finalized++; }

    void process(const std::vector<T>& frame) override {
        const NC::PerFrameConfiguration cfg = supplier_ ? supplier_->supply() : NC::kDefaultPerFrameConfiguration;
        // Recorded before the checks below, so a rejected frame still shows the configuration it
        // was given.
        lastConfiguration = cfg;
        if (frame.size() != inputSamples_) {
            throw NOLVO::COMMON::RhuInvalidParameterException(
                "ERROR input dataSize or output dataSize is wrong \n input size must be " +
                std::to_string(inputSamples_));
        }
        NOLVO_ASSERT(cfg.noiseSuppressionLevel >= 0.0f, "Negative suppression level");
        std::vector<T> output(outputSamples_);
        for (size_t i = 0; i < outputSamples_; ++i) {
            // The integer index stays below inputSamples_. From 160 to 80 samples, output 1 reads
            // input 2 and output 79 reads input 158; from 80 to 160, each input is used twice. For
            // short samples the cast truncates toward zero.
            output[i] = static_cast<T>(frame[i * inputSamples_ / outputSamples_] * cfg.noiseSuppressionLevel / 100.0f);
        }
        // Counted only after both checks pass and before delivery, so refused frames leave the
        // counters alone and the first delivered frame reports 1.
        ++framesProcessed_;
        if (cfg.statsDisabled == 0) {
            ++framesWithStats_;
        }
        deliver(*handler_, output, cfg, framesProcessed_, framesWithStats_, durationMs_);
    }

private:
    std::shared_ptr<NC::PerFrameConfigurationSupplier> supplier_;
    std::shared_ptr<H> handler_;
    int durationMs_;
    size_t inputSamples_;
    size_t outputSamples_;
    int framesProcessed_ = 0;
    int framesWithStats_ = 0;
};

template <typename T, typename H>
std::shared_ptr<NOLVO::FrameProcessorWithStreamDescriptor<T, NOLVO::Audio::StreamDescriptor>> build(
    const NOLVO::Audio::StreamDescriptor& descriptor, const NC::Configuration& configuration,
    std::shared_ptr<NC::PerFrameConfigurationSupplier> supplier, std::shared_ptr<H> handler) {
    return std::make_shared<TestNcProcessor<T, H>>(descriptor, configuration, std::move(supplier),
                                                   std::move(handler));
}

}  // namespace

// The terminator is not copied; zeros pad the magic to 64 bytes, so "TESTNC" is followed by 58 of
// them.
std::vector<uint8_t> makePackage(const char* magic) {
    std::vector<uint8_t> bytes(magic, magic + std::strlen(magic));
    bytes.resize(64, 0);
    return bytes;
}

// Built on first use and never reset here, so counts carry over between tests in one process.
ProcessorCounters& processorCounters() {
    static ProcessorCounters counters;
    return counters;
}

NC::PerFrameConfiguration lastSuppliedConfiguration() { return lastConfiguration; }

}  // namespace NolvoTest

namespace NOLVO {

using Audio::StreamDescriptor;
using Audio::NoiseCancellation::Configuration;
using Audio::NoiseCancellation::PerFrameConfigurationSupplier;
using Audio::NoiseCancellation::ResultHandler;
using Audio::NoiseCancellation::ResultHandlerWithStats;

// The form without a supplier forwards a null one to the first, which makes process use the
// default configuration. The first specialisation must stay ahead of the second, which calls it.
#define NOLVO_TEST_NC_FACTORIES(T, H)                                                                       \
    template <>                                                                                              \
    std::shared_ptr<FrameProcessorWithStreamDescriptor<T, StreamDescriptor>>                                 \
    createFrameProcessor<T, StreamDescriptor, Configuration, PerFrameConfigurationSupplier, H<T>>(           \
        const SdkConfig&, const StreamDescriptor& streamDescriptor, const Configuration& configuration,      \
        std::shared_ptr<PerFrameConfigurationSupplier> supplier, std::shared_ptr<H<T>> handler) {            \
        return NolvoTest::build<T, H<T>>(streamDescriptor, configuration, std::move(supplier),               \
                                         std::move(handler));                                                \
    }                                                                                                        \
    template <>                                                                                              \
    std::shared_ptr<FrameProcessorWithStreamDescriptor<T, StreamDescriptor>>                                 \
    createFrameProcessor<T, StreamDescriptor, Configuration, H<T>>(                                          \
        const SdkConfig& sdkConfig, const StreamDescriptor& streamDescriptor,                                \
        const Configuration& configuration, std::shared_ptr<H<T>> handler) {                                 \
        return createFrameProcessor<T, StreamDescriptor, Configuration, PerFrameConfigurationSupplier, H<T>>( \
            sdkConfig, streamDescriptor, configuration, nullptr, std::move(handler));                        \
    }

// One line per sample type and handler pair; a new pair needs its own line here.
NOLVO_TEST_NC_FACTORIES(short, ResultHandler)
NOLVO_TEST_NC_FACTORIES(short, ResultHandlerWithStats)
NOLVO_TEST_NC_FACTORIES(float, ResultHandler)
NOLVO_TEST_NC_FACTORIES(float, ResultHandlerWithStats)

#undef NOLVO_TEST_NC_FACTORIES

}  // namespace NOLVO
