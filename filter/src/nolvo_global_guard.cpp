#include "nolvo/filter/nolvo_global_guard.h"

#include <mutex>
#include <utility>

#include "nolvo/filter/nc_session.h"

namespace plugins_nolvo {
namespace {

// The runtime logs below error level only to its own logger; the filter layer
// gives it no callback and no working directory.
constexpr int32_t kRuntimeLogLevel = 5;

struct GlobalState {
    std::mutex mutex;
    size_t count = 0;
    bool initialized = false;
};

// Created on first use and never destroyed: guards may be released by
// detached build threads or by filters freed during process exit.
GlobalState& global_state() {
    static GlobalState* const state = new GlobalState();
    return *state;
}

}  // namespace

std::variant<NolvoGlobalGuard, FilterError> NolvoGlobalGuard::acquire() {
    GlobalState& global = global_state();
    std::lock_guard<std::mutex> lock(global.mutex);
    if (!global.initialized) {
        if (auto error = nolvo_audio_sdk_sys::nolvo_global_init(std::nullopt, nullptr, kRuntimeLogLevel)) {
            return FilterError::sdk(*error);
        }
        global.initialized = true;
    }
    ++global.count;
    return NolvoGlobalGuard();
}

NolvoGlobalGuard::NolvoGlobalGuard(NolvoGlobalGuard&& other) noexcept : held_(std::exchange(other.held_, false)) {}

NolvoGlobalGuard& NolvoGlobalGuard::operator=(NolvoGlobalGuard&& other) noexcept {
    if (this != &other) {
        release();
        held_ = std::exchange(other.held_, false);
    }
    return *this;
}

NolvoGlobalGuard::~NolvoGlobalGuard() { release(); }

void NolvoGlobalGuard::release() {
    if (!std::exchange(held_, false)) {
        return;
    }
    GlobalState& global = global_state();
    std::lock_guard<std::mutex> lock(global.mutex);
    if (global.count == 0) {
        return;
    }
    --global.count;
    if (global.count == 0 && global.initialized) {
        // A refused shutdown is not reported: the next acquire initialises
        // again and reports whatever the runtime answers then.
        (void)nolvo_audio_sdk_sys::nolvo_global_destroy();
        global.initialized = false;
    }
}

size_t NolvoGlobalGuard::live_count() {
    GlobalState& global = global_state();
    std::lock_guard<std::mutex> lock(global.mutex);
    return global.count;
}

bool NolvoGlobalGuard::runtime_initialized() {
    GlobalState& global = global_state();
    std::lock_guard<std::mutex> lock(global.mutex);
    return global.initialized;
}

}  // namespace plugins_nolvo
