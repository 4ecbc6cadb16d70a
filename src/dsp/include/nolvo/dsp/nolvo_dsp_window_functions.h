// Analysis and synthesis windows: Hanning, Hamming (both symmetric),
// triangular and Vorbis (both periodic).
//
// Every value is computed in double precision and stored as float. Each
// window has a pointer form (windowSize, out, outSize) and a vector form that
// fills a vector already sized to the window length (it is not resized).
// Before writing anything, the pointer form asserts, in this order:
// windowSize >= 2 "Window size must be greater than 1", windowSize == outSize
// "Window size must be equal to output size", out not null "Output pointer
// must not be null".
//
// The functions keep no state (they are static; calling them through an
// object works as well). Threading: any thread, any number at once.
// Audio path: no allocation; processors build their windows at construction.
#pragma once

#include <cstddef>
#include <vector>

namespace NOLVO::DSP {

class WindowFunctions {
public:
    // w[i] = 0.5 - 0.5 cos(2 pi i / (n - 1)); both ends 0.
    static void generateHanningWindowVector(size_t windowSize, float* out, size_t outSize);
    static void generateHanningWindowVector(std::vector<float>& out);

    // w[i] = 0.54 - 0.46 cos(2 pi i / (n - 1)); both ends 0.08.
    static void generateHammingWindowVector(size_t windowSize, float* out, size_t outSize);
    static void generateHammingWindowVector(std::vector<float>& out);

    // Rises from 0 in steps of 2/n to 1 at n/2 and falls again; for odd n the
    // last value is 0.
    static void generateTriangularWindowVector(size_t windowSize, float* out, size_t outSize);
    static void generateTriangularWindowVector(std::vector<float>& out);

    // w[i] = sin(pi/2 sin^2(pi i / n)); for even n, w[i]^2 + w[i + n/2]^2 = 1.
    static void generateVorbisWindowVector(size_t windowSize, float* out, size_t outSize);
    static void generateVorbisWindowVector(std::vector<float>& out);
};

}  // namespace NOLVO::DSP
