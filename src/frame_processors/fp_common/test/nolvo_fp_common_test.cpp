/*
 * Checks the shared mask, normalisation, spectrum and octave-band arithmetic against small vectors
 * whose results can be worked out by hand. Most cases fill a vector, run one function on it in
 * place and compare the whole vector. Exact equality is used where the float results are exact or
 * must match bit for bit, a tolerance elsewhere. Refused inputs are told apart by assertion
 * message or exception type, and several cases then confirm that the vector was left as it was.
 * The tests share no state, but steps inside one test often build on the vector left by the step
 * before.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "nolvo/common/assert.h"
#include "nolvo/common/rhu_exception.h"
#include "nolvo/containers/cyclic_block_data.h"
#include "nolvo/fp_common/nolvo_fp_common.h"

namespace NOLVO::FpCommon {
namespace {

using Vec = std::vector<float>;

// Runs body and returns the message of the assertion it raises, so a test can tell which of
// several checks fired. The fixed text at the end matches no real message, so a missing assertion
// fails the comparison. Exceptions of other types pass through to the test.
template <typename Body>
std::string assertionMessage(Body&& body) {
    try {
        body();
    } catch (const NOLVO::COMMON::RhuAssertException& e) {
        return e.getInfo().message;
    }
    return "<no assertion>";
}

// Consecutive values make every element distinct, so a sum or mean shows exactly which elements
// went into it.
Vec counting(size_t n, float first = 0.0f) {
    Vec v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
}

TEST(FrameGeometry, SampleCountsAndTheLatencyTable) {
    // 32 * 44100 / 1000 is 1411.2 and the next case gives 661.5; both drop the fraction, so
    // rounding to nearest would fail on the second.
    EXPECT_EQ(getSampleCount(32, 44100), 1411u);
    EXPECT_EQ(getSampleCount(15, 44100), 661u);
    EXPECT_EQ(getSampleCount(44100, 15), 661u);
    EXPECT_EQ(getSampleCount(10, 48000), 480u);

    struct Case {
        size_t frameMs;
        size_t workingMs;
        size_t rate;
        size_t delay;
    };
    // Entries are stream frame, working frame, rate, expected samples. At 32/30 the table holds 29
    // ms, and 29 * 44100 / 1000 = 1278.9 is cut to 1278. The two zeros differ in cause: 25 has no
    // row, while 11 has no column in an existing row.
    const Case cases[] = {
        {10, 30, 16000, 400}, {32, 30, 44100, 1278}, {10, 25, 16000, 0},  {15, 32, 32000, 896},
        {15, 30, 32000, 480}, {32, 30, 32000, 928},  {40, 20, 16000, 160}, {32, 32, 16000, 256},
        {11, 30, 16000, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(calcDelay(c.frameMs, c.workingMs, c.rate), c.delay) << c.frameMs << "/" << c.workingMs;
    }
}

TEST(FrameGeometry, ConversionAndSampleRates) {
    // The extremes of int16_t are exactly representable in float, so exact equality holds and
    // would expose any scaling to -1..1.
    const std::vector<int16_t> frame = {-32768, -1, 0, 1, 32767};
    EXPECT_EQ(changeFrameType<float>(frame), (Vec{-32768.0f, -1.0f, 0.0f, 1.0f, 32767.0f}));
    // The per-frame form replaces whatever the caller's vector held.
    Vec reused(9, 5.0f);
    changeFrameType(frame, reused);
    EXPECT_EQ(reused, changeFrameType<float>(frame));
    for (int rate : {8000, 12000, 16000, 24000, 32000, 44100, 48000, 88200, 96000}) {
        EXPECT_EQ(intToSampleRate(rate), rate);
    }
    // The last two are ordinary audio rates that are still absent from the supported list, so
    // being a plausible rate is not enough.
    for (int rate : {0, -16000, 11025, 22050}) {
        try {
            intToSampleRate(rate);
            ADD_FAILURE() << rate;
        } catch (const NOLVO::COMMON::RhuRuntimeErrorException& e) {
            EXPECT_STREQ(e.what(), "FpCommon::intToSampleRate(): Unsupported sample rate.");
        }
    }
}

TEST(Statistics, EnergyTransformToStat) {
    // Energy equal to the reference cancels it out: the logarithm's argument becomes 10^(100/15),
    // and 15 * 100/15 = 100. A hundredth of that energy lowers the logarithm by about 2, hence 100
    // - 15 * 2 = 70. A hundred times more would give about 130 and is capped.
    EXPECT_DOUBLE_EQ(energyTransformToStat(0.5, 15, 0.5f), 100.0);
    EXPECT_NEAR(energyTransformToStat(0.005, 15, 0.5f), 70.0, 0.01);
    EXPECT_EQ(energyTransformToStat(0.0, 15, 0.5f), 0.0);
    EXPECT_EQ(energyTransformToStat(50.0, 15, 0.5f), 100.0);
}

TEST(MaskOperations, CalcRmPow) {
    Vec rm = {0.5f, 0.25f, 2.0f, 3.0f};
    calcRmPow(rm, 1.0f, 100, 200);  // power 1 returns before any check
    EXPECT_EQ(rm, (Vec{0.5f, 0.25f, 2.0f, 3.0f}));
    calcRmPow(rm, 2.0f, 2, 0);  // upper half only
    EXPECT_EQ(rm, (Vec{0.5f, 0.25f, 4.0f, 9.0f}));
    calcRmPow(rm, 0.0f, 1, 3);
    EXPECT_EQ(rm, (Vec{0.5f, 1.0f, 1.0f, 9.0f}));
    calcRmPow(rm, 0.5f, 0, 0);
    EXPECT_EQ(rm, (Vec{std::sqrt(0.5f), 1.0f, 1.0f, 3.0f}));
    // Three ways to break the range on four gains: reversed, past the end, and a start of 5 with
    // end 0. The last shows that 0 is replaced by the size before the check, which then sees 5 >
    // 4.
    for (auto [start, end] : {std::pair<size_t, size_t>{3, 2}, {0, 5}, {5, 0}}) {
        Vec before = rm;
        EXPECT_EQ(assertionMessage([&] { calcRmPow(rm, 2.0f, start, end); }), "Invalid start or end");
        EXPECT_EQ(rm, before);
    }
}

TEST(MaskOperations, CalcRmAddNulls) {
    Vec rm = {1.0f, 2.0f, 3.0f};
    calcRmAddNulls(rm, 1, 4, 6);
    EXPECT_EQ(rm, (Vec{0.0f, 1.0f, 2.0f, 3.0f, 0.0f, 0.0f}));

    // The band is moved within the vector: a start below, at and beyond the
    // band's own length, on vectors whose spare capacity holds stale values.
    struct Case {
        size_t start;
        int total;
        Vec expected;
    };
    const Case cases[] = {
        {0, 3, {1, 2, 3}},
        {0, 5, {1, 2, 3, 0, 0}},
        {2, 5, {0, 0, 1, 2, 3}},
        {3, 7, {0, 0, 0, 1, 2, 3, 0}},
        {5, 9, {0, 0, 0, 0, 0, 1, 2, 3, 0}},
    };
    for (const Case& c : cases) {
        // Shrinking from 16 to 3 keeps the storage, and the three-value assignment fits in it. The
        // later growth therefore reuses memory that held nines, which must come out as zeros.
        Vec band(16, 9.0f);
        band.resize(3);
        band = {1.0f, 2.0f, 3.0f};
        calcRmAddNulls(band, c.start, c.start + 3, c.total);
        EXPECT_EQ(band, c.expected) << "start " << c.start << " total " << c.total;
    }

    Vec band = {1.0f, 2.0f};
    EXPECT_EQ(assertionMessage([&] { calcRmAddNulls(band, 1, 4, 6); }), "Invalid inOut size");
    // The unsigned difference 2 - 4 wraps to a huge value, so a reversed range fails the same size
    // comparison as a wrong length.
    EXPECT_EQ(assertionMessage([&] { calcRmAddNulls(band, 4, 2, 6); }), "Invalid inOut size");
    // A band ending past the spectrum (a bad package) is refused, not written.
    try {
        // The range length 482 - 480 matches the two gains, so the size assertion passes and only
        // the comparison of end with total can refuse it.
        calcRmAddNulls(band, 480, 482, 481);
        ADD_FAILURE();
    } catch (const NOLVO::COMMON::RhuInvalidParameterException& e) {
        EXPECT_STREQ(e.what(), "FpCommon::calcRmAddNulls: end is beyond total");
    }
    EXPECT_EQ(band, (Vec{1.0f, 2.0f}));
    // A negative total has to be rejected before it is converted to size_t, where -1 would become
    // huge and pass the end check.
    EXPECT_THROW(calcRmAddNulls(band, 0, 2, -1), std::length_error);
    calcRmAddNulls(band, 0, 2, 2);  // end == total is fine
    EXPECT_EQ(band, (Vec{1.0f, 2.0f}));
}

TEST(MaskOperations, SmoothModifyBlendsAroundTheKnee) {
    const double a = 1.0, b = 3.0, c = 0.05;
    Vec rm = {0.0f, 0.05f, 0.5f, 1.0f};
    // The function overwrites its argument, so the original gains are kept to compute the expected
    // values.
    const Vec input = rm;
    calcRmSmoothModify(a, b, c, rm);
    for (size_t i = 0; i < rm.size(); ++i) {
        const double f = input[i];
        const double expected = f * f / (std::exp(-b * (f - c) / c) + 1.0) + f / (std::exp(a * (f - c) / c) + 1.0);
        EXPECT_FLOAT_EQ(rm[i], static_cast<float>(expected));
    }
    // At f = c both exponents are zero and both denominators are 2. At f = 1 the falling term is
    // about 1 / exp(19), far below the tolerance.
    EXPECT_FLOAT_EQ(rm[1], 0.5f * 0.05f * 0.05f + 0.5f * 0.05f);  // at the knee: half of each
    EXPECT_NEAR(rm[3], 1.0f, 1e-6f);                              // far above: f^2
}

TEST(MaskOperations, SmoothThresholdVolumeAndClip) {
    Vec rm = {1.0f, 0.0f};
    // coef weighs the new mask and 1 - coef the saved one: 0 * 0.75 + 0.25 * 1 = 0.25, then 1 *
    // 0.75 + 0.25 * 0 = 0.75.
    calcRmSmooth({0.0f, 1.0f}, rm, 2, 0.25f);
    EXPECT_EQ(rm, (Vec{0.25f, 0.75f}));
    EXPECT_EQ(assertionMessage([&] { calcRmSmooth({1.0f}, rm, 2, 0.5f); }), "Invalid saved_rm or rm size");
    EXPECT_EQ(assertionMessage([&] { calcRmSmooth({1.0f, 1.0f}, rm, 3, 0.5f); }), "Invalid saved_rm or rm size");

    Vec mask = {0.25f, 0.5f, 0.8f};
    // Only 0.25 lies below the threshold and becomes 0.25 * 0.25 / 0.5 = 0.125. A gain equal to
    // the threshold stays, as the comparison is strict.
    applyRmThreshold(mask, 0.5f);
    EXPECT_EQ(mask, (Vec{0.125f, 0.5f, 0.8f}));
    Vec empty;
    EXPECT_EQ(assertionMessage([&] { applyRmThreshold(empty, 0.5f); }), "Invalid rm size");

    Vec frame = {2.0f, -4.0f};
    inplaceVolumeUp(frame, 50.0f);
    EXPECT_EQ(frame, (Vec{3.0f, -6.0f}));

    Vec negativePeak = {-3.0f, 1.0f};
    // The largest signed value is 1, under the limit of 2, so -3 stays although its magnitude is
    // greater. In the next case the peak of 4 scales the whole frame by 2 / 4.
    applyClipFix(negativePeak, 2.0f);
    EXPECT_EQ(negativePeak, (Vec{-3.0f, 1.0f}));
    Vec positivePeak = {1.0f, 4.0f};
    applyClipFix(positivePeak, 2.0f);
    EXPECT_EQ(positivePeak, (Vec{0.5f, 2.0f}));
    EXPECT_EQ(assertionMessage([&] { applyClipFix(empty, 2.0f); }), "Invalid out size");
}

TEST(Normalisation, HistoryIsNormalisedFrameByFrame) {
    NOLVO::Containers::CyclicBlockData history(16);
    // The consumed nines would show up in the output if normalisation started at the beginning of
    // the buffer instead of at the unread position.
    history.append(Vec{9.0f, 9.0f});  // read already
    history.consume(2);
    history.append(Vec{1.0f, 10.0f, 3.0f, 30.0f});
    Vec out;
    // Two frames of two features use the same mu and sd: (1 - 1) / 2, (10 - 10) / 5, then (3 - 1)
    // / 2 = 1 and (30 - 10) / 5 = 4.
    calcMinusMuDivSd(out, history, {1.0f, 10.0f}, {2.0f, 5.0f});
    EXPECT_EQ(out, (Vec{0.0f, 0.0f, 1.0f, 4.0f}));

    EXPECT_EQ(assertionMessage([&] { calcMinusMuDivSd(out, history, {1.0f, 2.0f}, {1.0f}); }),
              "Invalid weightMu or weightSd size");
    EXPECT_EQ(assertionMessage([&] { calcMinusMuDivSd(out, history, {1.0f, 2.0f, 3.0f}, {1.0f, 1.0f, 1.0f}); }),
              "Invalid frames size");
    // Empty normalisation vectors (a bad package) are refused before any
    // division by their size.
    try {
        // Two empty vectors have equal sizes and so pass the first assertion; the separate
        // exception has to come before the remainder by mu.size().
        calcMinusMuDivSd(out, history, {}, {});
        ADD_FAILURE();
    } catch (const NOLVO::COMMON::RhuInvalidParameterException& e) {
        EXPECT_STREQ(e.what(), "FpCommon::calcMinusMuDivSd: weightMu and weightSd must not be empty");
    }
}

TEST(Normalisation, EpsFormsAndLogarithm) {
    Vec v = {3.0f, 5.0f};
    calcMinusMuDivSd(v, {1.0f, 1.0f}, {1.0f, 3.0f}, 1.0f);
    EXPECT_EQ(v, (Vec{1.0f, 1.0f}));
    EXPECT_EQ(assertionMessage([&] { calcMinusMuDivSd(v, {1.0f}, {1.0f}, 0.0f); }),
              "Invalid weightMu or inOut size");
    EXPECT_EQ(assertionMessage([&] { calcMinusMuDivSd(v, {1.0f, 1.0f}, {1.0f}, 0.0f); }),
              "Invalid weightMu or weightSd size");

    Vec w = {5.0f, 10.0f};
    // eps is added under the root: (5 - 1) / sqrt(1 + 3) = 2 and (10 - 2) / sqrt(1 + 15) = 2.
    calcMinusMUDivSqrtSD(w, {1.0f, 2.0f}, {3.0f, 15.0f}, 1.0f);
    EXPECT_EQ(w, (Vec{2.0f, 2.0f}));
    EXPECT_EQ(assertionMessage([&] { calcMinusMUDivSqrtSD(w, {1.0f}, {1.0f, 1.0f}, 0.0f); }),
              "Invalid weightMu or inOut size");
    EXPECT_EQ(assertionMessage([&] { calcMinusMUDivSqrtSD(w, {1.0f, 1.0f}, {1.0f}, 0.0f); }),
              "Invalid weightMu or weightSd size");

    Vec logs = {0.0f, std::exp(1.0f) - 1.0f};
    calcLogPlusConst(logs, 1.0f);
    EXPECT_FLOAT_EQ(logs[0], 0.0f);
    EXPECT_FLOAT_EQ(logs[1], 1.0f);
}

TEST(Spectra, ScaledPowerOfABinRange) {
    const std::vector<std::complex<float>> spectrum = {{3, 4}, {0, 1}, {1, 0}, {6, 8}};
    Vec out = {99.0f};
    // The scale is applied before squaring, so bin 3 with magnitude 10 gives (10 * 2)^2 = 400. The
    // old 99 must vanish, and the empty range below must leave an empty vector.
    calcRescaleAbsAndFiltr(spectrum, out, 2.0f, 1, 4);
    EXPECT_EQ(out, (Vec{4.0f, 4.0f, 400.0f}));
    calcRescaleAbsAndFiltr(spectrum, out, 2.0f, 2, 2);
    EXPECT_TRUE(out.empty());

    // Bit for bit the float magnitude of the complex value, on bins whose
    // magnitude is not a whole number.
    std::vector<std::complex<float>> bins;
    for (int k = 0; k < 64; ++k) {
        bins.emplace_back(std::sin(0.37f * k) * 3000.0f, std::cos(1.3f * k) * 170.0f + 0.1f * k);
    }
    calcRescaleAbsAndFiltr(bins, out, 0.73f, 0, bins.size());
    ASSERT_EQ(out.size(), bins.size());
    for (size_t k = 0; k < bins.size(); ++k) {
        // The multiplication order mirrors the function's, because the exact comparison would not
        // tolerate different rounding.
        const float scaled = std::abs(bins[k]) * 0.73f;
        EXPECT_EQ(out[k], scaled * scaled) << k;
    }
    EXPECT_EQ(assertionMessage([&] { calcRescaleAbsAndFiltr(spectrum, out, 1.0f, 0, 5); }), "Invalid data size");
    calcAbsSquare(spectrum, out);
    EXPECT_EQ(out, (Vec{25.0f, 1.0f, 1.0f, 100.0f}));
}

TEST(OctaveBands, ReducerSumsGroupsOctaveByOctave) {
    Vec v = counting(16);
    // With n = 2, 16 / 4 = 4 bins are kept, bins 4 to 7 are summed in pairs and bins 8 to 15 in
    // fours, leaving 4 + 2 + 2 values.
    vectorSizeReducer(v, 2);
    EXPECT_EQ(v, (Vec{0, 1, 2, 3, 4 + 5, 6 + 7, 8 + 9 + 10 + 11, 12 + 13 + 14 + 15}));

    Vec pairs = counting(16);
    vectorSizeReducer(pairs, 1);
    EXPECT_EQ(pairs, (Vec{0, 1, 2, 3, 4, 5, 6, 7, 17, 21, 25, 29}));

    Vec unchanged = counting(8);
    vectorSizeReducer(unchanged, 0);
    EXPECT_EQ(unchanged, counting(8));

    // The main cleaner's band layout: 480 bins, compress rate 4 -> 90 features.
    Vec bins(480, 1.0f);
    // 480 / 16 = 30 bins are kept, and each of the four octaves above, grouped by 2, 4, 8 and 16,
    // yields 15 sums: 30 + 4 * 15 = 90.
    vectorSizeReducer(bins, 4);
    EXPECT_EQ(bins.size(), 90u);

    Vec twelve = counting(12);
    EXPECT_EQ(assertionMessage([&] { vectorSizeReducer(twelve, 2); }), "Invalid data size");
    EXPECT_EQ(twelve, counting(12));
    // For such a large n the layout unit is reported as 0, which must be caught before it is used
    // as a divisor.
    EXPECT_EQ(assertionMessage([&] { vectorSizeReducer(twelve, 200); }), "Invalid data size");
}

TEST(OctaveBands, MeanReducerAcceptsTheExtraBinLayout) {
    Vec odd = counting(17);
    // The extra bin joins the kept part, so five values stay and the octaves start at 5 and 9
    // instead of 4 and 8: (5 + 6) / 2 = 5.5, (9 + 10 + 11 + 12) / 4 = 10.5.
    vectorSizeReducerMean(odd, 2);
    EXPECT_EQ(odd, (Vec{0, 1, 2, 3, 4, 5.5f, 7.5f, 10.5f, 14.5f}));
    Vec even = counting(16);
    vectorSizeReducerMean(even, 2);
    EXPECT_EQ(even, (Vec{0, 1, 2, 3, 4.5f, 6.5f, 9.5f, 13.5f}));
    Vec twelve = counting(12);
    EXPECT_EQ(assertionMessage([&] { vectorSizeReducerMean(twelve, 2); }), "Invalid data size");
}

TEST(OctaveBands, EnlargerSpreadsBandsAndInvertsTheLayout) {
    Vec v = {0, 1, 2, 3, 4, 5, 6, 7};
    vectorSizeEnlarger(v, 2);
    EXPECT_EQ(v, (Vec{0, 1, 2, 3, 4, 4, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7}));

    // Reducing an enlarged vector multiplies each band by its group size.
    for (size_t n : {size_t{0}, size_t{1}, size_t{3}, size_t{4}}) {
        // A multiple of n + 2 is required by the enlarger. With the factor 6, kept is 12 and
        // perOctave is 6 for every n tried.
        const size_t size = (n + 2) * 6;
        // Counting from 1 avoids a zero band, which would hide a wrong group factor.
        Vec bands = counting(size, 1.0f);
        Vec roundTrip = bands;
        vectorSizeEnlarger(roundTrip, n);
        ASSERT_EQ(roundTrip.size(), size * (size_t{1} << (n + 1)) / (n + 2)) << n;
        vectorSizeReducer(roundTrip, n);
        ASSERT_EQ(roundTrip.size(), size) << n;
        const size_t kept = size * 2 / (n + 2);
        size_t group = 2;
        size_t perOctave = kept / 2;
        for (size_t i = 0; i < size; ++i) {
            // The group stays 2 for the first octave above kept and doubles at each later octave
            // start, here at i = 18, 24 and 30 while within size.
            if (i >= kept && i > kept && (i - kept) % perOctave == 0) {
                group *= 2;
            }
            const float expected = i < kept ? bands[i] : bands[i] * static_cast<float>(group);
            EXPECT_EQ(roundTrip[i], expected) << "n=" << n << " i=" << i;
        }
    }
    Vec seven = counting(7);
    EXPECT_EQ(assertionMessage([&] { vectorSizeEnlarger(seven, 2); }), "Invalid data size");
    EXPECT_EQ(seven, counting(7));
}

}  // namespace
}  // namespace NOLVO::FpCommon
