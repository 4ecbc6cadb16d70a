// Forward and backward real FFT at the main cleaner's window lengths (960 for
// the general-voice model, 480 for the telephone-band one). The real-time
// factor counts one transform per 15 ms hop of audio.
#include <benchmark/benchmark.h>

#include <complex>
#include <random>
#include <vector>

#include "nolvo/dsp/nolvo_dsp_fft.h"

namespace {

constexpr double kHopSeconds = 0.015;

// The fixed seed gives the same samples for a given n on each run, so the forward and backward
// timings start from identical data. The range is that of 16-bit audio held as floats.
std::vector<float> randomFrame(size_t n) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-32768.0f, 32767.0f);
    std::vector<float> frame(n);
    for (float& x : frame) {
        x = dist(rng);
    }
    return frame;
}

void BM_FftForward(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    NOLVO::DSP::Fft fft(n, 1);
    const std::vector<float> frame = randomFrame(n);
    // A real frame of n samples has n / 2 + 1 distinct bins: 481 for 960 and 241 for 480.
    std::vector<std::complex<float>> spectrum(n / 2 + 1);
    for (auto _ : state) {
        fft.computeForward(frame, spectrum);
        benchmark::DoNotOptimize(spectrum.data());
    }
    // kIsRate divides by the measured time: 1000 transforms in 10 ms stand for 15 s of audio and
    // report 1500.
    state.counters["realtime_x"] =
        benchmark::Counter(kHopSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FftBackward(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    NOLVO::DSP::Fft fft(n, 1);
    std::vector<std::complex<float>> spectrum;
    // Done before the timed loop, so only the backward transform is measured, on the spectrum of a
    // real frame.
    fft.computeForward(randomFrame(n), spectrum);
    std::vector<float> samples(n);
    for (auto _ : state) {
        fft.computeBackward(spectrum, samples);
        benchmark::DoNotOptimize(samples.data());
    }
    state.counters["realtime_x"] =
        benchmark::Counter(kHopSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_FftForward)->Arg(960)->Arg(480);
BENCHMARK(BM_FftBackward)->Arg(960)->Arg(480);

}  // namespace
