/*
 * Tests a real FFT at three layers: the Fft wrapper, the Dfti descriptor and the lower FFT object.
 * Accuracy is measured against a slow double-precision DFT and by a forward and backward round
 * trip. The refusal tests then pin down which layer rejects a bad size, with which exception type
 * or assertion, and with which text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <vector>

#include "nolvo/common/rhu_exception.h"
#include "nolvo/dsp/nolvo_dsp_dftkiss.h"
#include "nolvo/dsp/nolvo_dsp_fft.h"
#include "test_helpers.h"

namespace NOLVO::DSP {
namespace {

using Bins = std::vector<std::complex<float>>;

// Reference: the unnormalised real DFT in double precision, bins 0 .. n/2.
std::vector<std::complex<double>> naiveDft(const std::vector<float>& x) {
    const size_t n = x.size();
    // A real signal has a conjugate-symmetric spectrum, so bins 0 to n/2 carry all of it: 960
    // samples need 481 bins.
    std::vector<std::complex<double>> bins(n / 2 + 1);
    for (size_t k = 0; k < bins.size(); ++k) {
        std::complex<double> acc = 0.0;
        for (size_t t = 0; t < n; ++t) {
            // Reduce k*t modulo n first so the angle stays exact.
            const double angle = -2.0 * M_PI * static_cast<double>((k * t) % n) / static_cast<double>(n);
            acc += static_cast<double>(x[t]) * std::polar(1.0, angle);
        }
        bins[k] = acc;
    }
    return bins;
}

// Signal-to-error ratio in dB of a float result against a double reference.
template <typename Got, typename Want>
double snrDb(const std::vector<Got>& got, const std::vector<Want>& want) {
    // The loop runs over want, so got must be at least as long; callers assert the length first.
    // Identical non-zero inputs give a zero error and an infinite ratio, which still passes a
    // greater-than check.
    double signal = 0.0;
    double error = 0.0;
    for (size_t i = 0; i < want.size(); ++i) {
        signal += std::norm(std::complex<double>(want[i]));
        error += std::norm(std::complex<double>(want[i]) - std::complex<double>(got[i]));
    }
    return 10.0 * std::log10(signal / error);
}

class FftSizes : public ::testing::TestWithParam<size_t> {};

TEST_P(FftSizes, ForwardMatchesNaiveDftAndBackwardRestoresTheFrame) {
    const size_t n = GetParam();
    Fft fft(n, 1);
    for (unsigned seed = 1; seed <= 3; ++seed) {
        // The seed depends on both the loop count and n, so each size gets its own frames and a
        // failure can be repeated.
        const std::vector<float> frame = test::randomFrame(n, seed * 7919 + static_cast<unsigned>(n));
        Bins spectrum(5);  // wrong length on purpose: it is resized, never refused
        fft.computeForward(frame, spectrum);
        ASSERT_EQ(spectrum.size(), n / 2 + 1);
        // 110 dB means that the error energy is below 1e-11 of the signal energy, or roughly 3e-6
        // in amplitude.
        EXPECT_GT(snrDb(spectrum, naiveDft(frame)), 110.0) << "n=" << n << " seed=" << seed;
        // Bins 0 and n/2 are real by construction, not just nearly.
        EXPECT_EQ(spectrum.front().imag(), 0.0f);
        EXPECT_EQ(spectrum.back().imag(), 0.0f);

        std::vector<float> restored(3);
        // No scaling is needed after this call: the wrapper's backward transform undoes the
        // forward one, unlike the lower layer's pointer form, whose result is n times the signal.
        fft.computeBackward(spectrum, restored);
        ASSERT_EQ(restored.size(), n);
        EXPECT_GT(snrDb(restored, frame), 120.0) << "n=" << n << " seed=" << seed;
    }
}

TEST_P(FftSizes, ConstantAndImpulseHaveTheirClosedForms) {
    const size_t n = GetParam();
    Fft fft(n, 1);
    Bins spectrum;

    fft.computeForward(std::vector<float>(n, 0.25f), spectrum);
    // Bin 0 is the plain sum of the samples, so 960 samples of 0.25 give 240. In the other bins
    // the constant cancels out, leaving only rounding error.
    EXPECT_FLOAT_EQ(spectrum[0].real(), 0.25f * static_cast<float>(n));
    for (size_t k = 1; k < spectrum.size(); ++k) {
        ASSERT_LT(std::abs(spectrum[k]), 1e-4f) << "bin " << k;
    }

    std::vector<float> impulse(n, 0.0f);
    // An impulse at index 0 meets a phase factor of 1 in each bin, so the whole spectrum is 1 +
    // 0i. This also shows that the forward transform is unscaled.
    impulse[0] = 1.0f;
    fft.computeForward(impulse, spectrum);
    for (size_t k = 0; k < spectrum.size(); ++k) {
        ASSERT_NEAR(spectrum[k].real(), 1.0f, 1e-6f) << "bin " << k;
        ASSERT_NEAR(spectrum[k].imag(), 0.0f, 1e-6f) << "bin " << k;
    }
}

TEST_P(FftSizes, InverseIgnoresImaginaryPartsOfDcAndNyquist) {
    const size_t n = GetParam();
    Fft fft(n, 1);
    Bins spectrum;
    fft.computeForward(test::randomFrame(n, 5), spectrum);
    std::vector<float> clean;
    fft.computeBackward(spectrum, clean);

    // Large values are used so that any leak of these two imaginary parts into the output would
    // break the exact comparison below.
    spectrum.front().imag(123.0f);
    spectrum.back().imag(-45.0f);
    std::vector<float> dirty;
    fft.computeBackward(spectrum, dirty);
    EXPECT_EQ(clean, dirty);
}

TEST_P(FftSizes, WrongLengthsThrowWrongInputSize) {
    const size_t n = GetParam();
    Fft fft(n, 1);
    Bins spectrum;
    std::vector<float> samples;
    struct Case {
        const char* what;
        // The lambdas capture the transform and buffers by reference and run only in the loop
        // below, so those locals must outlive the table.
        std::function<void()> call;
        const char* expected;
    };
    const Case cases[] = {
        {"forward, one sample short", [&] { fft.computeForward(std::vector<float>(n - 1), spectrum); },
         "RHU exception was thrown in file src/dsp/src/nolvo_dsp_fft:32\nFunction: computeForward\n"
         "Message: Wrong input size"},
        {"forward, empty", [&] { fft.computeForward({}, spectrum); },
         "RHU exception was thrown in file src/dsp/src/nolvo_dsp_fft:32\nFunction: computeForward\n"
         "Message: Wrong input size"},
        {"backward, one bin short", [&] { fft.computeBackward(Bins(n / 2), samples); },
         "RHU exception was thrown in file src/dsp/src/nolvo_dsp_fft:44\nFunction: computeBackward\n"
         "Message: Wrong input size"},
        {"backward, one bin too many", [&] { fft.computeBackward(Bins(n / 2 + 2), samples); },
         "RHU exception was thrown in file src/dsp/src/nolvo_dsp_fft:44\nFunction: computeBackward\n"
         "Message: Wrong input size"},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const NOLVO::COMMON::RhuException& e) {
            // The whole text is compared, so the file name, number and function name inside the
            // message are part of what the test fixes.
            EXPECT_EQ(std::string(e.what()), c.expected) << c.what;
        }
    }
}

// Size 2 is the smallest even size: its spectrum has only bins 0 and 1, both real, so no ordinary
// complex bin lies between them.
INSTANTIATE_TEST_SUITE_P(PipelineWindows, FftSizes, ::testing::Values(size_t{960}, size_t{480}, size_t{2}));

// Sizes and shapes the transform refuses, with the message each gets.
TEST(FftRefusals, RefusedSizesThrowInvalidParameter) {
    struct Case {
        size_t signalSize;
        size_t batchSize;
        const char* message;
    };
    const Case cases[] = {
        {960, 2, "KISS FFT does not support batching yet"},
        {960, 0, "KISS FFT does not support batching yet"},
        {0, 1, "Signal size must be greater than 0"},
        {0, 2, "KISS FFT does not support batching yet"},  // batch is checked first
        {961, 1, "Failed to create dfti descriptor"},       // KISS's real transform needs even sizes
        {1, 1, "Failed to create dfti descriptor"},
    };
    for (const Case& c : cases) {
        try {
            // The constructor itself must throw. Only RhuInvalidParameterException is caught, so
            // another exception type fails the test, and its text is the bare message without the
            // file and function prefix seen in the wrong-length cases.
            Fft fft(c.signalSize, c.batchSize);
            ADD_FAILURE() << "Fft(" << c.signalSize << ", " << c.batchSize << ") was accepted";
        } catch (const NOLVO::COMMON::RhuInvalidParameterException& e) {
            EXPECT_STREQ(e.what(), c.message) << "Fft(" << c.signalSize << ", " << c.batchSize << ")";
        }
    }
}

TEST(FftRefusals, DescriptorNeedsTwoDimensions) {
    // The three configurations have one, three and no dimensions, and each is tried on a fresh
    // descriptor.
    for (const DftConfig& config : {DftConfig{{960}}, DftConfig{{1, 960, 1}}, DftConfig{}}) {
        Dfti dfti;
        try {
            dfti.initialize(config);
            ADD_FAILURE() << "accepted " << config.dimensions.size() << " dimensions";
        } catch (const NOLVO::COMMON::RhuInvalidParameterException& e) {
            EXPECT_STREQ(e.what(), "DFT must have 2 dimensions: batchSize x signalSize");
        }
    }
}

TEST(FftRefusals, RealToRealFormsAreNotImplemented) {
    Dfti dfti;
    // The descriptor is valid here. The float output vector selects the real-to-real overload, so
    // the exception comes from the form of the call and not from its size.
    dfti.initialize(DftConfig{{1, 8}});
    std::vector<float> out;
    try {
        dfti.computeForward(std::vector<float>(8), out);
        ADD_FAILURE();
    } catch (const NOLVO::COMMON::RhuException& e) {
        EXPECT_STREQ(e.what(),
                     "RHU exception was thrown in file src/dsp/src/nolvo_dsp_dftkiss:51\nFunction: computeForward\n"
                     "Message: Dfti::DftImpl::computeForward: Not implemented");
    }
    try {
        dfti.computeBackward(std::vector<float>(8), out);
        ADD_FAILURE();
    } catch (const NOLVO::COMMON::RhuException& e) {
        EXPECT_STREQ(e.what(),
                     "RHU exception was thrown in file src/dsp/src/nolvo_dsp_dftkiss:78\nFunction: computeBackward\n"
                     "Message: Dfti::DftImpl::computeBackward: Not implemented");
    }
}

TEST(FftRefusals, UninitialisedDescriptorThrowsInsteadOfCrashing) {
    Dfti dfti;
    Bins spectrum(5);
    std::vector<float> samples;
    // initialize was not called, so the refusal is a runtime error rather than the
    // invalid-parameter type used for bad configurations.
    EXPECT_THROW(dfti.computeForward(std::vector<float>(8), spectrum), NOLVO::COMMON::RhuRuntimeErrorException);
    EXPECT_THROW(dfti.computeBackward(spectrum, samples), NOLVO::COMMON::RhuRuntimeErrorException);
}

TEST(RealFft, LowerLayerAssertsOnSizesTheWrapperWouldRefuse) {
    const auto fft = FFT::create(8);
    ASSERT_TRUE(fft);
    EXPECT_EQ(fft->size(), 8u);
    // An odd size gives an empty result instead of an exception, so callers of create have to test
    // what they get.
    EXPECT_FALSE(FFT::create(7));
    Bins spectrum(5);
    std::vector<float> samples(8);
    const std::string message = "Input size must be equal to size";
    // Size 8 needs 8 samples and 5 bins. The four calls break one length each, on the input or the
    // output side, and all must raise the same assertion text.
    EXPECT_EQ(test::assertionMessage([&] { fft->computeForward(std::vector<float>(7), spectrum); }), message);
    EXPECT_EQ(test::assertionMessage([&] { fft->computeForward(samples.data(), 8, spectrum.data(), 4); }), message);
    EXPECT_EQ(test::assertionMessage([&] { fft->computeBackward(Bins(4), samples); }), message);
    EXPECT_EQ(test::assertionMessage([&] { fft->computeBackward(spectrum.data(), 5, samples.data(), 6); }), message);
    // The unscaled pointer form gives n times the signal.
    const std::vector<float> frame = test::randomFrame(8, 3, 1.0f);
    ASSERT_TRUE(fft->computeForward(frame, spectrum));
    ASSERT_TRUE(fft->computeBackward(spectrum.data(), spectrum.size(), samples.data(), samples.size()));
    for (size_t i = 0; i < 8; ++i) {
        // The factor 8 is the transform size: neither direction divides by n in this form, so a
        // caller has to scale the result.
        EXPECT_NEAR(samples[i], 8.0f * frame[i], 1e-5f);
    }
}

}  // namespace
}  // namespace NOLVO::DSP
