// The frame processor at the model's own rate (both resamplers are copies),
// where the cleaner's output can be checked sample by sample.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "nc_test_support.h"
#include "nolvo/common/rhu_exception.h"

namespace {

using namespace NcTest;

// rateHz has to equal the package's working rate, otherwise real resampling would make a
// comparison sample by sample meaningless. step is the hop, half the analysis window.
struct Geometry {
    const char* package;
    uint32_t rateHz;
    size_t step;
};
const Geometry kGeometries[] = {{"pro_plain", 32000, 480}, {"tel_nofreeze", 16000, 240}};
const uint32_t kFrameDurations[] = {10, 15, 20, 30, 32};

// Two routes must lead to the same delayed copy: level 0, where the mask is lifted to 1, and
// bypass. Bypass is run at level 100, so that its result cannot come from the level blend.
template <typename T>
void checkDelayedIdentity(const Geometry& g, uint32_t frameMs, bool bypass, double tolerance) {
    Harness<T> h(g.package, g.rateHz, frameMs);
    h.cfg.bypassProcessing = bypass ? 1 : 0;
    h.cfg.noiseSuppressionLevel = bypass ? 100.0f : 0.0f;
    const std::vector<float> x = testSignal(g.rateHz / 2, g.rateHz);
    h.feed(asSamples<T>(x));
    const std::vector<double> expected(x.begin(), x.end());
    const size_t delay = h.delay();
    SCOPED_TRACE(std::string(g.package) + " " + std::to_string(frameMs) + " ms" + (bypass ? " bypass" : " level 0"));
    // Guards the unsigned subtractions below, which would wrap on a short output. The delay is at
    // least one step: at 32 kHz with 10 ms frames it is 800, so 800 - 480 = 320 leading samples
    // must be zero.
    ASSERT_GT(h.output.size(), delay + g.step);
    // The stream starts with exact zeros until the first hop's second half.
    for (size_t p = 0; p < delay - g.step; ++p) {
        ASSERT_EQ(onScale(h.output[p]), 0.0) << "position " << p;
    }
    EXPECT_LE(maxDelayedError(h.output, expected, delay, 0, h.output.size() - delay), tolerance);
}

TEST(NcProcessor, LevelZeroAndBypassGiveTheInputDelayed) {
    for (const Geometry& g : kGeometries) {
        for (const uint32_t frameMs : kFrameDurations) {
            // Tolerances are in 16-bit units for both sample types, since maxDelayedError scales
            // floats by 32768. The short path needs a whole unit because its output is truncated,
            // the float path only room for rounding.
            checkDelayedIdentity<short>(g, frameMs, false, 1.0);
            checkDelayedIdentity<short>(g, frameMs, true, 1.0);
            checkDelayedIdentity<float>(g, frameMs, false, 0.05);
        }
    }
}

template <typename T>
void checkConstantGain(const Geometry& g, uint32_t frameMs, double tolerance) {
    Harness<T> h(g.package, g.rateHz, frameMs);
    const std::vector<float> x = testSignal(g.rateHz / 2, g.rateHz);
    h.feed(asSamples<T>(x));
    // A network gain of 0.5 reaches the output as 0.25. The reference also subtracts what the
    // dropped bin 0 takes away, so a plain 0.25 * x would not match where a windowed hop has a
    // mean.
    const std::vector<double> expected = constantMaskReference(x, g.step, kGain * kGain);
    SCOPED_TRACE(std::string(g.package) + " " + std::to_string(frameMs) + " ms");
    EXPECT_LE(maxDelayedError(h.output, expected, h.delay(), 0, h.output.size() - h.delay()), tolerance);
}

TEST(NcProcessor, ConstantBandGainGivesItsSquareAtFullLevel) {
    for (const Geometry& g : kGeometries) {
        for (const uint32_t frameMs : kFrameDurations) {
            checkConstantGain<short>(g, frameMs, 1.001);
            checkConstantGain<float>(g, frameMs, 0.05);
        }
    }
}

TEST(NcProcessor, FrozenInputAboveTheGateStillGetsTheMask) {
    // The freeze gate (700 / 710) never closes on a loud input.
    Harness<short> h("tel", 16000, 10);
    KindRecorder kinds;
    // Set the tap before the first feed, or early hops go unrecorded. It is passed as a pointer to
    // a local, which must live until the last feed.
    h.cleaner().setHopTap(&kinds);
    const std::vector<float> x = testSignal(8000, 16000);
    h.feed(asSamples<short>(x));
    for (const auto kind : kinds.kinds) {
        ASSERT_EQ(kind, HopTap::HopKind::Evaluated);
    }
    const std::vector<double> expected = constantMaskReference(x, 240, kGain * kGain);
    // Truncation toward zero: within one unit of the exact value.
    EXPECT_LE(maxDelayedError(h.output, expected, h.delay(), 0, h.output.size() - h.delay()), 1.001);
}

// A square wave of amplitude a has mean square a^2 in every window.
std::vector<float> squareWave(size_t n, double meanSquare) {
    // The amplitude is on the 16-bit scale and usually not whole, for example 26.55 for a mean
    // square of 705. Callers therefore divide by 32768 and use the float path; rounding to short
    // would shift the level against the gate.
    const auto a = static_cast<float>(std::sqrt(meanSquare));
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i) {
        x[i] = i % 2 ? a : -a;
    }
    return x;
}

