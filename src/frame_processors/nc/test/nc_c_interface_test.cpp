// End to end through the runtime's C interface: sessions built from package
// bytes clean audio at every supported rate and frame duration with both
// package geometries.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "nc_test_support.h"
#include "nolvo/api/nolvo_audio_sdk_c.h"
#include "nolvo/nc/nc_params.h"

namespace {

using namespace NcTest;

// The runtime is started once per suite, not per test. The parameterized suite below inherits
// these functions and runs them again for itself, so the runtime has to start again after being
// destroyed in the same process.
class NcCInterface : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(nolvoGlobalInit(L"", nullptr, 6), 0); }
    static void TearDownTestSuite() { nolvoGlobalDestroy(); }
};

// Repeats what the tests need to know about a package to work out its delay. The values must agree
// with the package itself; both geometries have a step of 15 ms, 480 / 32000 and 240 / 16000.
struct PackageGeometry {
    const char* package;
    uint32_t workingRateHz;
    size_t step;
};
// GoogleTest finds this by argument-dependent lookup and prints the package name in place of the
// raw bytes of the struct.
void PrintTo(const PackageGeometry& g, std::ostream* os) { *os << g.package; }

const PackageGeometry kPackages[] = {{"pro_nofreeze", 32000, 480}, {"tel_nofreeze", 16000, 240}};
// The same geometries with the freeze gate (700 / 710) and, for voice
// isolation, the CSD classifier: the test signal stays far above the gate.
const PackageGeometry kGatedPackages[] = {{"pro", 32000, 480}, {"tel", 16000, 240}};
const uint32_t kRates[] = {8000, 16000, 24000, 32000, 44100, 48000};
const uint32_t kFrameDurations[] = {10, 15, 20, 30, 32};

// One int16 session over a whole signal; every frame must come back whole.
class Session {
public:
    // Only a pointer to the package bytes is kept in model_. The statistics test passes a
    // temporary that is gone once the constructor returns, so the pointer must not be read after
    // that.
    Session(const std::vector<uint8_t>& package, uint32_t rateHz, uint32_t frameMs, bool sessionStats = false) {
        model_ = NcModelInfo{L"", package.data(), package.size()};
        NcCreateParams params{static_cast<int32_t>(rateHz), static_cast<int32_t>(frameMs), static_cast<int32_t>(rateHz),
                              &model_, static_cast<uint8_t>(sessionStats), nullptr};
        handle = nolvoCreateNcInt16(&params);
        // Truncates when the duration is not a whole number of samples: 44100 Hz and 15 ms give
        // 661.5, so 661.
        frameSamples = static_cast<size_t>(static_cast<double>(rateHz) * frameMs / 1000.0);
    }
    ~Session() {
        // A handle of 0 means that creation failed, which leaves nothing to destroy.
        if (handle != 0) {
            nolvoDestroyNc(handle);
        }
    }

    // A tail shorter than a frame is dropped: 28800 samples at 48000 Hz in 32 ms frames of 1536
    // give 18 frames, or 27648 samples. The same stats object is passed for every frame, so the
    // caller reads it after the last one.
    std::vector<int16_t> run(const std::vector<float>& x, float level,
                             Nolvo::AudioSdk::PerFrameStats* stats = nullptr) {
        std::vector<int16_t> out;
        std::vector<int16_t> in(frameSamples), frame(frameSamples);
        for (size_t pos = 0; pos + frameSamples <= x.size(); pos += frameSamples) {
            for (size_t i = 0; i < frameSamples; ++i) {
                // Drops the fraction, so a sample can differ from the signal by just under 1; the
                // signal must stay within the int16 range.
                in[i] = static_cast<int16_t>(x[pos + i]);
            }
            const int status = nolvoProcessNcInt16(handle, in.data(), in.size(), frame.data(), frame.size(), level, stats);
            EXPECT_EQ(status, 0);
            out.insert(out.end(), frame.begin(), frame.end());
        }
        return out;
    }

    uint64_t handle = 0;
    size_t frameSamples = 0;

private:
    NcModelInfo model_{};
};

struct Alignment {
    size_t lag = 0;
    // Below what any real comparison gives in these tests, so an empty lag range leaves -1 and
    // fails the correlation checks.
    double correlation = -1.0;
};

