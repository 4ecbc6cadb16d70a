// Helpers shared by the filter tests: settings, sample ramps and waiting for
// a filter's background build to be adopted.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "fake_runtime.h"
#include "session_build.h"
#include "nolvo/filter/nolvo_quor_filter.h"

namespace filter_test {

inline plugins_nolvo::NolvoQuorFilterSettings settings(uint32_t rate = 16000, uint8_t ms = 10, float level = 80.0f,
                                                       plugins_nolvo::QuorMode mode =
                                                           plugins_nolvo::QuorMode::VoiceIsolation) {
    plugins_nolvo::NolvoQuorFilterSettings s;
    s.mode = mode;
    s.sample_rate = rate;
    s.frame_duration_ms = ms;
    s.noise_suppression_level = level;
    return s;
}

inline std::unique_ptr<plugins_nolvo::NolvoQuorFilter> make_filter(
    const plugins_nolvo::NolvoQuorFilterSettings& s = settings()) {
    auto created = plugins_nolvo::NolvoQuorFilter::create(s);
    return std::move(std::get<0>(created));
}

// Samples start, start+1, ...: every sample tells where it came from.
inline std::vector<int16_t> ramp(size_t count, int start = 1) {
    std::vector<int16_t> out(count);
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<int16_t>(start + static_cast<int>(i));
    return out;
}

inline std::vector<int16_t> processed(const std::vector<int16_t>& input) {
    std::vector<int16_t> out(input);
    for (auto& v : out) v = static_cast<int16_t>(v + fake_runtime::kProcessedOffset);
    return out;
}

// Drives zero-length calls (which run the adoption step) until the filter has
// a session; false after the timeout.
inline bool wait_for_session(plugins_nolvo::NolvoQuorFilter& filter) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!filter.has_session() && std::chrono::steady_clock::now() < deadline) {
        int16_t dummy = 0;
        if (filter.process_int16(&dummy, 0, &dummy, 0)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return filter.has_session();
}

// Waits until a condition holds, polling.
template <typename Condition>
bool eventually(Condition&& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Every test leaves no build running behind it, so the next test's records
// start clean.
inline void drain_builds() {
    fake_runtime::release_creation();
    eventually([] { return plugins_nolvo::SessionBuild::running_count() == 0; });
}

}  // namespace filter_test