TEST(NcProcessor, FreezeGateHasHysteresis) {
    // 15 ms at 16 kHz is 240 samples, exactly one step, so each frame runs one hop and hop numbers
    // map directly to segments.
    Harness<float> h("tel", 16000, 15);
    KindRecorder kinds;
    h.cleaner().setHopTap(&kinds);
    // Segments of 20 hops (240 samples each) at these window mean squares.
    const double segments[] = {10000.0, 705.0, 400.0, 705.0, 709.0, 720.0};
    // 705 lies between the thresholds and keeps whatever state came before: open after 10000,
    // frozen after 400. 709 is still below 710 and stays frozen, and 720 opens the gate again. A
    // single threshold could not give both answers for 705.
    const bool frozen[] = {false, false, true, true, true, false};
    for (const double meanSquare : segments) {
        std::vector<float> x = squareWave(20 * 240, meanSquare);
        for (float& v : x) {
            v /= 32768.0f;
        }
        h.feed(x);
    }
    ASSERT_EQ(kinds.kinds.size(), 6u * 20u);
    for (size_t s = 0; s < 6; ++s) {
        // Skip the hop whose window straddles two segments.
        for (size_t hop = s * 20 + 2; hop < s * 20 + 20; ++hop) {
            EXPECT_EQ(kinds.kinds[hop] == HopTap::HopKind::Frozen, frozen[s]) << "segment " << s << " hop " << hop;
        }
    }
}

TEST(NcProcessor, FrozenHopsGiveSilenceOrTheLevelShareOfTheBypass) {
    // The sines average a mean square of about 400 * 0.38 / 2 = 76, far under the freeze threshold
    // of 700, so the gate stays closed throughout.
    const std::vector<float> quiet = testSignal(8000, 16000, 20.0);
    Harness<float> full("tel", 16000, 10);
    full.feed(asSamples<float>(quiet));
    for (const float v : full.output) {
        // Exact zero is required: at level 100 a frozen hop leaves no residue.
        ASSERT_EQ(v, 0.0f);
    }
    Harness<float> half("tel", 16000, 10);
    half.cfg.noiseSuppressionLevel = 50.0f;
    half.feed(asSamples<float>(quiet));
    Harness<float> bypass("tel", 16000, 10);
    bypass.cfg.bypassProcessing = 1;
    bypass.feed(asSamples<float>(quiet));
    ASSERT_EQ(half.output.size(), bypass.output.size());
    for (size_t i = 0; i < half.output.size(); ++i) {
        // At level 50 a frozen hop's zero mask is lifted to 0.5, so the output is half the bypass.
        // The tolerance of 1e-7 is about 0.003 of a 16-bit unit.
        ASSERT_NEAR(half.output[i], 0.5f * bypass.output[i], 1e-7f);
    }
}

TEST(NcProcessor, LevelBlendThresholds) {
    const std::vector<float> x = asSamples<float>(testSignal(8000, 16000));
    // Each run builds a new harness, so no overlap or network history carries over and outputs can
    // be compared exactly.
    auto run = [&x](float level, bool bypass) {
        Harness<float> h("tel_nofreeze", 16000, 10);
        h.cfg.noiseSuppressionLevel = level;
        h.cfg.bypassProcessing = bypass ? 1 : 0;
        h.feed(x);
        return h.output;
    };
    const auto full = run(100.0f, false);
    // 99.99999 is the float just below 100: still no blend.
    EXPECT_EQ(run(99.99999f, false), full);
    // This level is about 13 float steps below 100, far enough for the blend to set in. The output
    // must differ from the full one, yet by less than 1e-5, about a third of a 16-bit unit.
    const auto almost = run(99.9999f, false);
    EXPECT_NE(almost, full);
    for (size_t i = 0; i < full.size(); ++i) {
        ASSERT_NEAR(almost[i], full[i], 1e-5f);
    }
    // Level 0 lifts every bin, bin 0 included, to 1: exactly the bypass.
    EXPECT_EQ(run(0.0f, false), run(100.0f, true));
}

