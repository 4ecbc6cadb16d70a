#include "nolvo/fp_common/nolvo_fp_common.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "nolvo/blas/nolvo_blas.h"
#include "nolvo/common/assert.h"
#include "nolvo/common/rhu_exception.h"

namespace NOLVO::FpCommon {

namespace {

// Assertion reports name a fixed repository-relative location so they read
// the same in every build.
constexpr char kSource[] = "src/frame_processors/fp_common/src/nolvo_fp_common";

void check(bool condition, const char* message, uint64_t line, const char* function) {
    if (!condition) {
        NOLVO::COMMON::handleAssert(message, kSource, line, function);
    }
}

// 2^(n+1), or 0 when it does not fit (such n come only from a broken
// configuration; no vector can be laid out for them).
size_t layoutUnit(size_t n) {
    return n < 62 ? size_t{1} << (n + 1) : 0;
}

// Latency in ms by working frame duration (rows) and stream frame duration.
struct DelayRow {
    size_t workingMs;
    size_t delayMs[6];
};
constexpr size_t kDelayFrameMs[6] = {10, 15, 20, 30, 32, 40};
constexpr DelayRow kDelayTable[] = {
    {20, {10, 15, 10, 10, 18, 10}},
    {30, {25, 15, 25, 15, 29, 25}},
    {32, {31, 28, 28, 30, 16, 28}},
};

// Replaces groups of bins above the kept part by one value each, octave by
// octave (groups of 2, doubling per octave). `offset` shifts the octave
// boundaries for the 2^m + 1 layout. Returns the new size.
template <typename Combine>
size_t reduceOctaves(std::vector<float>& v, size_t kept, size_t octaveBase, size_t offset, uint64_t endLine,
                     const char* function, Combine combine) {
    const size_t total = v.size();
    size_t write = kept;
    size_t read = kept;
    size_t group = 2;
    size_t octaveEnd = 2 * octaveBase + offset;
    while (read < total) {
        if (read >= octaveEnd) {
            group *= 2;
            octaveEnd = 2 * (octaveEnd - offset) + offset;
        }
        const size_t end = read + group;
        check(end <= total, "Invalid end", endLine, function);
        float sum = 0.0f;
        for (size_t i = read; i < end; ++i) {
            sum += v[i];
        }
        v[write++] = combine(sum, group);
        read = end;
    }
    return write;
}

}  // namespace

size_t getSampleCount(size_t durationMs, size_t sampleRate) {
    return static_cast<size_t>(static_cast<double>(durationMs * sampleRate) / 1000.0);
}

size_t calcDelay(size_t frameMs, size_t workingMs, size_t sampleRate) {
    for (const DelayRow& row : kDelayTable) {
        if (row.workingMs != workingMs) {
            continue;
        }
        for (size_t i = 0; i < std::size(kDelayFrameMs); ++i) {
            if (kDelayFrameMs[i] == frameMs) {
                return row.delayMs[i] * sampleRate / 1000;
            }
        }
    }
    return 0;
}

int intToSampleRate(int rate) {
    constexpr int kSupported[] = {8000, 12000, 16000, 24000, 32000, 44100, 48000, 88200, 96000};
    if (std::find(std::begin(kSupported), std::end(kSupported), rate) == std::end(kSupported)) {
        throw NOLVO::COMMON::RhuRuntimeErrorException("FpCommon::intToSampleRate(): Unsupported sample rate.");
    }
    return rate;
}

double energyTransformToStat(double energy, int range, float reference) {
    const double r = static_cast<double>(range);
    const double stat = r * std::log10((std::pow(10.0, 100.0 / r) - 1.0) / static_cast<double>(reference) * energy + 1.0);
    return std::min(100.0, stat);
}

void calcRmPow(std::vector<float>& rm, float power, size_t start, size_t end) {
    if (power == 1.0f) {
        return;
    }
    if (static_cast<float>(end) == 0.0f) {
        end = rm.size();
    }
    check(start <= end && end <= rm.size(), "Invalid start or end", 96, "calcRmPow");
    if (power == 0.0f) {
        std::fill(rm.begin() + static_cast<std::ptrdiff_t>(start), rm.begin() + static_cast<std::ptrdiff_t>(end), 1.0f);
        return;
    }
    for (size_t i = start; i < end; ++i) {
        rm[i] = std::pow(rm[i], power);
    }
}

void calcRmAddNulls(std::vector<float>& rm, size_t start, size_t end, int total) {
    check(end - start == rm.size(), "Invalid inOut size", 119, "calcRmAddNulls");
    if (total < 0) {
        throw std::length_error("FpCommon::calcRmAddNulls: negative total");
    }
    // The band range comes from a package: it must fit inside the result.
    if (end > static_cast<size_t>(total)) {
        throw NOLVO::COMMON::RhuInvalidParameterException("FpCommon::calcRmAddNulls: end is beyond total");
    }
    // In place, so a mask vector with room for the whole spectrum is not
    // reallocated every hop: the band moves up to start (end <= total, so it
    // never shrinks), the new tail comes zeroed from resize, and the front
    // is cleared.
    const size_t count = rm.size();
    rm.resize(static_cast<size_t>(total), 0.0f);
    std::copy_backward(rm.begin(), rm.begin() + static_cast<std::ptrdiff_t>(count),
                       rm.begin() + static_cast<std::ptrdiff_t>(end));
    std::fill(rm.begin(), rm.begin() + static_cast<std::ptrdiff_t>(std::min(start, count)), 0.0f);
}

void calcRmSmoothModify(double a, double b, double c, std::vector<float>& rm) {
    for (float& value : rm) {
        const double f = value;
        const double rising = f * f / (std::exp(-b * (f - c) / c) + 1.0);
        const double falling = f / (std::exp(a * (f - c) / c) + 1.0);
        value = static_cast<float>(rising + falling);
    }
}

void calcRmSmooth(const std::vector<float>& savedRm, std::vector<float>& rm, int size, float coef) {
    check(size >= 0 && savedRm.size() == rm.size() && rm.size() == static_cast<size_t>(size),
          "Invalid saved_rm or rm size", 144, "calcRmSmooth");
    const float keep = 1.0f - coef;
    for (size_t i = 0; i < rm.size(); ++i) {
        rm[i] = savedRm[i] * keep + coef * rm[i];
    }
}

void applyRmThreshold(std::vector<float>& rm, float threshold) {
    check(!rm.empty(), "Invalid rm size", 156, "applyRmThreshold");
    const float reciprocal = 1.0f / threshold;
    for (float& v : rm) {
        if (v < threshold) {
            v = v * (v * reciprocal);
        }
    }
}

void inplaceVolumeUp(std::vector<float>& frame, float percent) {
    const float factor = percent / 100.0f + 1.0f;
    for (float& sample : frame) {
        sample *= factor;
    }
}

void applyClipFix(std::vector<float>& frame, float point) {
    check(!frame.empty(), "Invalid out size", 175, "applyClipFix");
    // One facade for the process; created on first use, read-only afterwards.
    static const std::shared_ptr<NOLVO::BLAS::NolvoBlas> blas = NOLVO::BLAS::NolvoBlas::create();
    // The signed maximum: negative peaks are deliberately not considered.
    const float peak = *std::max_element(frame.begin(), frame.end());
    if (peak > point) {
        blas->vectorMultScalar(frame.data(), frame.size(), point / peak, frame.data(), frame.size());
    }
}

void calcMinusMuDivSd(std::vector<float>& out, const NOLVO::Containers::CyclicBlockData& frames,
                      const std::vector<float>& mu, const std::vector<float>& sd) {
    check(mu.size() == sd.size(), "Invalid weightMu or weightSd size", 189, "calcMinusMuDivSd");
    // Normalisation vectors come from a package; empty ones have no layout.
    if (mu.empty()) {
        throw NOLVO::COMMON::RhuInvalidParameterException(
            "FpCommon::calcMinusMuDivSd: weightMu and weightSd must not be empty");
    }
    const size_t n = frames.unreadSize();
    check(n % mu.size() == 0, "Invalid frames size", 190, "calcMinusMuDivSd");
    out.resize(n);
    const float* x = frames.unreadData();
    for (size_t base = 0; base < n; base += mu.size()) {
        for (size_t j = 0; j < mu.size(); ++j) {
            out[base + j] = (x[base + j] - mu[j]) / sd[j];
        }
    }
}

void calcMinusMuDivSd(std::vector<float>& inOut, const std::vector<float>& mu, const std::vector<float>& sd,
                      float eps) {
    check(mu.size() == inOut.size(), "Invalid weightMu or inOut size", 203, "calcMinusMuDivSd");
    check(sd.size() == mu.size(), "Invalid weightMu or weightSd size", 204, "calcMinusMuDivSd");
    for (size_t i = 0; i < inOut.size(); ++i) {
        inOut[i] = (inOut[i] - mu[i]) / (eps + sd[i]);
    }
}

void calcMinusMUDivSqrtSD(std::vector<float>& inOut, const std::vector<float>& mu, const std::vector<float>& sd,
                          float eps) {
    check(mu.size() == inOut.size(), "Invalid weightMu or inOut size", 215, "calcMinusMUDivSqrtSD");
    check(sd.size() == inOut.size(), "Invalid weightMu or weightSd size", 216, "calcMinusMUDivSqrtSD");
    for (size_t i = 0; i < inOut.size(); ++i) {
        inOut[i] = (inOut[i] - mu[i]) / std::sqrt(eps + sd[i]);
    }
}

void calcLogPlusConst(std::vector<float>& v, float c) {
    for (float& value : v) {
        value = std::log(c + value);
    }
}

void calcRescaleAbsAndFiltr(const std::vector<std::complex<float>>& spectrum, std::vector<float>& out, float scale,
                            size_t start, size_t end) {
    check(spectrum.size() >= end, "Invalid data size", 228, "calcRescaleAbsAndFiltr");
    // Sized once and written in place rather than appended bin by bin. The
    // magnitude is hypotf, which is all the complex absolute value calls.
    out.resize(end > start ? end - start : 0);
    for (size_t k = start; k < end; ++k) {
        const float scaled = std::hypot(spectrum[k].real(), spectrum[k].imag()) * scale;
        out[k - start] = scaled * scaled;
    }
}

void calcAbsSquare(const std::vector<std::complex<float>>& spectrum, std::vector<float>& out) {
    out.resize(spectrum.size());
    for (size_t k = 0; k < spectrum.size(); ++k) {
        const float re = spectrum[k].real();
        const float im = spectrum[k].imag();
        out[k] = im * im + re * re;
    }
}

void vectorSizeReducer(std::vector<float>& v, size_t n) {
    const size_t unit = layoutUnit(n);
    check(unit != 0 && v.size() % unit == 0, "Invalid data size", 296, "vectorSizeReducer");
    const size_t kept = v.size() >> n;
    const size_t size = reduceOctaves(v, kept, kept, 0, 310, "vectorSizeReducer",
                                      [](float sum, size_t) { return sum; });
    v.resize(size);
}

void vectorSizeReducerMean(std::vector<float>& v, size_t n) {
    const size_t unit = layoutUnit(n);
    const size_t total = v.size();
    const bool evenLayout = unit != 0 && total % unit == 0;
    const bool oddLayout = unit != 0 && total > 0 && (total - 1) % unit == 0;
    check(evenLayout || oddLayout, "Invalid data size", 265, "vectorSizeReducerMean");
    // A spectrum of 2^m + 1 bins keeps its extra bin in the unchanged part.
    const size_t offset = evenLayout ? 0 : 1;
    const size_t base = (total - offset) >> n;
    const size_t size = reduceOctaves(v, base + offset, base, offset, 284, "vectorSizeReducerMean",
                                      [](float sum, size_t group) { return sum / static_cast<float>(group); });
    v.resize(size);
}

void vectorSizeEnlarger(std::vector<float>& v, size_t n) {
    const size_t unit = layoutUnit(n);
    check(unit != 0 && v.size() % (n + 2) == 0, "Invalid data size", 322, "vectorSizeEnlarger");
    const size_t compressed = v.size();
    const size_t total = compressed * unit / (n + 2);
    const size_t kept = total >> n;
    v.resize(total);
    // Backwards, so every compressed value is read before its place is
    // overwritten: the top octave in groups of 2^n, halving per octave.
    size_t read = compressed;
    size_t write = total;
    size_t group = size_t{1} << n;
    size_t octaveStart = total / 2;
    while (write > kept) {
        if (write <= octaveStart) {
            group /= 2;
            octaveStart /= 2;
        }
        const float value = v[--read];
        write -= group;
        std::fill_n(v.begin() + static_cast<std::ptrdiff_t>(write), group, value);
    }
}

}  // namespace NOLVO::FpCommon