// The integer lag in [from, to) that best aligns out with x over [begin, end).
Alignment bestLag(const std::vector<int16_t>& out, const std::vector<float>& x, size_t begin, size_t end, size_t from,
                  size_t to) {
    Alignment best;
    for (size_t lag = from; lag < to; ++lag) {
        // Dividing by both energies makes the result independent of gain: a copy at a quarter of
        // the level still gives 1. The energies are summed anew for each lag because the stretch
        // of out moves with it.
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (size_t j = begin; j < end && j + lag < out.size(); ++j) {
            xy += x[j] * static_cast<double>(out[j + lag]);
            xx += static_cast<double>(x[j]) * x[j];
            yy += static_cast<double>(out[j + lag]) * out[j + lag];
        }
        // Silence on either side counts as no correlation, which avoids a division by zero.
        const double c = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0.0;
        if (c > best.correlation) {
            best = {lag, c};
        }
    }
    return best;
}

// Needs a non-empty range inside v, as the sum is divided by end - begin without a check.
double rms(const std::vector<int16_t>& v, size_t begin, size_t end) {
    double sum = 0.0;
    for (size_t i = begin; i < end; ++i) {
        sum += static_cast<double>(v[i]) * v[i];
    }
    return std::sqrt(sum / static_cast<double>(end - begin));
}

double rms(const std::vector<float>& v, size_t begin, size_t end) {
    double sum = 0.0;
    for (size_t i = begin; i < end; ++i) {
        sum += static_cast<double>(v[i]) * v[i];
    }
    return std::sqrt(sum / static_cast<double>(end - begin));
}

// At the model's own rate the resamplers are copies: exact delayed output.
TEST_F(NcCInterface, ExactDelayAndGainWhereTheResamplersAreCopies) {
    std::vector<PackageGeometry> all(std::begin(kPackages), std::end(kPackages));
    all.insert(all.end(), std::begin(kGatedPackages), std::end(kGatedPackages));
    for (const PackageGeometry& g : all) {
        const std::vector<uint8_t> package = readPackage(g.package);
        for (const uint32_t frameMs : kFrameDurations) {
            SCOPED_TRACE(std::string(g.package) + " " + std::to_string(frameMs) + " ms");
            // With the same rate on every side the delay is a whole number of output samples, so
            // samples can be compared one by one with no search for the lag.
            const size_t delay = makeParams(g.workingRateHz, frameMs, g.workingRateHz, g.workingRateHz, 30,
                                            static_cast<int32_t>(g.step))
                                     .delay;
            const std::vector<float> x = testSignal(g.workingRateHz / 2, g.workingRateHz);
            Session identity(package, g.workingRateHz, frameMs);
            ASSERT_NE(identity.handle, 0u);
            const auto clean = identity.run(x, 0.0f);
            const std::vector<double> same(x.begin(), x.end());
            // The last delay samples of the input have not come out yet, so the comparison stops
            // that far before the end. The tolerance of 1 covers the fraction lost in the
            // conversion to int16.
            EXPECT_LE(maxDelayedError(clean, same, delay, 0, clean.size() - delay), 1.0);

            // A new session, so that nothing buffered during the level 0 run reaches this one.
            Session full(package, g.workingRateHz, frameMs);
            const auto masked = full.run(x, 100.0f);
            const auto expected = constantMaskReference(x, g.step, kGain * kGain);
            EXPECT_LE(maxDelayedError(masked, expected, delay, 0, masked.size() - delay), 1.001);
        }
    }
}

// Every supported rate and frame duration: the output is the input, delayed
// by a fixed lag, at level 0, and a quarter of it (the squared band gain) at
// level 100. One test per package and rate.
class NcCInterfaceRates : public NcCInterface,
                          public ::testing::WithParamInterface<std::tuple<PackageGeometry, uint32_t>> {};

