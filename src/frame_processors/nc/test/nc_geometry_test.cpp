/*
 * Checks the arithmetic that turns rates, durations and the hop step into sample counts, delays
 * and feature counts, with no package or network involved. makeParams combines the sample counts
 * with a delay that is raised to Geometry::minimumDelay where the table falls short. checkFrontEnd
 * takes the resulting sizes and answers with a text that names the broken rule.
 */
#include <gtest/gtest.h>

#include "nolvo/nc/nc_geometry.h"
#include "nolvo/nc/nc_params.h"

namespace {

using NOLVO::Audio::NoiseCancellation::makeParams;
using NOLVO::Audio::NoiseCancellation::RescaleRange;
namespace Geometry = NOLVO::Audio::NoiseCancellation::Geometry;

TEST(NcParams, ShippedGeometriesFollowTheLatencyTable) {
    struct Case {
        uint64_t frameMs;
        uint64_t frameAt32k, delayAt32k, frameAt16k, delayAt16k;
    };
    // The delays expected here equal 2 * step - gcd(frame, step). For 32 ms at 32 kHz that is 960
    // - gcd(1024, 480) = 960 - 32 = 928; for 30 ms the gcd is the step itself, which leaves 480.
    const Case cases[] = {{10, 320, 800, 160, 400}, {15, 480, 480, 240, 240}, {20, 640, 800, 320, 400},
                          {30, 960, 480, 480, 240}, {32, 1024, 928, 512, 464}};
    for (const Case& c : cases) {
        const auto pro = makeParams(48000, c.frameMs, 48000, 32000, 30, 480);
        EXPECT_EQ(pro.workingFrameSamples, c.frameAt32k);
        EXPECT_EQ(pro.delay, c.delayAt32k) << c.frameMs << " ms";
        EXPECT_EQ(pro.workingWindowSamples, 960u);
        const auto tel = makeParams(8000, c.frameMs, 8000, 16000, 30, 240);
        EXPECT_EQ(tel.workingFrameSamples, c.frameAt16k);
        EXPECT_EQ(tel.delay, c.delayAt16k) << c.frameMs << " ms";
        // The shipped table already meets the overlap-add bound.
        EXPECT_EQ(pro.delay, Geometry::minimumDelay(c.frameAt32k, 480));
    }
}

TEST(NcParams, FrameSampleCountsTruncate) {
    EXPECT_EQ(makeParams(48000, 10, 48000, 32000, 30, 480).inputFrameSamples, 480u);
    EXPECT_EQ(makeParams(8000, 32, 8000, 32000, 30, 480).inputFrameSamples, 256u);
    // 44100 * 15 / 1000 is 661.5 and 44100 * 32 / 1000 is 1411.2; both lose their fraction.
    // Rounding the first to 662 would make callers send frames of the wrong length.
    EXPECT_EQ(makeParams(44100, 15, 44100, 32000, 30, 480).inputFrameSamples, 661u);
    EXPECT_EQ(makeParams(44100, 32, 16000, 32000, 30, 480).inputFrameSamples, 1411u);
    EXPECT_EQ(makeParams(16000, 32, 44100, 32000, 30, 480).outputFrameSamples, 1411u);
}

TEST(NcParams, DelayBelowTheBoundIsRaised) {
    // Working 32 ms with 15 ms frames: the table gives 28 ms, 31 ms are needed.
    EXPECT_EQ(makeParams(16000, 15, 16000, 16000, 32, 256).delay, 496u);
    // A working frame the table does not know gives 0 and is raised too.
    EXPECT_EQ(makeParams(16000, 10, 16000, 16000, 6, 48).delay, 80u);
}

TEST(NcGeometry, MinimumDelayAndFeatureCount) {
    EXPECT_EQ(Geometry::minimumDelay(960, 480), 480u);
    EXPECT_EQ(Geometry::minimumDelay(320, 480), 800u);
    EXPECT_EQ(Geometry::minimumDelay(1024, 480), 928u);
    // The three values agree with bins / 2^(rate + 1) * (rate + 2): 480 / 16 * 5 = 150, 240 / 8 *
    // 4 = 120 and 480 / 32 * 6 = 90. The division is why the band must be a multiple of 2^(rate +
    // 1).
    EXPECT_EQ(Geometry::featureCount(480, 3), 150u);
    EXPECT_EQ(Geometry::featureCount(240, 2), 120u);
    EXPECT_EQ(Geometry::featureCount(480, 4), 90u);
}

TEST(NcGeometry, FrontEndChecksNameTheBrokenRule) {
    // Start 1, exclusive end 481, and 481 coefficients, which is 960 / 2 + 1. The cases below each
    // change one thing from this valid set.
    const RescaleRange good{1, 481, 481, 100.0f, 2000.0f, true};
    EXPECT_EQ(Geometry::checkFrontEnd(960, 480, 3, 4, good, 150, 150, true), "");
    struct Case {
        const char* what;
        uint64_t window;
        int32_t step, compress, frameCount;
        RescaleRange range;
        size_t mu, sd;
        const char* expected;
    };
    // The band {2, 482} still has 480 bins but ends past 481, while {1, 473} stays inside but has
    // 472 bins, which 16 does not divide. A wrong count of deviations is also found under
    // weight_MU, because one message reports both counts.
    const Case cases[] = {
        {"window not twice the step", 960, 400, 3, 4, good, 150, 150, "not twice the step"},
        {"zero step", 960, 0, 3, 4, good, 150, 150, "step 0"},
        {"coefficient count", 960, 480, 3, 4, {1, 481, 480, 100.0f, 2000.0f, true}, 150, 150, "coefficientNumber"},
        {"band past the spectrum", 960, 480, 3, 4, {2, 482, 481, 100.0f, 2000.0f, true}, 150, 150, "passes"},
        {"empty band", 960, 480, 3, 4, {481, 481, 481, 100.0f, 2000.0f, true}, 150, 150, "empty"},
        {"band not a multiple", 960, 480, 3, 4, {1, 473, 481, 100.0f, 2000.0f, true}, 150, 150, "multiple"},
        {"means", 960, 480, 3, 4, good, 149, 150, "weight_MU"},
        {"deviations", 960, 480, 3, 4, good, 150, 151, "weight_MU"},
        {"frame count", 960, 480, 3, 0, good, 150, 150, "frameCount"},
        {"compress rate", 960, 480, -1, 4, good, 150, 150, "compressRate"},
        {"huge compress rate", 960, 480, 40, 4, good, 150, 150, "compressRate"},
    };
    for (const Case& c : cases) {
        const std::string problem =
            Geometry::checkFrontEnd(c.window, c.step, c.compress, c.frameCount, c.range, c.mu, c.sd, true);
        EXPECT_NE(problem.find(c.expected), std::string::npos) << c.what << ": " << problem;
    }
}

}  // namespace
