// Host-side figures for the exported surface at 48000 Hz with 10 ms frames:
// CPU time per second of audio (argument buffers built per call, as a
// generated host does), and the memory one filter and 100 filters hold.
//
// Each benchmark first waits for the filters' sessions; when the runtime can
// build none, the figures are those of pass-through and the label says so.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "nolvo/filter/plugins_nolvo_ffi.h"

namespace {

constexpr uint32_t kRateHz = 48000;
constexpr uint8_t kFrameMs = 10;
constexpr size_t kFrameSamples = kRateHz * kFrameMs / 1000;
constexpr double kFrameSeconds = kFrameMs / 1000.0;

using Buffer = PluginsNolvoFfiByteBuffer;
using Status = PluginsNolvoFfiCallStatus;

void put_be(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

Buffer lower(const std::vector<uint8_t>& bytes) {
    Status status{};
    return plugins_nolvo_ffi_buffer_from_bytes({static_cast<int32_t>(bytes.size()), bytes.data()}, &status);
}

void free_error(Status& status) {
    if (status.code != 0) {
        Status ignored{};
        plugins_nolvo_ffi_buffer_free(status.error_buf, &ignored);
    }
}

uint64_t new_filter() {
    std::vector<uint8_t> settings;
    put_be(settings, 1, 4);
    put_be(settings, kRateHz, 4);
    put_be(settings, kFrameMs, 1);
    float level = 100.0f;
    uint32_t bits;
    std::memcpy(&bits, &level, 4);
    put_be(settings, bits, 4);
    Status status{};
    const uint64_t handle = plugins_nolvo_ffi_fn_constructor_nolvoquorfilter_new(lower(settings), &status);
    free_error(status);
    return handle;
}

// One call as a generated host makes it: clone, lower both buffer records, call.
int8_t process(uint64_t handle, const int16_t* in, int16_t* out) {
    Status status{};
    const uint64_t clone = plugins_nolvo_ffi_fn_clone_nolvoquorfilter(handle, &status);
    std::vector<uint8_t> a, b;
    put_be(a, reinterpret_cast<uintptr_t>(in), 8);
    put_be(a, kFrameSamples, 8);
    put_be(b, reinterpret_cast<uintptr_t>(out), 8);
    put_be(b, kFrameSamples, 8);
    plugins_nolvo_ffi_fn_method_nolvoquorfilter_process(clone, lower(a), lower(b), &status);
    const int8_t code = status.code;
    free_error(status);
    return code;
}

void free_filter(uint64_t handle) {
    Status status{};
    plugins_nolvo_ffi_fn_free_nolvoquorfilter(handle, &status);
}

std::vector<int16_t> test_frame() {
    std::vector<int16_t> frame(kFrameSamples);
    for (size_t i = 0; i < frame.size(); ++i) {
        frame[i] = static_cast<int16_t>(3000 * std::sin(0.07 * static_cast<double>(i)) + 97 * ((i * 31) % 17));
    }
    return frame;
}

// Feeds frames until the output is no longer a copy of the input (a session
// was adopted) or the filter reports its build failed. True when processing.
bool wait_for_session(uint64_t handle) {
    const auto frame = test_frame();
    std::vector<int16_t> out(kFrameSamples);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
        if (process(handle, frame.data(), out.data()) != 0) return false;
        if (out != frame) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

size_t heap_in_use() { return mallinfo2().uordblks + mallinfo2().hblkhd; }

size_t resident_bytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

void BM_Process48kHz10ms(benchmark::State& state) {
    const uint64_t handle = new_filter();
    const bool processing = wait_for_session(handle);
    const auto frame = test_frame();
    std::vector<int16_t> out(kFrameSamples);
    for (auto _ : state) {
        benchmark::DoNotOptimize(process(handle, frame.data(), out.data()));
        benchmark::ClobberMemory();
    }
    const double audio_seconds = static_cast<double>(state.iterations()) * kFrameSeconds;
    // CPU seconds per second of audio, and its inverse, the real-time factor.
    state.counters["cpu_s_per_audio_s"] =
        benchmark::Counter(audio_seconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["audio_s_per_cpu_s"] = benchmark::Counter(audio_seconds, benchmark::Counter::kIsRate);
    state.SetLabel(processing ? "processing" : "pass-through: no session could be built");
    free_filter(handle);
}
BENCHMARK(BM_Process48kHz10ms)->Unit(benchmark::kMicrosecond);

void BM_FilterMemory(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    size_t processing = 0;
    for (auto _ : state) {
        const size_t heap_before = heap_in_use();
        const size_t rss_before = resident_bytes();
        std::vector<uint64_t> handles;
        for (size_t i = 0; i < count; ++i) handles.push_back(new_filter());
        processing = 0;
        for (uint64_t h : handles) processing += wait_for_session(h) ? 1 : 0;
        const size_t heap_after = heap_in_use();
        const size_t rss_after = resident_bytes();
        state.counters["heap_bytes"] = static_cast<double>(heap_after - heap_before);
        state.counters["heap_bytes_per_filter"] = static_cast<double>(heap_after - heap_before) / count;
        state.counters["rss_bytes"] = static_cast<double>(rss_after > rss_before ? rss_after - rss_before : 0);
        for (uint64_t h : handles) free_filter(h);
    }
    state.SetLabel(std::to_string(processing) + " of " + std::to_string(count) + " filters processing");
}
BENCHMARK(BM_FilterMemory)->Arg(1)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
