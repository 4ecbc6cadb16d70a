// The framing around the converter against converters that misbehave: no
// count they return may make the resampler write outside its buffers, lose
// its place in the stream or loop without end. (Out-of-bounds writes are
// caught by the sanitizer build; the checks here cover counts and content.)
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "nolvo/common/rhu_exception.h"
#include "nolvo/dsp/nolvo_dsp_resampler_libresample.h"
#include "nolvo/dsp/resampler.h"

namespace NOLVO::DSP {
namespace {

using Quality = ResamplerInterface::Quality;

// What the fake does in one process call: it writes `write` samples (capped
// at the room it is given) numbered 1, 2, 3, ... across the stream, reports
// `consume` input samples and returns `result`.
struct Reply {
    int write;
    int consume;
    int result;
};

class FakeConverter : public ResampleConverter {
public:
    using Script = std::function<Reply(int call, int inCount, int outCount)>;
    static constexpr int kCallLimit = 10000;

    explicit FakeConverter(Script script) : script_(std::move(script)) {}

    int process(const float* /*in*/, int inCount, int* consumed, float* out, int outCount) override {
        if (++calls_ > kCallLimit) {
            ADD_FAILURE() << "converter driven without end";
            *consumed = inCount;
            return -1;
        }
        const Reply reply = script_(calls_, inCount, outCount);
        const int write = std::min(reply.write, outCount);
        for (int i = 0; numbered_ && i < write; ++i) {
            out[i] = static_cast<float>(++nextValue_);
        }
        *consumed = reply.consume;
        return reply.result;
    }

    void restart() override { ++restarts_; }

