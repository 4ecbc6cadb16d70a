// Shared helpers of the noise-cancellation tests: the generated test
// packages, a processor harness with a settable per-frame configuration, test
// signals and the reference output of a constant band mask.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "nolvo/framework/inherited_lambda.h"
#include "nolvo/nc/main_cleaner.h"
#include "nolvo/nc/nc_processor.h"

namespace NcTest {

using namespace NOLVO::Audio::NoiseCancellation;

inline std::string packagePath(const std::string& name) { return std::string(NC_TEST_PACKAGE_DIR) + "/" + name + ".zop"; }

inline std::vector<uint8_t> readPackage(const std::string& name) {
    std::ifstream file(packagePath(name), std::ios::binary);
    EXPECT_TRUE(file.good()) << "missing test package " << packagePath(name);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The band gain every test network gives (sigmoid of a zero bias).
constexpr double kGain = 0.5;

// A Processor<T, ResultHandlerWithStats<T>> over one test package, with a
// per-frame configuration the test can change between frames and every
// result collected.
template <typename T>
class Harness {
public:
    Harness(const std::string& package, uint32_t rateHz, uint32_t frameMs, uint32_t outputRateHz = 0,
            bool withSupplier = true)
        : bytes_(readPackage(package)),
          descriptor_{static_cast<NOLVO::Audio::FrameDuration>(frameMs), static_cast<NOLVO::Audio::SamplingRate>(rateHz)} {
        configuration_.outputSampleRate = static_cast<int32_t>(outputRateHz ? outputRateHz : rateHz);
        configuration_.modelBlob = bytes_.data();
        configuration_.modelBlobSize = bytes_.size();
        if (withSupplier) {
            supplier_ = NOLVO::makeSupplierHolder<PerFrameConfigurationSupplier>([this] {
                ++supplied;
                return cfg;
            });
        }
        handler_ = std::make_shared<NOLVO::InheritedLambdaForHandler<
            ResultHandlerWithStats<T>, ResultWithStats<T>&, std::function<void(ResultWithStats<T>&)>>>(
            [this](ResultWithStats<T>& r) {
                ++handled;
                last = r;
                output.insert(output.end(), r.frame.begin(), r.frame.end());
            });
        processor = std::make_unique<Processor<T, ResultHandlerWithStats<T>>>(descriptor_, configuration_, supplier_,
                                                                              handler_);
    }

    size_t frameSamples() const { return processor->params().inputFrameSamples; }
    uint64_t delay() const { return processor->params().delay; }
    MainCleaner& cleaner() { return processor->mainCleaner(); }

    // Feeds the signal frame by frame (a trailing partial frame is dropped).
    void feed(const std::vector<T>& signal) {
        const size_t n = frameSamples();
        for (size_t pos = 0; pos + n <= signal.size(); pos += n) {
            processor->process(std::vector<T>(signal.begin() + static_cast<std::ptrdiff_t>(pos),
                                              signal.begin() + static_cast<std::ptrdiff_t>(pos + n)));
        }
    }

    PerFrameConfiguration cfg{0, 0, 0, 1, 100.0f};
    int supplied = 0;
    int handled = 0;
    ResultWithStats<T> last{};
    std::vector<T> output;
    std::unique_ptr<Processor<T, ResultHandlerWithStats<T>>> processor;

private:
    std::vector<uint8_t> bytes_;
    NOLVO::Audio::StreamDescriptor descriptor_;
    Configuration configuration_;
    std::shared_ptr<PerFrameConfigurationSupplier> supplier_;
    std::shared_ptr<ResultHandlerWithStats<T>> handler_;
};

// A sum of three sines and a little noise, on the 16-bit scale, integer
// valued so that the 16-bit and float paths see the same samples.
inline std::vector<float> testSignal(size_t n, uint32_t rateHz, double amplitude = 6000.0, uint32_t seed = 7,
                                     double noiseFraction = 0.05, double frequencyScale = 1.0) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, amplitude * noiseFraction + 1e-12);
    std::vector<float> x(n);
    const double pi = 3.14159265358979323846;
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rateHz;
        const double f = frequencyScale;
        const double v = amplitude * (0.5 * std::sin(2 * pi * 440.0 * f * t) + 0.3 * std::sin(2 * pi * 1230.0 * f * t + 1.0) +
                                      0.2 * std::sin(2 * pi * 2870.0 * f * t + 2.0)) +
                         (noiseFraction > 0.0 ? noise(rng) : 0.0);
        x[i] = static_cast<float>(std::round(v));
    }
    return x;
}

template <typename T>
std::vector<T> asSamples(const std::vector<float>& x) {
    std::vector<T> out(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        if constexpr (std::is_same_v<T, short>) {
            out[i] = static_cast<short>(x[i]);
        } else {
            out[i] = x[i] / 32768.0f;
        }
    }
    return out;
}

template <typename T>
double onScale(T sample) {
    if constexpr (std::is_same_v<T, short>) {
        return sample;
    } else {
        return static_cast<double>(sample) * 32768.0;
    }
}

// The cleaner's output, in input time, for a band mask of constant gain g
// over every bin but bin 0: g^2 x minus what removing each hop's DC bin takes
// away (w[i] times the mean of the windowed hop, scaled by g^2). Computed in
// double with the same periodic Vorbis window.
inline std::vector<double> constantMaskReference(const std::vector<float>& x, size_t step, double gainSquared) {
    const size_t L = 2 * step;
    const double pi = 3.14159265358979323846;
    std::vector<double> w(L);
    for (size_t i = 0; i < L; ++i) {
        const double s = std::sin(pi * i / L);
        w[i] = std::sin(pi / 2 * s * s);
    }
    std::vector<double> out(x.size(), 0.0);
    for (size_t i = 0; i < x.size(); ++i) {
        out[i] = gainSquared * x[i];
    }
    // Hop k covers input [k*step - step, k*step + step).
    for (size_t k = 0; k * step < x.size() + step; ++k) {
        double mean = 0.0;
        for (size_t i = 0; i < L; ++i) {
            const long j = static_cast<long>(k * step + i) - static_cast<long>(step);
            mean += j >= 0 && static_cast<size_t>(j) < x.size() ? w[i] * x[static_cast<size_t>(j)] : 0.0;
        }
        mean /= static_cast<double>(L);
        for (size_t i = 0; i < L; ++i) {
            const long j = static_cast<long>(k * step + i) - static_cast<long>(step);
            if (j >= 0 && static_cast<size_t>(j) < x.size()) {
                out[static_cast<size_t>(j)] -= gainSquared * w[i] * mean;
            }
        }
    }
    return out;
}

// Largest |out[p] - expected[p - delay]| over the output positions whose
// input lies in [from, to).
template <typename T>
double maxDelayedError(const std::vector<T>& out, const std::vector<double>& expected, size_t delay, size_t from,
                       size_t to) {
    double worst = 0.0;
    for (size_t j = from; j < to && j + delay < out.size(); ++j) {
        worst = std::max(worst, std::fabs(onScale(out[j + delay]) - expected[j]));
    }
    return worst;
}

// Records the kind of every hop.
class KindRecorder : public HopTap {
public:
    void onHop(uint64_t, HopKind kind, const std::vector<float>& input, const std::vector<float>& mask) override {
        kinds.push_back(kind);
        inputs.push_back(input);
        masks.push_back(mask);
    }
    std::vector<HopKind> kinds;
    std::vector<std::vector<float>> inputs;
    std::vector<std::vector<float>> masks;
};

}  // namespace NcTest