TEST_P(NcCInterfaceRates, EveryFrameDuration) {
    const PackageGeometry g = std::get<0>(GetParam());
    const uint32_t rate = std::get<1>(GetParam());
    const std::vector<uint8_t> package = readPackage(g.package);
    for (const uint32_t frameMs : kFrameDurations) {
        SCOPED_TRACE(std::string(g.package) + " " + std::to_string(rate) + " Hz " + std::to_string(frameMs) + " ms");
        // Low tones, so that a fractional resampling lag costs little
        // correlation even at 8000 Hz.
        const std::vector<float> x = testSignal(rate * 6 / 10, rate, 6000.0, 7, 0.0, 0.6);
        Session identity(package, rate, frameMs);
        ASSERT_NE(identity.handle, 0u);
        const auto clean = identity.run(x, 0.0f);
        ASSERT_EQ(clean.size() % identity.frameSamples, 0u);
        // The delay is counted at the working rate and converted to the session rate: 960 samples
        // at 32000 Hz would be 1440 at 48000 Hz. The resamplers can add their own lag, so this
        // only places the search range.
        const size_t cleanerLag = static_cast<size_t>(
            static_cast<double>(
                makeParams(rate, frameMs, rate, g.workingRateHz, 30, static_cast<int32_t>(g.step)).delay) *
            rate / g.workingRateHz);
        // The subtraction is unsigned and would wrap for a lag below 100.
        const size_t from = cleanerLag > 100 ? cleanerLag - 100 : 0;
        // Two stretches after the start-up, each ending before the lagged
        // output runs out.
        const size_t half = clean.size() / 2;
        // Equals the upper end of the lag search, so each lag tried stays inside the output and
        // all are judged on equally long stretches.
        const size_t margin = cleanerLag + 200;
        const Alignment first = bestLag(clean, x, rate / 20, half - margin, from, cleanerLag + 200);
        const Alignment second = bestLag(clean, x, half, clean.size() - margin, from, cleanerLag + 200);
        EXPECT_GT(first.correlation, 0.95);
        EXPECT_GT(second.correlation, 0.95);
        // Equal lags in both halves show that the delay does not drift. One sample of difference
        // is allowed because a fractional lag may round either way.
        EXPECT_NEAR(static_cast<double>(first.lag), static_cast<double>(second.lag), 1.0);

        Session full(package, rate, frameMs);
        const auto masked = full.run(x, 100.0f);
        const size_t lag = second.lag;
        // Compares the same stretch of signal on both sides by shifting the output by the lag
        // found at level 0; both sessions have the same delay. The accepted ratio is 0.23 to 0.27.
        const double ratio =
            rms(masked, half + lag, clean.size() - margin + lag) / rms(x, half, clean.size() - margin);
        EXPECT_NEAR(ratio, kGain * kGain, 0.02);
    }
}

INSTANTIATE_TEST_SUITE_P(AllRates, NcCInterfaceRates,
                         ::testing::Combine(::testing::ValuesIn(kPackages), ::testing::ValuesIn(kRates)),
                         [](const ::testing::TestParamInfo<NcCInterfaceRates::ParamType>& info) {
                             // Test names must be unique and may hold only letters, digits and
                             // underscores. Two packages and six rates give twelve names, such as
                             // pro_nofreeze_44100.
                             return std::string(std::get<0>(info.param).package) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

TEST_F(NcCInterface, StatisticsThroughTheInterface) {
    struct Case {
        const char* package;
        uint32_t rateHz;
        int32_t voiceState;
    };
    const Case cases[] = {{"pro_nofreeze", 48000, 1}, {"tel_nofreeze", 8000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.package);
        Session session(readPackage(c.package), c.rateHz, 10, /*sessionStats=*/true);
        ASSERT_NE(session.handle, 0u);
        Nolvo::AudioSdk::PerFrameStats frame{};
        // Two seconds in 10 ms frames are 200 frames, and the per-frame values checked next belong
        // to the last of them.
        session.run(testSignal(c.rateHz * 2, c.rateHz), 100.0f, &frame);
        EXPECT_EQ(frame.voiceState, c.voiceState);
        EXPECT_GT(frame.voiceEnergy, 36);
        EXPECT_GT(frame.noiseEnergy, frame.voiceEnergy);
        Nolvo::AudioSdk::SessionStats stats{};
        ASSERT_EQ(nolvoGetNcSessionStats(session.handle, &stats), 0);
        EXPECT_EQ(stats.talkTimeMs, 2000);
        // Each frame falls into exactly one of the three counters, so they add up to the whole
        // signal.
        EXPECT_EQ(stats.csdAboveHalfMs + stats.csdAtMostHalfMs + stats.csdUnknownMs, 2000);
        // The package with voice state 0 is expected to give no voice probability for any frame,
        // the other to give one for every frame.
        EXPECT_EQ(stats.csdUnknownMs, c.voiceState == 0 ? 2000 : 0);
        // Noise time is added by full blocks only, so this total also requires the 200 frames to
        // divide evenly into blocks.
        EXPECT_EQ(stats.noiseIntensityMs[0] + stats.noiseIntensityMs[1] + stats.noiseIntensityMs[2] +
                      stats.noiseIntensityMs[3],
                  2000);
    }
}

TEST_F(NcCInterface, BrokenPackagesAreRefusedAtCreation) {
    // The rate and duration are ones that work elsewhere in these tests, so a refusal comes from
    // the package. EXPECT lets the loop go on to the remaining names after a failure.
    for (const char* name : {"inv_step", "inv_net_output", "deep", "bad_json"}) {
        const std::vector<uint8_t> package = readPackage(name);
        Session session(package, 16000, 10);
        EXPECT_EQ(session.handle, 0u) << name;
    }
}

}  // namespace