    int calls_ = 0;
    int restarts_ = 0;
    int nextValue_ = 0;
    // Long runs that check only counts skip numbering the samples.
    bool numbered_ = true;

private:
    Script script_;
};

// Owns a resampler of 480 -> 160 samples per call driven by a fake.
struct Rig {
    explicit Rig(FakeConverter::Script script, size_t inRate = 480, size_t outRate = 160) {
        auto fake = std::make_unique<FakeConverter>(std::move(script));
        converter = fake.get();
        resampler = std::make_unique<ResamplerLibresample>(inRate, outRate, 1, Quality::MEDIUM, std::move(fake));
    }
    int run(size_t inSize) {
        converter->calls_ = 0;
        in.resize(inSize, 0.0f);
        return resampler->resample(in, out);
    }
    FakeConverter* converter;
    std::unique_ptr<ResamplerLibresample> resampler;
    std::vector<float> in;
    std::vector<float> out;
};

// A well-behaved converter: 160 samples for the whole input in one step,
// nothing on the follow-up step.
Reply normal(int call, int inCount, int /*outCount*/) {
    return call == 1 ? Reply{160, inCount, 160} : Reply{0, 0, 0};
}

std::vector<float> range(int first, int last) {
    std::vector<float> v;
    for (int i = first; i <= last; ++i) {
        v.push_back(static_cast<float>(i));
    }
    return v;
}

TEST(ResamplerFakeConverter, ConverterThatNeverProgressesEndsTheCall) {
    // Produces nothing and takes nothing: the streaming loop must stop.
    Rig rig([](int, int, int) { return Reply{0, 0, 0}; });
    EXPECT_EQ(rig.run(480), 0);
    EXPECT_EQ(rig.converter->calls_, 1);
    EXPECT_EQ(rig.out, std::vector<float>(160, 0.0f));
    EXPECT_EQ(rig.resampler->carriedOver(), 0);

    // Takes the input but never produces: also ends, still nothing.
    Rig swallow([](int, int inCount, int) { return Reply{0, inCount, 0}; });
    EXPECT_EQ(swallow.run(480), 0);

    // The facade reports such a call as a failure.
    auto fake = std::make_unique<FakeConverter>([](int, int, int) { return Reply{0, 0, 0}; });
    Resampler facade(std::make_unique<ResamplerLibresample>(480, 160, 1, Quality::MEDIUM, std::move(fake)));
    try {
        facade.resample(std::vector<float>(480, 0.0f));
        ADD_FAILURE();
    } catch (const NOLVO::COMMON::RhuRuntimeErrorException& e) {
        EXPECT_STREQ(e.what(), "Resampler::resample failed");
    }
}

TEST(ResamplerFakeConverter, FirstCallOfOneSampleGivesSilenceAndKeepsTheSample) {
    int call = 0;
    Rig rig([&call](int step, int inCount, int) {
        if (step > 1) {
            return Reply{0, 0, 0};
        }
        return ++call == 1 ? Reply{1, inCount, 1} : Reply{160, inCount, 160};
    });
    EXPECT_EQ(rig.run(480), 1);
    EXPECT_EQ(rig.out, std::vector<float>(160, 0.0f));
    EXPECT_EQ(rig.resampler->carriedOver(), 1);
    EXPECT_EQ(rig.run(480), 160);
    EXPECT_EQ(rig.out, range(1, 160));  // the held sample comes first
    EXPECT_EQ(rig.resampler->carriedOver(), 1);
}

TEST(ResamplerFakeConverter, FirstCallProducingMoreThanAFrameCarriesTheSurplus) {
    int call = 0;
    Rig rig([&call](int step, int inCount, int) {
        if (step > 1) {
            return Reply{0, 0, 0};
        }
        return ++call == 1 ? Reply{400, inCount, 400} : Reply{160, inCount, 160};
    });
    EXPECT_EQ(rig.run(480), 400);
    EXPECT_EQ(rig.out, range(1, 160));
    EXPECT_EQ(rig.resampler->carriedOver(), 240);
    rig.run(480);
    EXPECT_EQ(rig.out, range(161, 320));
    EXPECT_EQ(rig.resampler->carriedOver(), 240);
}

TEST(ResamplerFakeConverter, ShortfallIsPaddedWithSilence) {
    int call = 0;
    Rig rig([&call](int step, int inCount, int) {
        if (step > 1) {
            return Reply{0, 0, 0};
        }
        ++call;
        if (call == 1) {
            return Reply{161, inCount, 161};  // a full first frame plus the held sample
        }
        return call == 2 ? Reply{100, inCount, 100} : Reply{160, inCount, 160};
    });
    rig.run(480);
    EXPECT_EQ(rig.out, range(1, 160));
    EXPECT_EQ(rig.run(480), 100);
    std::vector<float> expected = range(161, 261);
    expected.resize(160, 0.0f);
    EXPECT_EQ(rig.out, expected);
    EXPECT_EQ(rig.resampler->carriedOver(), 0);
    rig.run(480);
    EXPECT_EQ(rig.out, range(262, 421));
}

TEST(ResamplerFakeConverter, GreedyConverterFillsOnlyTheWorkBuffer) {
    // Writes all the room it is offered on every step.
    Rig rig([](int step, int inCount, int outCount) {
        return step == 1 ? Reply{outCount, inCount, outCount} : Reply{0, 0, 0};
    });
    int lastValue = 0;
    for (int k = 0; k < 20; ++k) {
        rig.run(480);
        ASSERT_EQ(rig.out.size(), 160u);
        ASSERT_EQ(rig.out.front(), static_cast<float>(lastValue + 1)) << "call " << k;
        lastValue = static_cast<int>(rig.out.back());
        ASSERT_LE(rig.resampler->carriedOver(), ResamplerLibresample::kSpareCapacity + 160);
        ASSERT_LE(rig.converter->calls_, 2);
    }
}

TEST(ResamplerFakeConverter, CountsBeyondTheOfferedRoomOrInputAreCut) {
    // Claims more output than the room and more input than offered.
    Rig rig([](int step, int inCount, int outCount) {
        return step == 1 ? Reply{160, inCount * 4, outCount + 5000} : Reply{0, 0, 0};
    });
    for (int k = 0; k < 5; ++k) {
        rig.run(480);
        ASSERT_EQ(rig.out.size(), 160u);
        ASSERT_LE(rig.resampler->carriedOver(), ResamplerLibresample::kSpareCapacity + 160);
    }
    // Negative counts of consumed input are treated as none.
    Rig negative([](int step, int, int) { return step == 1 ? Reply{10, -7, 10} : Reply{0, -7, 0}; });
    EXPECT_EQ(negative.run(480), 10);
}

TEST(ResamplerFakeConverter, ErrorsEndTheCallWithWhatWasProduced) {
    // Error straight away: nothing produced, state untouched.
    Rig failing([](int, int, int) { return Reply{0, 0, -1}; });
    EXPECT_EQ(failing.run(480), 0);
    EXPECT_EQ(failing.resampler->carriedOver(), 0);

    // Produces in small steps, then fails: the samples so far count.
    Rig partial([](int step, int, int) { return step <= 3 ? Reply{50, 100, 50} : Reply{0, 0, -3}; });
    EXPECT_EQ(partial.run(480), 150);
    EXPECT_EQ(partial.out.size(), 160u);
    EXPECT_EQ(partial.converter->calls_, 4);
}

TEST(ResamplerFakeConverter, ShrinkingFramesKeepTheCarriedSamples) {
    // A greedy first call leaves the largest store there can be; frames whose
    // output is far smaller must neither cut it nor lose its place.
    int call = 0;
    Rig rig([&call](int step, int inCount, int outCount) {
        if (step > 1) {
            return Reply{0, 0, 0};
        }
        return ++call == 1 ? Reply{outCount, inCount, outCount} : Reply{1, inCount, 1};
    });
    rig.run(480);
    EXPECT_EQ(rig.out, range(1, 160));
    EXPECT_EQ(rig.resampler->carriedOver(), ResamplerLibresample::kSpareCapacity);
    EXPECT_EQ(rig.run(3), 1);  // one output sample per call now
    EXPECT_EQ(rig.out, range(161, 161));
    EXPECT_EQ(rig.resampler->carriedOver(), ResamplerLibresample::kSpareCapacity);
}

TEST(ResamplerFakeConverter, ResetRestartsTheConverterAndThePriming) {
    Rig rig(&normal);
    rig.run(480);
    rig.run(480);
    EXPECT_TRUE(rig.resampler->reset());
    EXPECT_EQ(rig.converter->restarts_, 1);
    EXPECT_EQ(rig.resampler->carriedOver(), 0);
    rig.run(480);  // primed again: one leading zero, one held sample
    EXPECT_EQ(rig.out.front(), 0.0f);
    EXPECT_EQ(rig.resampler->carriedOver(), 1);
}

// An hour of audio through a converter that produces exactly the rate's
// share (cumulative floor of input times factor): the store stays within the
// reserve and each call hands out N or N + 1. Blocks of about 100 ms keep the
// run short; their per-call counts are fractional like those of the real
// frame sizes (which the slow long-run test drives through libresample).
TEST(ResamplerFakeConverter, FractionalRatesStayBoundedForAnHour) {
    struct Case {
        size_t inRate;
        size_t outRate;
        size_t block;
    };
    const Case cases[] = {{32000, 44100, 3201}, {16000, 44100, 1601}, {44100, 16000, 4411},
                          {32000, 48000, 3201}, {32000, 16000, 3200}};
    for (const Case& c : cases) {
        long long totalIn = 0;
        long long totalOut = 0;
        const double factor = static_cast<double>(c.outRate) / static_cast<double>(c.inRate);
        Rig rig(
            [&](int step, int inCount, int outCount) {
                if (step > 1) {
                    return Reply{0, 0, 0};
                }
                totalIn += inCount;
                const long long due = static_cast<long long>(static_cast<double>(totalIn) * factor) - totalOut;
                const int write = static_cast<int>(std::min<long long>(due, outCount));
                totalOut += write;
                return Reply{write, inCount, write};
            },
            c.inRate, c.outRate);
        rig.converter->numbered_ = false;
        const size_t n = c.block * c.outRate / c.inRate;
        const bool whole = (c.block * c.outRate) % c.inRate == 0;
        const size_t calls = 3600 * c.inRate / c.block;
        long long handed = 0;
        long long zeros = 0;
        int maxCarried = 0;
        for (size_t k = 0; k < calls; ++k) {
            const int produced = rig.run(c.block);
            if (k == 0) {
                zeros = static_cast<long long>(n + 1) - produced;
            }
            handed += static_cast<long long>(rig.out.size());
            ASSERT_TRUE(rig.out.size() == n || (!whole && rig.out.size() == n + 1)) << c.block << " call " << k;
            maxCarried = std::max(maxCarried, rig.resampler->carriedOver());
        }
        EXPECT_LE(maxCarried, ResamplerLibresample::kMaxReserve + 1) << c.inRate << " -> " << c.outRate;
        // Leading zeros of the first call included, nothing is lost.
        EXPECT_EQ(handed + rig.resampler->carriedOver(), totalOut + zeros) << c.inRate << " -> " << c.outRate;
    }
}

}  // namespace
}  // namespace NOLVO::DSP
