/*
 * Fills float buffers with window curves: two raised cosines, a triangle and the sine of a squared
 * sine. The pointer forms check their arguments first and then write all windowSize samples. The
 * vector forms pass the vector's own length as both sizes, so the caller must size the vector
 * beforehand. Angles are computed in double.
 */
#include "nolvo/dsp/nolvo_dsp_window_functions.h"

#include <cmath>

#include "dsp_errors.h"

namespace NOLVO::DSP {

namespace {

constexpr char kSource[] = "src/dsp/src/nolvo_dsp_window_functions";
constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;

// Report lines of one window's three checks.
struct CheckLines {
    uint64_t size;
    uint64_t equal;
    uint64_t null;
};

void checkWindowArguments(size_t windowSize, const float* out, size_t outSize, const CheckLines& lines,
                          const char* function) {
    // The raised cosine divides by windowSize - 1, so a size of 1 would divide by zero. An empty
    // vector breaks this rule before its data pointer is looked at.
    detail::assertAt(windowSize >= 2, "Window size must be greater than 1", kSource, lines.size, function);
    detail::assertAt(windowSize == outSize, "Window size must be equal to output size", kSource, lines.equal,
                     function);
    detail::assertAt(out != nullptr, "Output pointer must not be null", kSource, lines.null, function);
}

// a - b cos(2 pi i / (n - 1)): the symmetric raised-cosine family.
void fillRaisedCosine(double a, double b, size_t n, float* out) {
    // Dividing by n - 1 puts the last sample a full period after the first, so both ends equal a -
    // b. With a = b = 0.5 and n = 5 the samples are 0, 0.5, 1, 0.5, 0.
    const double step = kTwoPi / static_cast<double>(n - 1);
    for (size_t i = 0; i < n; ++i) {
        out[i] = static_cast<float>(a - b * std::cos(static_cast<double>(i) * step));
    }
}

}  // namespace

void WindowFunctions::generateHanningWindowVector(size_t windowSize, float* out, size_t outSize) {
    checkWindowArguments(windowSize, out, outSize, {14, 15, 16}, "generateHanningWindowVector");
    fillRaisedCosine(0.5, 0.5, windowSize, out);
}

void WindowFunctions::generateHanningWindowVector(std::vector<float>& out) {
    generateHanningWindowVector(out.size(), out.data(), out.size());
}

void WindowFunctions::generateHammingWindowVector(size_t windowSize, float* out, size_t outSize) {
    checkWindowArguments(windowSize, out, outSize, {32, 33, 34}, "generateHammingWindowVector");
    fillRaisedCosine(0.54, 0.46, windowSize, out);
}

void WindowFunctions::generateHammingWindowVector(std::vector<float>& out) {
    generateHammingWindowVector(out.size(), out.data(), out.size());
}

void WindowFunctions::generateTriangularWindowVector(size_t windowSize, float* out, size_t outSize) {
    checkWindowArguments(windowSize, out, outSize, {50, 51, 52}, "generateTriangularWindowVector");
    // half rounds down, so the two loops write 2 * half samples and an odd size leaves one over
    // for the last store. Size 5 gives 0, 0.4, 1, 0.6 and then 0.
    const size_t half = windowSize / 2;
    const double n = static_cast<double>(windowSize);
    for (size_t i = 0; i < half; ++i) {
        out[i] = static_cast<float>(2.0 * static_cast<double>(i) / n);
    }
    // The falling half subtracts in single precision.
    for (size_t i = 0; i < half; ++i) {
        out[half + i] = 1.0f - static_cast<float>(2.0 * static_cast<double>(i) / n);
    }
    if (windowSize % 2 != 0) {
        out[windowSize - 1] = 0.0f;
    }
}

void WindowFunctions::generateTriangularWindowVector(std::vector<float>& out) {
    generateTriangularWindowVector(out.size(), out.data(), out.size());
}

void WindowFunctions::generateVorbisWindowVector(size_t windowSize, float* out, size_t outSize) {
    checkWindowArguments(windowSize, out, outSize, {81, 82, 83}, "generateVorbisWindowVector");
    // The divisor is windowSize, not windowSize - 1, so an even window peaks at index windowSize /
    // 2: size 4 gives about 0, 0.707, 1, 0.707.
    const double step = kPi / static_cast<double>(windowSize);
    for (size_t i = 0; i < windowSize; ++i) {
        const double s = std::sin(static_cast<double>(i) * step);
        out[i] = static_cast<float>(std::sin(kHalfPi * (s * s)));
    }
}

void WindowFunctions::generateVorbisWindowVector(std::vector<float>& out) {
    generateVorbisWindowVector(out.size(), out.data(), out.size());
}

}  // namespace NOLVO::DSP