TEST(NcProcessor, LoudFramesSkipTheNetwork) {
    // One hop per frame again, so hops 0 to 3 belong to the frames at 1000 and hops 4 to 7 to
    // those at 1001.
    Harness<float> h("tel_skip", 16000, 15);
    KindRecorder kinds;
    h.cleaner().setHopTap(&kinds);
    // The threshold is 1000: a frame peaking at exactly 1000 is not skipped.
    h.feed(asSamples<float>(squareWave(240 * 4, 1000.0 * 1000.0)));
    // 1000 and 1001 stay exact after the division by 32768, so the strict comparison at the
    // threshold is really what is tested. The skip has to act on the first loud frame, hop 4,
    // although half of its window still holds the quieter samples.
    h.feed(asSamples<float>(squareWave(240 * 4, 1001.0 * 1001.0)));
    ASSERT_EQ(kinds.kinds.size(), 8u);
    EXPECT_EQ(kinds.kinds[3], HopTap::HopKind::Evaluated);
    EXPECT_EQ(kinds.kinds[4], HopTap::HopKind::Skipped);
    EXPECT_EQ(kinds.masks[4], std::vector<float>(120, 1.0f));

    // Skipped throughout: the unity mask keeps everything but bin 0.
    Harness<float> loud("tel_skip", 16000, 15);
    const std::vector<float> x = testSignal(8000, 16000, 10000.0);
    loud.feed(asSamples<float>(x));
    // Unlike level 0, a unity mask from a skip does not restore bin 0, so the expected signal is
    // the reference with gain 1 and not the input itself.
    const auto expected = constantMaskReference(x, 240, 1.0);
    EXPECT_LE(maxDelayedError(loud.output, expected, loud.delay(), 0, loud.output.size() - loud.delay()), 0.05);
}

TEST(NcProcessor, FirstNetworkInputStartsWithTheSilenceFeature) {
    Harness<float> h("tel_nofreeze", 16000, 15);
    KindRecorder kinds;
    h.cleaner().setHopTap(&kinds);
    h.feed(asSamples<float>(testSignal(240 * 3, 16000)));
    ASSERT_EQ(kinds.inputs.size(), 3u);
    const std::vector<float>& first = kinds.inputs[0];
    // Four hops of 120 features, oldest hop first. Only the last 120 values come from real input;
    // the earlier ones stand for silence before the stream began.
    ASSERT_EQ(first.size(), 4u * 120u);
    // frameCount - 1 = 3 hops of (ln(lpsEps) - mu[j]) / sd[j], as the test
    // package sets mu[j] = j mod 7 and sd[j] = 1 + 0.25 (j mod 3).
    for (size_t i = 0; i < 3 * 120; ++i) {
        const size_t j = i % 120;
        // For j = 8 the mean is 1 and the deviation 1.5, which gives (6.9078 - 1) / 1.5 = 3.9385.
        const float expected = (std::log(1000.0f) - static_cast<float>(j % 7)) / (1.0f + 0.25f * (j % 3));
        ASSERT_NEAR(first[i], expected, 1e-5f) << i;
    }
    // Later hops see the last frameCount hops: the second input is the first
    // shifted by one hop.
    for (size_t i = 0; i < 3 * 120; ++i) {
        ASSERT_EQ(kinds.inputs[1][i], first[i + 120]);
    }
}

