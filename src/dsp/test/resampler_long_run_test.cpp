// An hour of audio through the side-model resamplers (built from rates, fed
// blocks of the main working rate) with the real converter: the carried store
// stays bounded and every call hands out N samples, or N + 1 where the
// per-call count is fractional. Labelled slow: the conversion itself takes
// seconds per hour of audio.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "nolvo/dsp/nolvo_dsp_resampler_libresample.h"

namespace NOLVO::DSP {
namespace {

struct Case {
    size_t inRate;
    size_t outRate;
    size_t block;
};

class HourOfAudio : public ::testing::TestWithParam<Case> {};

TEST_P(HourOfAudio, StoreStaysBoundedAndCountsStayExact) {
    const Case c = GetParam();
    ResamplerLibresample resampler(c.inRate, c.outRate, 1, ResamplerInterface::MEDIUM);
    const size_t n = c.block * c.outRate / c.inRate;
    const bool whole = (c.block * c.outRate) % c.inRate == 0;
    const size_t calls = 3600 * c.inRate / c.block;

    std::vector<float> in(c.block);
    std::vector<float> out;
    double phase = 0.0;
    long long produced = 0;
    long long handed = 0;
    long long extraCalls = 0;
    int maxCarried = 0;
    for (size_t k = 0; k < calls; ++k) {
        for (float& x : in) {
            x = static_cast<float>(6000.0 * std::sin(phase));
            phase = std::fmod(phase + 0.05, 2.0 * M_PI);
        }
        const int p = resampler.resample(in, out);
        ASSERT_GT(p, 0) << "call " << k;
        if (k == 0) {
            produced += static_cast<long long>(n + 1) - p;  // leading zeros
        }
        produced += p;
        handed += static_cast<long long>(out.size());
        if (out.size() == n + 1) {
            ++extraCalls;
        }
        ASSERT_TRUE(out.size() == n || (!whole && out.size() == n + 1)) << "call " << k << " gave " << out.size();
        maxCarried = std::max(maxCarried, resampler.carriedOver());
    }
    EXPECT_EQ(produced, handed + resampler.carriedOver());
    EXPECT_LE(maxCarried, 8);
    // The hand-out keeps pace with the exact rate: off by at most the store
    // and the converter's delay.
    const double exact = static_cast<double>(calls) * static_cast<double>(c.block) * c.outRate / c.inRate;
    EXPECT_NEAR(static_cast<double>(handed), exact, 100.0);
    if (whole) {
        EXPECT_EQ(extraCalls, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(SideModels, HourOfAudio,
                         ::testing::Values(Case{32000, 16000, 320}, Case{32000, 44100, 480}, Case{16000, 44100, 240},
                                           Case{32000, 24000, 960}, Case{16000, 8000, 480},
                                           Case{44100, 16000, 661}));

}  // namespace
}  // namespace NOLVO::DSP
