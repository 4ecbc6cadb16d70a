// A scripted stand-in for the runtime's C interface, linked into the filter
// tests in place of the runtime. It records every call and lets a test decide
// what initialisation, session creation and frame processing answer, and can
// hold session creation until the test releases it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace fake_runtime {

struct Script {
    int init_status = 0;
    int destroy_status = 0;
    bool create_fails = false;
    int process_status = 0;            // status for every frame from fail_from_frame on
    int fail_from_frame = -1;          // -1: never fail
    bool hold_creation = false;        // creation waits until release_creation()
};

struct CreateCall {
    int32_t input_rate;
    int32_t frame_duration;
    int32_t output_rate;
    std::wstring path;
    bool path_null;
    const uint8_t* blob;
    uint64_t blob_size;
    uint8_t session_stats;
    bool ringtone_null;
    bool int16;
};

struct ProcessCall {
    uint64_t handle;
    size_t input_length;
    size_t output_length;
    float level;
    bool stats_given;
    bool stats_zeroed;
    std::vector<int16_t> input;
};

inline Script held() { Script s; s.hold_creation = true; return s; }
inline Script failing_create() { Script s; s.create_fails = true; return s; }
inline Script failing_process(int status, int from_frame) {
    Script s;
    s.process_status = status;
    s.fail_from_frame = from_frame;
    return s;
}

// Resets the script and every record; all sessions are forgotten.
void reset(const Script& script = Script());
void set_script(const Script& script);

// Lets held session creations proceed.
void release_creation();
// Waits until this many creations are in progress (held or not).
void wait_for_creations(int count);

int init_calls();
int destroy_calls();
std::vector<std::wstring> init_paths();
bool initialized();
std::vector<CreateCall> create_calls();
std::vector<ProcessCall> process_calls();
std::vector<uint64_t> destroyed_handles();
size_t live_sessions();
// True when a session was destroyed while the runtime was not initialised.
bool session_outlived_runtime();

// Processed output of a frame: each sample plus this offset (saturating),
// so a test can tell processed from passed-through audio.
constexpr int16_t kProcessedOffset = 1000;

}  // namespace fake_runtime