TEST(NcProcessor, CsdScoresFromTheSecondScoredHop) {
    struct Case {
        const char* package;
        uint32_t frameMs;
        std::vector<int32_t> voiceStates;
    };
    // 30 ms frames run two hops: the first frame averages "no score" (0) and
    // 0.8; 15 ms frames run one hop each.
    const Case cases[] = {{"pro_nofreeze", 30, {2, 1, 1}},
                          {"pro_nofreeze", 15, {2, 1, 1}},
                          {"pro_csd_low", 15, {2, 2, 2}},
                          {"tel_nofreeze", 15, {0, 0, 0}}};
    for (const Case& c : cases) {
        // The rate follows the package name, so the input is already at the working rate and the
        // hop counts per frame hold.
        const uint32_t rate = std::string(c.package).rfind("tel", 0) == 0 ? 16000 : 32000;
        Harness<short> h(c.package, rate, c.frameMs);
        const auto x = asSamples<short>(testSignal(h.frameSamples(), rate));
        for (size_t f = 0; f < c.voiceStates.size(); ++f) {
            h.feed(x);
            EXPECT_EQ(h.last.perFrameStats.voiceState, c.voiceStates[f]) << c.package << " " << c.frameMs << " frame " << f;
        }
    }
}

// Frames without statistics do not prepare the CSD, however many pass. When statistics come back,
// the first hop yields no score (state 2) and the second one does (state 1), just as at the start
// of a stream.
TEST(NcProcessor, CsdWaitsForAStatisticsHopAfterFramesWithout) {
    Harness<short> h("pro_nofreeze", 32000, 15);
    const auto x = asSamples<short>(testSignal(h.frameSamples(), 32000));
    h.cfg.statsDisabled = 1;
    for (int i = 0; i < 5; ++i) {
        h.feed(x);
    }
    h.cfg.statsDisabled = 0;
    h.feed(x);
    EXPECT_EQ(h.last.perFrameStats.voiceState, 2);
    h.feed(x);
    EXPECT_EQ(h.last.perFrameStats.voiceState, 1);
}

TEST(NcProcessor, StatisticsScoresAndSessionCounters) {
    Harness<short> h("pro_nofreeze", 32000, 10);
    // Session counters must be switched on before feeding, as the block and time totals below
    // count from the first frame.
    h.cfg.sessionStatsEnabled = 1;
    h.feed(asSamples<short>(testSignal(32000 * 2, 32000)));
    // Mask 0.25 on the cleaned part and 0.75 on the removed part: the removed
    // energy is 9 times the kept one, 15 log10(9) = 14.3 score points.
    const int voice = h.last.perFrameStats.voiceEnergy;
    const int noise = h.last.perFrameStats.noiseEnergy;
    EXPECT_GT(voice, 36);
    EXPECT_NEAR(noise - voice, 14.3, 2.0);
    const auto& s = h.last.sessionStats;
    // 200 frames of 10 ms: ten closed blocks, all talk; the CSD time covers
    // every frame.
    EXPECT_EQ(s.talkTimeMs, 2000);
    // Only the sums are fixed, because the split between the buckets depends on the signal. The
    // 1900 below leaves 100 ms for the first frames, which have no usable score yet.
    EXPECT_EQ(s.noiseIntensityMs[0] + s.noiseIntensityMs[1] + s.noiseIntensityMs[2] + s.noiseIntensityMs[3], 2000);
    EXPECT_EQ(s.csdAboveHalfMs + s.csdAtMostHalfMs + s.csdUnknownMs, 2000);
    EXPECT_GT(s.csdAboveHalfMs, 1900);
}

// Without a supplier the frames still run and are delivered, 25 for a quarter of a second at 10
// ms, but nothing is accumulated. The counters must be untouched zeros, not small values.
TEST(NcProcessor, WithoutSupplierNoStatisticsAreComputed) {
    Harness<short> h("pro_nofreeze", 32000, 10, 0, /*withSupplier=*/false);
    h.feed(asSamples<short>(testSignal(32000 / 4, 32000)));
    EXPECT_EQ(h.supplied, 0);
    EXPECT_EQ(h.handled, 25);
    const auto& stats = h.cleaner().statsCalculator().getStats();
    EXPECT_EQ(stats.voiceEnergy, 0.0);
    EXPECT_EQ(stats.noiseEnergy, 0.0);
    EXPECT_EQ(stats.csdUnknownMs + stats.csdAboveHalfMs + stats.csdAtMostHalfMs, 0u);
}

// The configuration is fetched before the length is checked, so a refused frame uses up one supply
// but never reaches the handler.
TEST(NcProcessor, WrongFrameLengthIsRefusedAfterOneSupply) {
    Harness<short> h("tel_nofreeze", 48000, 10);
    for (const size_t n : {size_t{0}, size_t{479}, size_t{481}}) {
        const int supplied = h.supplied;
        try {
            h.processor->process(std::vector<short>(n, 0));
            FAIL() << "accepted " << n << " samples";
        } catch (const NOLVO::COMMON::RhuInvalidParameterException& e) {
            EXPECT_EQ(std::string(e.what()), "ERROR input dataSize or output dataSize is wrong \n input size must be 480");
        }
        EXPECT_EQ(h.supplied, supplied + 1);
        EXPECT_EQ(h.handled, 0);
    }
    // A refusal must not spoil the session: the next frame of 48000 * 10 / 1000 = 480 samples goes
    // through.
    h.processor->process(std::vector<short>(480, 0));
    EXPECT_EQ(h.last.frame.size(), 480u);
}

