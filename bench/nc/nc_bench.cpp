// One noise-cancellation session at 48000 Hz with 10 ms frames, driven
// through the runtime's C interface as the filter drives it.
//
// Counters per benchmark:
//   cpu_per_audio_s  CPU seconds spent per second of audio (below 1 keeps up
//                    with real time on one core)
//   allocs_per_frame heap allocations (global operator new) per frame
// Cases: voice isolation (32000 Hz model, CSD classifier on, statistics on)
// and telephony (16000 Hz model), with GruMini networks of several state and
// head sizes (600 features, 150 outputs for voice isolation; 480 and 120 for
// telephony): 1175 is the largest the runtime is built for, 768/480 the
// embedded telephony network, 512/320 the embedded voice-isolation network
// (and the telephony one before), 384/256 and 256/192 those they replaced.
#include <benchmark/benchmark.h>

#include "allocation_counter.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "nolvo/api/nolvo_audio_sdk_c.h"


namespace {

constexpr int32_t kRateHz = 48000;
constexpr int32_t kFrameMs = 10;
constexpr size_t kFrameSamples = kRateHz * kFrameMs / 1000;
constexpr size_t kFramesPerSecond = 1000 / kFrameMs;

std::vector<uint8_t> readPackage(const std::string& name) {
    std::ifstream file(std::string(NC_BENCH_PACKAGE_DIR) + "/" + name + ".zop", std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// One second of speech-like audio: a few harmonics and noise.
std::vector<int16_t> oneSecond() {
    std::vector<int16_t> audio(kRateHz);
    uint32_t seed = 12345;
    for (size_t i = 0; i < audio.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double t = static_cast<double>(i) / kRateHz;
        const double v = 4000.0 * std::sin(2 * M_PI * 180.0 * t) + 2000.0 * std::sin(2 * M_PI * 1300.0 * t) +
                         500.0 * (static_cast<double>(seed >> 16) / 32768.0 - 1.0);
        audio[i] = static_cast<int16_t>(v);
    }
    return audio;
}

void BM_NcSession(benchmark::State& state, const char* package) {
    static bool initialised = nolvoGlobalInit(L"", nullptr, 6) == 0;
    if (!initialised) {
        state.SkipWithError("nolvoGlobalInit failed");
        return;
    }
    const std::vector<uint8_t> bytes = readPackage(package);
    const NcModelInfo model{L"", bytes.data(), bytes.size()};
    const NcCreateParams params{kRateHz, kFrameMs, kRateHz, &model, 1, nullptr};
    const uint64_t handle = nolvoCreateNcInt16(&params);
    if (handle == 0) {
        state.SkipWithError("session creation failed (are the benchmark packages built?)");
        return;
    }
    const std::vector<int16_t> audio = oneSecond();
    std::vector<int16_t> output(kFrameSamples);
    Nolvo::AudioSdk::PerFrameStats stats{};
    // Warm up past the start-up frames (empty rings, first-call resampling).
    for (size_t f = 0; f < kFramesPerSecond; ++f) {
        nolvoProcessNcInt16(handle, audio.data() + f * kFrameSamples, kFrameSamples, output.data(), kFrameSamples,
                            100.0f, &stats);
    }

    double cpuSeconds = 0.0;
    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t allocationsBefore = NOLVO::Bench::allocationCount();
        const double cpuBefore = processCpuSeconds();
        for (size_t f = 0; f < kFramesPerSecond; ++f) {
            nolvoProcessNcInt16(handle, audio.data() + f * kFrameSamples, kFrameSamples, output.data(),
                                kFrameSamples, 100.0f, &stats);
        }
        cpuSeconds += processCpuSeconds() - cpuBefore;
        allocations += NOLVO::Bench::allocationCount() - allocationsBefore;
        benchmark::DoNotOptimize(output.data());
    }
    const auto seconds = static_cast<double>(state.iterations());
    state.counters["cpu_per_audio_s"] = benchmark::Counter(cpuSeconds / seconds);
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(allocations) / (seconds * kFramesPerSecond));
    nolvoDestroyNc(handle);
}

BENCHMARK_CAPTURE(BM_NcSession, voice_isolation_state1175, "pro_s1175")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NcSession, voice_isolation_state512, "pro_s512")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NcSession, voice_isolation_state384, "pro_s384")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NcSession, voice_isolation_state256, "pro_s256")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NcSession, telephony_state1175, "tel_s1175")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NcSession, telephony_state768, "tel_s768")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NcSession, telephony_state512, "tel_s512")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NcSession, telephony_state384, "tel_s384")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NcSession, telephony_state256, "tel_s256")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
