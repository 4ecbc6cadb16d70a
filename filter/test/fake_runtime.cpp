/*
 * Implements the runtime's C entry points over one process-wide state record, so tests can script
 * answers and inspect calls. Each entry point that uses the state locks its mutex, logs the call
 * and then answers from the script. Session creation can also block on a condition variable, which
 * lets a test hold a build in progress, look at the filter and then release it. A test starts with
 * a reset, because the records otherwise carry over from the previous one.
 */
#include "fake_runtime.h"

#include <algorithm>
#include <set>

#include <nolvo/api/nolvo_audio_sdk_c.h>

namespace fake_runtime {
namespace {

// The mutex guards every field. The condition variable serves two kinds of waiter: creations
// waiting for release, and tests waiting for creations to begin. That is why notifications go to
// all.
struct State {
    std::mutex mutex;
    std::condition_variable changed;
    Script script;
    bool released = false;
    int creating = 0;
    int init_calls = 0;
    int destroy_calls = 0;
    bool initialized = false;
    bool outlived = false;
    std::vector<std::wstring> init_paths;
    std::vector<CreateCall> creates;
    std::vector<ProcessCall> processes;
    std::vector<uint64_t> destroyed;
    std::set<uint64_t> live;
    uint64_t next_handle = 0x1000;
    int frames = 0;
};

State& state() {
    // Allocated once and never freed, so a detached build thread still running at process exit
    // does not meet a destroyed mutex.
    static State* s = new State();
    return *s;
}

// Shared by the int16 and float entry points. Returns a new handle, or 0 for a scripted failure.
uint64_t create(const NcCreateParams* params, bool int16) {
    State& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    CreateCall call{};
    call.input_rate = params->inputSampleRate;
    call.frame_duration = params->frameDuration;
    call.output_rate = params->outputSampleRate;
    call.path_null = params->modelInfo->path == nullptr;
    call.path = call.path_null ? L"" : params->modelInfo->path;
    // Keeps the pointer and not the bytes, so a test can compare it with the address it expects.
    call.blob = params->modelInfo->blob;
    call.blob_size = params->modelInfo->blobSize;
    call.session_stats = params->enableSessionStats;
    call.ringtone_null = params->ringtoneModelInfo == nullptr;
    call.int16 = int16;
    // Recorded before the wait, so a test can examine the parameters while the creation is still
    // held.
    s.creates.push_back(call);
    ++s.creating;
    s.changed.notify_all();
    s.changed.wait(lock, [&] { return !s.script.hold_creation || s.released; });
    --s.creating;
    // Read after the wait, so a script set during the hold decides how the creation ends.
    if (s.script.create_fails) {
        return 0;
    }
    const uint64_t handle = s.next_handle++;
    s.live.insert(handle);
    return handle;
}

}  // namespace

// The initialised flag, the handle counter and the count of running creations are left alone.
// Handles therefore stay distinct across tests, and a creation still waiting lowers the count
// itself. Destroying a session from before the reset returns 2.
void reset(const Script& script) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.script = script;
    s.released = false;
    s.init_calls = s.destroy_calls = 0;
    s.outlived = false;
    s.init_paths.clear();
    s.creates.clear();
    s.processes.clear();
    s.destroyed.clear();
    s.live.clear();
    s.frames = 0;
}

void set_script(const Script& script) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.script = script;
}

void release_creation() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.released = true;
    s.changed.notify_all();
}

void wait_for_creations(int count) {
    State& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    // The count falls again as creations proceed, so this waits for creations under way at the
    // same moment, not for a running total.
    s.changed.wait(lock, [&] { return s.creating >= count; });
}