TEST(NcProcessor, FloatSamplesAreClampedAndNanBecomesSilence) {
    Harness<float> h("tel_nofreeze", 16000, 10);
    // Level 0 makes the output a delayed copy with bin 0 included. That matters here, as the input
    // averages well above zero and a dropped bin 0 would hide the clamping.
    h.cfg.noiseSuppressionLevel = 0.0f;
    std::vector<float> x(16000 / 10, 1.0f);
    for (size_t i = 0; i < x.size(); i += 3) {
        x[i] = 2.0f;
    }
    for (size_t i = 1; i < x.size(); i += 3) {
        x[i] = std::numeric_limits<float>::quiet_NaN();
    }
    h.feed(x);
    const size_t delay = h.delay();
    for (size_t j = 0; j + delay < h.output.size(); ++j) {
        // By j % 3 the inputs are 2.0, NaN and 1.0. Both 2.0 and 1.0 come out as 32767 / 32768,
        // the largest 16-bit value, and the NaN as 0 without spreading to its neighbours in the
        // window.
        const float expected = j % 3 == 1 ? 0.0f : 32767.0f / 32768.0f;
        ASSERT_NEAR(h.output[j + delay], expected, 2e-6f) << j;
        ASSERT_LE(h.output[j + delay], 32767.0f / 32768.0f);
    }
}

// A NaN has to be caught before the conversion to short, which is undefined for it in C++. A
// single one left in the overlap would also carry into the next hop.
TEST(NcProcessor, NanMaskGivesSilenceNotGarbage) {
    Harness<short> h("tel_nan", 16000, 10);
    h.feed(asSamples<short>(testSignal(8000, 16000)));
    for (const short v : h.output) {
        ASSERT_EQ(v, 0);
    }
}

TEST(NcProcessor, DeepFilterSwitch) {
    try {
        Harness<short> h("deep", 16000, 10);
        FAIL() << "the deep-filter package was accepted";
    } catch (const NOLVO::COMMON::RhuInvalidConfigurationException& e) {
        EXPECT_NE(std::string(e.what()).find("deep-filter"), std::string::npos) << e.what();
    }
    // Only a JSON true selects it.
    Harness<short> h("deep_number", 16000, 10);
    h.feed(std::vector<short>(160, 0));
    EXPECT_EQ(h.handled, 1);
}

TEST(NcProcessor, DelayBelowTheOverlapAddBoundIsRaised) {
    struct Case {
        const char* package;
        uint32_t frameMs;
        size_t step, delay;
    };
    // 32 ms windows with 15 ms frames: the table's 28 ms become 31 ms; 6 ms
    // windows are not in the table at all.
    const Case cases[] = {{"wide_32ms", 15, 256, 496}, {"short_6ms", 10, 48, 80}};
    for (const Case& c : cases) {
        Harness<short> h(c.package, 16000, c.frameMs);
        EXPECT_EQ(h.delay(), c.delay);
        // With level 0 the run is a delayed copy, so a delay too short for the overlap-add would
        // show up as wrong samples, not just as a wrong number.
        h.cfg.noiseSuppressionLevel = 0.0f;
        const std::vector<float> x = testSignal(8000, 16000);
        h.feed(asSamples<short>(x));
        const std::vector<double> expected(x.begin(), x.end());
        EXPECT_LE(maxDelayedError(h.output, expected, h.delay(), 0, h.output.size() - h.delay()), 1.0) << c.package;
    }
}

