/*
 * Checks four window generators through both of their forms, one writing to a pointer with an
 * explicit output size and one filling a vector to its own length. Small windows are compared with
 * known values, larger ones with the symmetry or power property of their shape. A shared table
 * runs all four through the checks on buffer limits and bad arguments, so a generator added there
 * gets those checks but not the shape tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "nolvo/dsp/nolvo_dsp_window_functions.h"
#include "test_helpers.h"

namespace NOLVO::DSP {
namespace {

using PointerForm = void (*)(size_t, float*, size_t);
using VectorForm = void (*)(std::vector<float>&);

// The name must equal the generator's function name exactly, since it is compared with the one in
// the assertion report. The two pointer types also select the overload when a generator's address
// is taken.
struct Window {
    const char* name;
    PointerForm pointerForm;
    VectorForm vectorForm;
};

// Each row names the same generator twice; the field type decides which of its forms is stored.
const Window kWindows[] = {
    {"generateHanningWindowVector", &WindowFunctions::generateHanningWindowVector,
     &WindowFunctions::generateHanningWindowVector},
    {"generateHammingWindowVector", &WindowFunctions::generateHammingWindowVector,
     &WindowFunctions::generateHammingWindowVector},
    {"generateTriangularWindowVector", &WindowFunctions::generateTriangularWindowVector,
     &WindowFunctions::generateTriangularWindowVector},
    {"generateVorbisWindowVector", &WindowFunctions::generateVorbisWindowVector,
     &WindowFunctions::generateVorbisWindowVector},
};

// Prefills with -1, a value no expected window contains, so an element the generator skips shows
// up when compared with known values.
std::vector<float> make(VectorForm form, size_t n) {
    std::vector<float> w(n, -1.0f);
    form(w);
    return w;
}

TEST(WindowFunctions, SmallWindowsHaveTheirExactValues) {
    const float s = static_cast<float>(std::sin(M_PI / 4.0));
    struct Case {
        VectorForm form;
        std::vector<float> expected;
        const char* what;
    };
    // The length of the expected list sets the window size. Vorbis 4 at index 1 is sin(pi/2 *
    // sin^2(pi/4)) = sin(pi/4) = s. Hanning 2 is all zero because both samples are end points.
    const Case cases[] = {
        {&WindowFunctions::generateVorbisWindowVector, {0.0f, 1.0f}, "Vorbis 2"},
        {&WindowFunctions::generateVorbisWindowVector, {0.0f, s, 1.0f, s}, "Vorbis 4"},
        {&WindowFunctions::generateHanningWindowVector, {0.0f, 0.0f}, "Hanning 2"},
        {&WindowFunctions::generateHanningWindowVector, {0.0f, 1.0f, 0.0f}, "Hanning 3"},
        {&WindowFunctions::generateHammingWindowVector, {0.08f, 1.0f, 0.08f}, "Hamming 3"},
        {&WindowFunctions::generateTriangularWindowVector, {0.0f, 0.5f, 1.0f, 0.5f}, "triangular 4"},
        {&WindowFunctions::generateTriangularWindowVector, {0.0f, 0.4f, 1.0f, 0.6f, 0.0f}, "triangular 5"},
    };
    for (const Case& c : cases) {
        const std::vector<float> w = make(c.form, c.expected.size());
        for (size_t i = 0; i < w.size(); ++i) {
            EXPECT_NEAR(w[i], c.expected[i], 1e-7f) << c.what << " [" << i << "]";
        }
    }
}

TEST(WindowFunctions, VorbisIsPowerComplementaryAtHalfOverlap) {
    // Sizes must be even so that n / 2 is a whole overlap. For n = 4 the pairs are 0^2 + 1^2 = 1
    // and s^2 + s^2 = 1.
    for (size_t n : {size_t{960}, size_t{480}, size_t{64}, size_t{2}}) {
        const std::vector<float> w = make(&WindowFunctions::generateVorbisWindowVector, n);
        EXPECT_EQ(w[0], 0.0f);
        EXPECT_FLOAT_EQ(w[n / 2], 1.0f);
        double worst = 0.0;
        for (size_t i = 0; i < n / 2; ++i) {
            // Summed in double, so the error measured comes from the float window values and not
            // from this addition.
            const double sum = double(w[i]) * w[i] + double(w[i + n / 2]) * w[i + n / 2];
            worst = std::max(worst, std::abs(sum - 1.0));
        }
        EXPECT_LT(worst, 2e-7) << "n=" << n;
    }
}

TEST(WindowFunctions, SymmetricWindowsAreSymmetricAndPeriodicOnesAreNot) {
    // The odd size has a middle sample that is its own mirror; in the even size every sample has a
    // partner.
    for (size_t n : {size_t{961}, size_t{960}}) {
        const VectorForm symmetric[] = {&WindowFunctions::generateHanningWindowVector,
                                        &WindowFunctions::generateHammingWindowVector};
        for (VectorForm form : symmetric) {
            const std::vector<float> w = make(form, n);
            for (size_t i = 0; i < n; ++i) {
                ASSERT_NEAR(w[i], w[n - 1 - i], 1e-6f) << "n=" << n << " i=" << i;
            }
        }
    }
    // The periodic Vorbis window is symmetric about n/2, not about (n-1)/2.
    const std::vector<float> v = make(&WindowFunctions::generateVorbisWindowVector, 960);
    // Starts at 1 because v[0] would pair with v[960], one past the end. v[480] is the centre and
    // its own mirror.
    for (size_t i = 1; i < 480; ++i) {
        ASSERT_FLOAT_EQ(v[i], v[960 - i]);
    }
}

TEST(WindowFunctions, PointerFormFillsExactlyTheWindow) {
    for (const Window& window : kWindows) {
        // The 8-sample window starts at index 1, leaving one guard value on either side. A write
        // outside the window would change a 7.
        std::vector<float> buffer(10, 7.0f);
        window.pointerForm(8, buffer.data() + 1, 8);
        EXPECT_EQ(buffer[0], 7.0f) << window.name;
        EXPECT_EQ(buffer[9], 7.0f) << window.name;
        std::vector<float> viaVector(8);
        window.vectorForm(viaVector);
        EXPECT_TRUE(std::equal(viaVector.begin(), viaVector.end(), buffer.begin() + 1)) << window.name;
    }
}

TEST(WindowFunctions, BadArgumentsAssertBeforeWriting) {
    struct Case {
        size_t windowSize;
        bool nullOutput;
        size_t outSize;
        const char* message;
    };
    const Case cases[] = {
        {1, false, 1, "Window size must be greater than 1"},
        {0, false, 0, "Window size must be greater than 1"},
        {1, true, 5, "Window size must be greater than 1"},  // size is checked first
        {960, false, 480, "Window size must be equal to output size"},
        {4, true, 4, "Output pointer must not be null"},
    };
    for (const Window& window : kWindows) {
        for (const Case& c : cases) {
            // Larger than any size in the cases, so a generator that wrote 960 samples before
            // noticing the mismatch would stay inside the buffer and be caught by the comparison
            // below.
            std::vector<float> buffer(1000, 7.0f);
            float* out = c.nullOutput ? nullptr : buffer.data();
            // If nothing is raised, the helper returns a placeholder text, so a missing check
            // fails as a mismatch. The call is repeated below to read the function name.
            EXPECT_EQ(test::assertionMessage([&] { window.pointerForm(c.windowSize, out, c.outSize); }), c.message)
                << window.name << " size " << c.windowSize;
            EXPECT_EQ(test::assertionFunction([&] { window.pointerForm(c.windowSize, out, c.outSize); }),
                      window.name);
            EXPECT_EQ(buffer, std::vector<float>(1000, 7.0f)) << window.name << ": written before the check";
        }
        std::vector<float> empty;
        // An empty vector has size 0 and must be refused by the size check, as in the pointer
        // form.
        EXPECT_EQ(test::assertionMessage([&] { window.vectorForm(empty); }), "Window size must be greater than 1")
            << window.name;
    }
}

}  // namespace
}  // namespace NOLVO::DSP
