// FpCommon: arithmetic the frame processors share.
//
// Frame geometry (sample counts, the latency table), the suppression mask's
// post-network arithmetic (rm: one gain per frequency bin), feature
// normalisation, octave-band compression of bin vectors and its inverse,
// power spectra and the mapping of energies to 0..100 scores. Most functions
// work in place on a vector of floats; arithmetic is single precision unless
// noted.
//
// Failed size checks go through handleAssert (RhuAssertException) before
// anything is changed. Sizes that come from a model package (band ranges,
// normalisation vectors) are checked so that a bad package gives an exception
// instead of an out-of-bounds access.
//
// State: none, except the BLAS facade of applyClipFix, created on first use
// under the thread-safe static initialisation rule. Threading: any thread, on
// distinct vectors. Audio path: no lock; allocation only where a result must
// grow beyond its vector's capacity (the frame conversion's value form
// returns a new vector; its other form writes into the caller's).
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "nolvo/containers/cyclic_block_data.h"

namespace NOLVO::FpCommon {

// Element-wise conversion without scaling: changeFrameType<float>(int16Frame).
template <typename TOut, typename TIn>
std::vector<TOut> changeFrameType(const std::vector<TIn>& in) {
    return std::vector<TOut>(in.begin(), in.end());
}

// The same conversion into out, which keeps its storage from frame to frame.
template <typename TOut, typename TIn>
void changeFrameType(const std::vector<TIn>& in, std::vector<TOut>& out) {
    out.assign(in.begin(), in.end());
}

// durationMs * sampleRate / 1000, the quotient in double, truncated
// (either argument order gives the same count).
size_t getSampleCount(size_t durationMs, size_t sampleRate);

// Processing latency in samples at sampleRate for a stream frame duration and
// a working frame duration, from a fixed table; 0 for a pair not in it.
size_t calcDelay(size_t frameMs, size_t workingMs, size_t sampleRate);

// The rate unchanged when supported; RhuRuntimeErrorException
// "FpCommon::intToSampleRate(): Unsupported sample rate." otherwise.
int intToSampleRate(int rate);

// min(100, range * log10((10^(100/range) - 1) / reference * energy + 1)).
double energyTransformToStat(double energy, int range, float reference);

// rm[start .. end) raised to power (end 0 means rm.size()); power 1 does
// nothing, power 0 sets the range to 1.
void calcRmPow(std::vector<float>& rm, float power, size_t start, size_t end);

// rm becomes total zeros with the old rm at [start, end). Requires
// end - start == rm.size() (assertion) and end <= total
// (RhuInvalidParameterException); a negative total throws std::length_error.
void calcRmAddNulls(std::vector<float>& rm, size_t start, size_t end, int total);

// f -> f^2 / (exp(-b (f - c) / c) + 1) + f / (exp(a (f - c) / c) + 1), in double.
void calcRmSmoothModify(double a, double b, double c, std::vector<float>& rm);

// rm[i] = savedRm[i] * (1 - coef) + coef * rm[i]; both of size `size`.
void calcRmSmooth(const std::vector<float>& savedRm, std::vector<float>& rm, int size, float coef);

// Values below threshold become v^2 / threshold.
void applyRmThreshold(std::vector<float>& rm, float threshold);

// Every sample times percent / 100 + 1.
void inplaceVolumeUp(std::vector<float>& frame, float percent);

// Scales the frame so that its largest (signed) value is at most point.
void applyClipFix(std::vector<float>& frame, float point);

// out = (unread frames - mu) / sd, feature by feature, for a history of
// feature frames of mu.size() values each. mu and sd come from a package:
// empty ones throw RhuInvalidParameterException.
void calcMinusMuDivSd(std::vector<float>& out, const NOLVO::Containers::CyclicBlockData& frames,
                      const std::vector<float>& mu, const std::vector<float>& sd);

// inOut[i] = (inOut[i] - mu[i]) / (eps + sd[i]).
void calcMinusMuDivSd(std::vector<float>& inOut, const std::vector<float>& mu, const std::vector<float>& sd,
                      float eps);

// inOut[i] = (inOut[i] - mu[i]) / sqrt(eps + sd[i]).
void calcMinusMUDivSqrtSD(std::vector<float>& inOut, const std::vector<float>& mu, const std::vector<float>& sd,
                          float eps);

// v[i] = ln(c + v[i]).
void calcLogPlusConst(std::vector<float>& v, float c);

// out = (|spectrum[k]| * scale)^2 for k in [start, end).
void calcRescaleAbsAndFiltr(const std::vector<std::complex<float>>& spectrum, std::vector<float>& out, float scale,
                            size_t start, size_t end);

// out[k] = |spectrum[k]|^2.
void calcAbsSquare(const std::vector<std::complex<float>>& spectrum, std::vector<float>& out);

// Keeps the first v.size() / 2^n values and replaces each higher octave by
// group sums (groups of 2, doubling per octave); v.size() must be a multiple
// of 2^(n+1). v ends with v.size() * (n + 2) / 2^(n+1) values.
void vectorSizeReducer(std::vector<float>& v, size_t n);

// As vectorSizeReducer with group means; also accepts sizes 2^(n+1) k + 1.
void vectorSizeReducerMean(std::vector<float>& v, size_t n);

// Inverse layout of vectorSizeReducer: each band value copied to every bin of
// its group; v.size() must be a multiple of n + 2.
void vectorSizeEnlarger(std::vector<float>& v, size_t n);

}  // namespace NOLVO::FpCommon
