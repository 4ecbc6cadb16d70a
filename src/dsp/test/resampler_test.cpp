/*
 * Pins how the resamplers turn a converter's uneven output into steady blocks: a call hands out
 * the whole expected count, or one more where the ratio is fractional, the surplus is carried to
 * the next call, and zeros fill up the first. A continuous tone is fed block by block, and the
 * result is compared with the bare converter stream or balanced by counting samples produced,
 * handed out and still carried. State lives in each resampler and in the tone, so blocks must go
 * in order and compared resamplers need the same blocks. Refused arguments, pass-through and reset
 * are covered too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "nolvo/common/rhu_exception.h"
#include "nolvo/dsp/nolvo_dsp_resampler_libresample.h"
#include "nolvo/dsp/resampler.h"
#include "test_helpers.h"

namespace NOLVO::DSP {
namespace {

using Quality = ResamplerInterface::Quality;

// Multiplies before dividing and drops the fraction: 15 ms at 44100 Hz is 661500 / 1000 = 661.5,
// so 661 samples.
size_t blockSamples(size_t durationMs, size_t rateHz) {
    return static_cast<size_t>(static_cast<double>(durationMs * rateHz) / 1000.0);
}

// A tone that is continuous across blocks.
class ToneSource {
public:
    // The phase survives between calls, so sample values depend on how many were drawn before and
    // not on the block sizes. One cycle takes about 169 samples (2 pi / 0.0371).
    std::vector<float> next(size_t n) {
        std::vector<float> block(n);
        for (float& x : block) {
            x = static_cast<float>(8000.0 * std::sin(phase_));
            phase_ += 0.0371;
        }
        return block;
    }

private:
    double phase_ = 0.0;
};

// The converter's own output for a sequence of blocks, without the
// resampler's framing: what the framed stream must reproduce.
std::vector<float> rawStream(size_t inRate, size_t outRate, const std::vector<std::vector<float>>& blocks) {
    // One converter serves the whole sequence, because its filter history has to run across block
    // edges just as it does in the framed resampler.
    ResamplerLibresample raw(inRate, outRate, 1, Quality::MEDIUM);
    std::vector<float> stream;
    std::vector<float> room(8192);
    for (const auto& block : blocks) {
        // This overload returns the count it wrote into room. Only that prefix is kept, since the
        // rest is left over from earlier blocks.
        const int n = raw.resample(block.data(), block.size(), room.data(), room.size());
        stream.insert(stream.end(), room.begin(), room.begin() + n);
    }
    return stream;
}

TEST(Resampler, EqualNumbersCopyWithoutCheckingChannelsOrQuality) {
    Resampler resampler(16000, 16000, static_cast<Resampler::Channels>(7), static_cast<Quality>(9));
    const std::vector<float> frame = test::randomFrame(160, 1);
    EXPECT_EQ(resampler.resample(frame), frame);
    // With equal numbers an empty block comes back empty, whereas a converting resampler throws on
    // it. reset() returns false here and true where conversion is on.
    EXPECT_EQ(resampler.resample({}), std::vector<float>{});
    EXPECT_FALSE(resampler.enabledResample());
    EXPECT_FALSE(resampler.reset());
}

TEST(Resampler, ConstructorRefusals) {
    struct Case {
        int channels;
        int quality;
        const char* message;
    };
    const Case cases[] = {
        {0, 5, "Invalid resampler quality selected"},
        {0, -1, "Invalid resampler quality selected"},
        {2, 2, "Invalid resampler channel selected"},
        {-1, 2, "Invalid resampler channel selected"},
        {2, 5, "Invalid resampler quality selected"},  // quality is checked first
    };
    // The unequal rates keep these cases off the copy path, where neither argument is checked. An
    // exception of another type is not caught here and fails the test.
    for (const Case& c : cases) {
        try {
            Resampler resampler(48000, 16000, static_cast<Resampler::Channels>(c.channels),
                                static_cast<Quality>(c.quality));
            ADD_FAILURE() << "channels " << c.channels << " quality " << c.quality << " accepted";
        } catch (const NOLVO::COMMON::RhuInvalidParameterException& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // Two channels are accepted; one channel is converted either way.
    Resampler stereo(480, 160, Resampler::STEREO, Quality::MEDIUM);
    EXPECT_EQ(stereo.resample(std::vector<float>(480, 1.0f)).size(), 160u);
}

TEST(Resampler, ImplementationRefusals) {
    try {
        ResamplerLibresample resampler(48000, 16000, 1, static_cast<Quality>(5));
        ADD_FAILURE();
    } catch (const NOLVO::COMMON::RhuException& e) {
        // The expected text includes the source position of the throw, so moving that statement
        // within the implementation fails this test even if its behaviour is unchanged.
        EXPECT_STREQ(e.what(),
                     "RHU exception was thrown in file src/dsp/src/nolvo_dsp_resampler_libresample:26\n"
                     "Function: getQualityAsInt\nMessage: Invalid resampler quality");
    }
    // Rates come from packages: zero and absurd ratios are refused up front.
    EXPECT_THROW(ResamplerLibresample(0, 16000, 1, Quality::MEDIUM), NOLVO::COMMON::RhuInvalidParameterException);
    EXPECT_THROW(ResamplerLibresample(16000, 0, 1, Quality::MEDIUM), NOLVO::COMMON::RhuInvalidParameterException);
    EXPECT_THROW(ResamplerLibresample(1, 1000000, 1, Quality::MEDIUM), NOLVO::COMMON::RhuInvalidParameterException);
    // Since 16000 and 0 differ, this is no pass-through, and the wrapper has to let the refusal
    // out as the same exception type.
    EXPECT_THROW(Resampler(16000, 0, Resampler::MONO, Quality::MEDIUM), NOLVO::COMMON::RhuInvalidParameterException);
}

TEST(Resampler, QualityTableSelectsTheFilter) {
    ResamplerLibresample resampler(48000, 16000, 1, Quality::MEDIUM);
    // Indexed by quality: 0 and 1 select flag 0, while 2, 3 and 4 select flag 1. The stream
    // comparisons below rely on the same grouping.
    const int expected[] = {0, 0, 1, 1, 1};
    for (int q = 0; q <= 4; ++q) {
        EXPECT_EQ(resampler.getQuality(static_cast<Quality>(q)), expected[q]) << q;
    }
    EXPECT_THROW(resampler.getQuality(static_cast<Quality>(5)), NOLVO::COMMON::RhuException);
    EXPECT_TRUE(resampler.enabledResample());

    // Qualities with the same flag give the same stream; the two flags differ.
    auto streamOf = [](int q) {
        // Each call starts with a new resampler and a new tone, so quality is the only difference
        // between two streams and exact float comparison is meaningful.
        Resampler r(480, 160, Resampler::MONO, static_cast<Quality>(q));
        ToneSource tone;
        std::vector<float> all;
        for (int k = 0; k < 5; ++k) {
            const auto out = r.resample(tone.next(480));
            all.insert(all.end(), out.begin(), out.end());
        }
        return all;
    };
    EXPECT_EQ(streamOf(0), streamOf(1));
    EXPECT_EQ(streamOf(2), streamOf(3));
    EXPECT_EQ(streamOf(2), streamOf(4));
    EXPECT_NE(streamOf(0), streamOf(2));
}

// Every frame resampler of the pipeline: stream rate to working rate and back,
// built from block sample counts, returns the output block on every call.
TEST(Resampler, BlockResamplersReturnTheOutputBlockOnEveryCall) {
    const size_t streamRates[] = {8000, 16000, 24000, 32000, 44100, 48000};
    const size_t durations[] = {10, 15, 20, 30, 32};
    const size_t workingRates[] = {16000, 32000};
    int cases = 0;
    for (size_t working : workingRates) {
        for (size_t rate : streamRates) {
            for (size_t ms : durations) {
                for (bool toWorking : {true, false}) {
                    const size_t a = blockSamples(ms, rate);
                    const size_t b = blockSamples(ms, working);
                    const size_t in = toWorking ? a : b;
                    const size_t out = toWorking ? b : a;
                    // Building from block counts instead of rates makes the count per call whole.
                    // For 15 ms at 44100 to 16000 Hz that is 661 -> 240, and 661 * 240 / 661 =
                    // 240; the rates themselves would give 239.8.
                    Resampler resampler(in, out, Resampler::MONO, Quality::MEDIUM);
                    ToneSource tone;
                    for (int call = 0; call < 40; ++call) {
                        const auto result = resampler.resample(tone.next(in));
                        ASSERT_EQ(result.size(), out)
                            << in << " -> " << out << " (" << rate << " Hz, " << ms << " ms) call " << call;
                    }
                    ++cases;
                }
            }
        }
    }
    // 2 working rates * 6 stream rates * 5 durations * 2 directions = 120. Update this when a list
    // above changes.
    EXPECT_EQ(cases, 120);
}

TEST(Resampler, FirstFrameIsRightAlignedBehindZerosAndNothingIsLostOrRepeated) {
    struct Case {
        size_t in;
        size_t out;
    };
    // Whole block ratios, and a rate-built pair whose per-call count is fractional.
    const Case cases[] = {{480, 160}, {160, 480}, {441, 320}, {32000, 44100}};
    for (const Case& c : cases) {
        // The in field doubles as the block size except for 32000, which is a rate. There 480 *
        // 44100 / 32000 = 661.5 gives the fractional count.
        const size_t blockIn = c.in == 32000 ? 480 : c.in;
        ToneSource tone;
        std::vector<std::vector<float>> blocks;
        for (int k = 0; k < 40; ++k) {
            blocks.push_back(tone.next(blockIn));
        }
        ResamplerLibresample resampler(c.in, c.out, 1, Quality::MEDIUM);
        std::vector<float> framed;
        std::vector<float> out;
        // The return value is what the converter produced, while out.size() is what the call
        // handed out. They differ by the leading zeros and by what is carried over.
        const int firstProduced = resampler.resample(blocks[0], out);
        const size_t n = blockIn * c.out / c.in;
        ASSERT_GT(firstProduced, 0);
        ASSERT_LE(static_cast<size_t>(firstProduced), n + 1);
        // Zeros and produced samples together make n + 1 on the first call. If the converter gave
        // 150 samples for n = 160, 11 zeros would come first.
        const size_t zeros = n + 1 - static_cast<size_t>(firstProduced);
        framed.insert(framed.end(), out.begin(), out.end());
        for (size_t k = 1; k < blocks.size(); ++k) {
            resampler.resample(blocks[k], out);
            framed.insert(framed.end(), out.begin(), out.end());
        }
        const std::vector<float> raw = rawStream(c.in, c.out, blocks);
        // Samples not handed out after the last block must still be in the store. Asserting this
        // first also keeps raw[i - zeros] in range in the loop below.
        ASSERT_EQ(framed.size() + static_cast<size_t>(resampler.carriedOver()), zeros + raw.size()) << c.in;
        for (size_t i = 0; i < zeros; ++i) {
            ASSERT_EQ(framed[i], 0.0f) << c.in << " -> " << c.out << " at " << i;
        }
        for (size_t i = zeros; i < framed.size(); ++i) {
            ASSERT_EQ(framed[i], raw[i - zeros]) << c.in << " -> " << c.out << " at " << i;
        }
    }
}

// The per-frame form writes into the caller's vector; it must hand out the
// same stream as the value form whatever the vector held before.
TEST(Resampler, CallerOwnedOutputGivesTheSameStreamAsTheValueForm) {
    struct Case {
        size_t in;
        size_t out;
        size_t block;
    };
    const Case cases[] = {
        {320, 320, 320},     // pass-through
        {480, 320, 480},     // stream to working rate
        {320, 480, 320},     // working rate back
        {32000, 44100, 480}, // fractional count per call
    };
    for (const Case& c : cases) {
        Resampler byValue(c.in, c.out, Resampler::MONO, Quality::MEDIUM);
        Resampler intoBuffer(c.in, c.out, Resampler::MONO, Quality::MEDIUM);
        // Stale contents longer than any frame: the call must resize, not append.
        std::vector<float> out(4096, 123.0f);
        ToneSource tone;
        for (int call = 0; call < 30; ++call) {
            // Drawn once and given to both resamplers. A second draw would advance the tone, and
            // the two streams would no longer be comparable.
            const std::vector<float> block = tone.next(c.block);
            intoBuffer.resample(block, out);
            ASSERT_EQ(out, byValue.resample(block)) << c.in << " -> " << c.out << " call " << call;
        }
    }
    Resampler resampler(48000, 16000, Resampler::MONO, Quality::MEDIUM);
    std::vector<float> out;
    EXPECT_THROW(resampler.resample(std::vector<float>{}, out), NOLVO::COMMON::RhuRuntimeErrorException);
}

TEST(Resampler, ResetStartsTheStreamAgain) {
    ToneSource tone;
    const auto a = tone.next(480);
    const auto b = tone.next(480);
    Resampler used(48000, 16000, Resampler::MONO, Quality::MEDIUM);
    // Seven blocks leave filter history and a stream position behind, which reset() must clear for
    // the output to match that of a new resampler.
    for (int k = 0; k < 7; ++k) {
        used.resample(tone.next(480));
    }
    EXPECT_TRUE(used.reset());
    Resampler fresh(48000, 16000, Resampler::MONO, Quality::MEDIUM);
    EXPECT_EQ(used.resample(a), fresh.resample(a));
    // The second block is compared as well because its output depends on the state left by the
    // first.
    EXPECT_EQ(used.resample(b), fresh.resample(b));
}

TEST(Resampler, CallsThatProduceNothingThrow) {
    Resampler resampler(48000, 16000, Resampler::MONO, Quality::MEDIUM);
    // At 3:1 a single sample is too little to yield an output sample, so it must fail in the same
    // way as an empty block.
    for (const std::vector<float>& in : {std::vector<float>{}, std::vector<float>(1, 1.0f)}) {
        try {
            resampler.resample(in);
            ADD_FAILURE() << in.size() << " samples produced output";
        } catch (const NOLVO::COMMON::RhuRuntimeErrorException& e) {
            EXPECT_STREQ(e.what(), "Resampler::resample failed");
        }
    }
    // The failed calls left the stream usable.
    EXPECT_EQ(resampler.resample(std::vector<float>(480, 1.0f)).size(), 160u);
}

// Side-model resamplers are built from rates and fed blocks of the main
// working rate; some pairs give a fractional count per call.
TEST(Resampler, RateBuiltResamplersKeepTheirStoreBoundedOverSeconds) {
    struct Case {
        size_t inRate;
        size_t outRate;
        size_t block;
    };
    const Case cases[] = {
        {32000, 44100, 480},  // 661.5 per call
        {16000, 44100, 240},  // 661.5
        {32000, 44100, 1024}, // 1411.2
        {44100, 16000, 661},  // 239.8
        {32000, 16000, 960},  // whole
    };
    for (const Case& c : cases) {
        ResamplerLibresample resampler(c.inRate, c.outRate, 1, Quality::MEDIUM);
        // Rounded down: 480 * 44100 / 32000 = 661.5 gives n = 661 and whole = false, over 15 *
        // 32000 / 480 = 1000 calls. Handing out 661 each time would pile up about 500 samples, so
        // some calls must give 662.
        const size_t n = c.block * c.outRate / c.inRate;
        const bool whole = (c.block * c.outRate) % c.inRate == 0;
        const size_t calls = 15 * c.inRate / c.block;  // 15 s of audio
        ToneSource tone;
        std::vector<float> out;
        long long produced = 0;
        long long handed = 0;
        int maxCarried = 0;
        for (size_t k = 0; k < calls; ++k) {
            const int p = resampler.resample(tone.next(c.block), out);
            ASSERT_GT(p, 0);
            if (k == 0) {
                // Keeps the zero count in the next statement from going negative, which would
                // upset the balance checked at the end.
                ASSERT_LE(static_cast<size_t>(p), n + 1);
                produced += static_cast<long long>(n + 1) - p;  // leading zeros
            }
            produced += p;
            handed += static_cast<long long>(out.size());
            ASSERT_TRUE(out.size() == n || (!whole && out.size() == n + 1))
                << c.inRate << " -> " << c.outRate << " call " << k << " gave " << out.size();
            maxCarried = std::max(maxCarried, resampler.carriedOver());
        }
        // The size check in the loop cannot see dropped or doubled samples, but this balance can:
        // everything produced, zeros included, was either handed out or is still carried.
        EXPECT_EQ(produced, handed + resampler.carriedOver()) << "samples lost or repeated";
        EXPECT_LE(maxCarried, 8) << c.inRate << " -> " << c.outRate;
    }
}

}  // namespace
}  // namespace NOLVO::DSP
