// One 10 ms block through the frame resamplers of the pipeline at 48000 Hz
// with the general-voice model: 480 samples to the 32000 Hz working rate
// (320 samples) and back. The real-time factor is audio seconds per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "nolvo/dsp/resampler.h"

namespace {

constexpr double kBlockSeconds = 0.010;

std::vector<float> tone(size_t n) {
    std::vector<float> block(n);
    for (size_t i = 0; i < n; ++i) {
        block[i] = static_cast<float>(8000.0 * std::sin(0.05 * static_cast<double>(i)));
    }
    return block;
}

void runBlocks(benchmark::State& state, size_t inCount, size_t outCount) {
    NOLVO::DSP::Resampler resampler(inCount, outCount, NOLVO::DSP::Resampler::MONO,
                                    NOLVO::DSP::Resampler::Quality::MEDIUM);
    const std::vector<float> block = tone(inCount);
    resampler.resample(block);  // past the first call's priming
    for (auto _ : state) {
        std::vector<float> out = resampler.resample(block);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["realtime_x"] =
        benchmark::Counter(kBlockSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Resample48kTo32k10ms(benchmark::State& state) {
    runBlocks(state, 480, 320);
}

void BM_Resample32kTo48k10ms(benchmark::State& state) {
    runBlocks(state, 320, 480);
}

BENCHMARK(BM_Resample48kTo32k10ms);
BENCHMARK(BM_Resample32kTo48k10ms);

}  // namespace