TEST(NcProcessor, VoiceActivityGate) {
    const std::vector<float> x = testSignal(32000 / 2, 32000);
    Harness<short> pass("pro_vad_pass", 32000, 10);
    KindRecorder passKinds;
    pass.cleaner().setHopTap(&passKinds);
    pass.feed(asSamples<short>(x));
    for (const auto kind : passKinds.kinds) {
        ASSERT_EQ(kind, HopTap::HopKind::Evaluated);
    }
    const auto expected = constantMaskReference(x, 480, kGain * kGain);
    EXPECT_LE(maxDelayedError(pass.output, expected, pass.delay(), 0, pass.output.size() - pass.delay()), 1.001);

    // The blocking package closes the gate on every hop, even though the signal is the one that
    // passed above. At level 100 a gated hop must leave exact zeros.
    Harness<short> block("pro_vad_block", 32000, 10);
    KindRecorder blockKinds;
    block.cleaner().setHopTap(&blockKinds);
    block.feed(asSamples<short>(x));
    for (const auto kind : blockKinds.kinds) {
        ASSERT_EQ(kind, HopTap::HopKind::Gated);
    }
    for (const short v : block.output) {
        ASSERT_EQ(v, 0);
    }
    // A gated hop's noise energy is its raw input's; its voice energy is 0.
    EXPECT_EQ(block.last.perFrameStats.voiceEnergy, 0);
    EXPECT_GT(block.last.perFrameStats.noiseEnergy, 50);
}

TEST(NcProcessor, EveryOutputFrameHasTheOutputLength) {
    // Three rates take part: 44100 in, 16000 inside and 8000 out. A frame of 661 samples is
    // slightly less than 15 ms, so resampled frames would fall just short of 120; the length must
    // still be 8000 * 15 / 1000 = 120 each time.
    Harness<short> h("tel_nofreeze", 44100, 15, 8000);
    const auto x = asSamples<short>(testSignal(44100 / 5, 44100));
    const size_t n = h.frameSamples();
    ASSERT_EQ(n, 661u);
    for (size_t pos = 0; pos + n <= x.size(); pos += n) {
        h.processor->process(std::vector<short>(x.begin() + static_cast<long>(pos), x.begin() + static_cast<long>(pos + n)));
        ASSERT_EQ(h.last.frame.size(), 120u);
    }
}

}  // namespace

namespace {

// The processor drives its cleaner through the form that writes into its own
// vector; the value form, the separate-output form and the in-place form
// must give the same frames and statistics, hop state included.
TEST(NcProcessor, CleanerCallFormsGiveTheSameFrames) {
    for (const char* package : {"pro", "pro_vad_pass"}) {
        // The cleaner keeps state from hop to hop, so each call form needs a session of its own,
        // fed the same frames in step.
        Harness<short> byValue(package, 32000, 10);
        Harness<short> intoOther(package, 32000, 10);
        Harness<short> inPlace(package, 32000, 10);
        // Statistics on, so the CSD and statistics paths run too.
        const PerFrameConfiguration cfg{0, 0, 0, 1, 80.0f};
        // The cleaner is called directly and takes floats on the 16-bit scale, so the signal does
        // not go through asSamples. For the same reason the supplier is not consulted, and
        // setFrameConfig has to be called before each frame.
        const std::vector<float> x = testSignal(32000 / 2, 32000);
        const size_t n = byValue.cleaner().frameSamples();
        std::vector<float> out(4 * n, -1.0f);  // stale and longer than a frame
        for (size_t pos = 0; pos + n <= x.size(); pos += n) {
            std::vector<float> frame(x.begin() + static_cast<long>(pos), x.begin() + static_cast<long>(pos + n));
            for (auto* h : {&byValue, &intoOther, &inPlace}) {
                h->cleaner().setFrameConfig(cfg);
            }
            // The value form gets a copy, so the other two forms see the frame untouched whatever
            // it does with its argument.
            std::vector<float> scratch = frame;
            const std::vector<float> expected = byValue.cleaner().cleanNoise(scratch).value();
            intoOther.cleaner().cleanNoise(frame, out);
            std::vector<float> same = frame;
            inPlace.cleaner().cleanNoise(same, same);
            SCOPED_TRACE(std::string(package) + " at sample " + std::to_string(pos));
            ASSERT_EQ(expected.size(), n);
            // Comparing whole vectors also proves that out was cut from 4 * n to n and that no
            // stale -1 survived.
            ASSERT_EQ(out, expected);
            ASSERT_EQ(same, expected);
            const auto& a = byValue.cleaner().statsCalculator().getStats();
            const auto& b = intoOther.cleaner().statsCalculator().getStats();
            ASSERT_EQ(a.voiceEnergy, b.voiceEnergy);
            ASSERT_EQ(a.noiseEnergy, b.noiseEnergy);
            ASSERT_EQ(a.voiceProb, b.voiceProb);
        }
    }
}

}  // namespace