// These accessors return copies made under the lock, so a test can examine them while build
// threads go on recording.
int init_calls() { std::lock_guard<std::mutex> l(state().mutex); return state().init_calls; }
int destroy_calls() { std::lock_guard<std::mutex> l(state().mutex); return state().destroy_calls; }
std::vector<std::wstring> init_paths() { std::lock_guard<std::mutex> l(state().mutex); return state().init_paths; }
bool initialized() { std::lock_guard<std::mutex> l(state().mutex); return state().initialized; }
std::vector<CreateCall> create_calls() { std::lock_guard<std::mutex> l(state().mutex); return state().creates; }
std::vector<ProcessCall> process_calls() { std::lock_guard<std::mutex> l(state().mutex); return state().processes; }
std::vector<uint64_t> destroyed_handles() { std::lock_guard<std::mutex> l(state().mutex); return state().destroyed; }
size_t live_sessions() { std::lock_guard<std::mutex> l(state().mutex); return state().live.size(); }
bool session_outlived_runtime() { std::lock_guard<std::mutex> l(state().mutex); return state().outlived; }

}  // namespace fake_runtime

using namespace fake_runtime;

extern "C" {

int nolvoGlobalInit(const wchar_t* workingDirectory, NolvoLogCallback, int) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.init_calls;
    // A null directory is counted as a call but leaves no entry in the recorded paths.
    if (workingDirectory == nullptr) {
        return 3;
    }
    s.init_paths.push_back(workingDirectory);
    // A scripted failure leaves the initialised flag as it was.
    if (s.script.init_status != 0) {
        return s.script.init_status;
    }
    if (s.initialized) {
        return 2;
    }
    s.initialized = true;
    return 0;
}

int nolvoGlobalDestroy(void) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.destroy_calls;
    if (!s.initialized) {
        return 2;
    }
    // Cleared even when the script makes the call report an error.
    s.initialized = false;
    return s.script.destroy_status;
}

int nolvoGetVersion(Nolvo::AudioSdk::VersionInfo*) { return 3; }

uint64_t nolvoCreateNcInt16(const NcCreateParams* params) { return create(params, true); }
uint64_t nolvoCreateNcFloat(const NcCreateParams* params) { return create(params, false); }

int nolvoProcessNcInt16(uint64_t handle, const int16_t* input, size_t inputLength, int16_t* output,
                        size_t outputLength, float level, Nolvo::AudioSdk::PerFrameStats* stats) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    ProcessCall call{};
    call.handle = handle;
    call.input_length = inputLength;
    call.output_length = outputLength;
    call.level = level;
    call.stats_given = stats != nullptr;
    call.stats_zeroed = stats != nullptr && stats->voiceEnergy == 0 && stats->noiseEnergy == 0 && stats->voiceState == 0;
    call.input.assign(input, input + inputLength);
    s.processes.push_back(call);
    // Frames are numbered from 0 across all sessions since the reset. With fail_from_frame at 2,
    // frames 0 and 1 succeed and frame 2 onwards fails with the output untouched.
    const int frame = s.frames++;
    if (s.script.fail_from_frame >= 0 && frame >= s.script.fail_from_frame) {
        return s.script.process_status;
    }
    for (size_t i = 0; i < std::min(inputLength, outputLength); ++i) {
        // The sum is taken as int, so 32000 becomes 33000 and is capped at 32767. The offset is
        // positive, so there is no lower bound to check.
        output[i] = static_cast<int16_t>(std::min<int>(32767, input[i] + kProcessedOffset));
    }
    if (stats != nullptr) {
        stats->voiceEnergy = 50;
    }
    return 0;
}

int nolvoProcessNcFloat(uint64_t, const float*, size_t, float*, size_t, float, Nolvo::AudioSdk::PerFrameStats*) {
    return 0;
}

int nolvoDestroyNc(uint64_t handle) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Logged even for unknown or repeated handles, which lets a test notice a double destroy.
    s.destroyed.push_back(handle);
    if (!s.initialized) {
        // Stays set until the next reset, so one late destroy is not hidden by later correct ones.
        s.outlived = true;
    }
    return s.live.erase(handle) == 1 ? 0 : 2;
}

int nolvoGetNcSessionStats(uint64_t, Nolvo::AudioSdk::SessionStats*) { return 3; }

}  // extern "C"
