// The process-wide runtime guard.
//
// Each live NolvoGlobalGuard is one reference on the runtime: the first
// acquisition initialises it, the release of the last reference shuts it down,
// and a later acquisition initialises it again. One global mutex guards the
// count and the initialised flag and is held across initialisation and
// shutdown, so an acquisition racing with the last release either counts on a
// live runtime or waits for the shutdown and initialises again.
//
// Threading: acquire and release from any thread. Acquisition runs on the
// filters' session-build threads; it blocks for as long as runtime
// initialisation takes and must never run on the audio path. Lock order: a
// filter mutex may be held while a guard is released, never the reverse.
#pragma once

#include <cstddef>
#include <variant>

#include "nolvo/filter/filter_error.h"

namespace plugins_nolvo {

class NolvoGlobalGuard {
public:
    // A guard, or FilterError Sdk when the runtime refuses to initialise
    // (count and flag then stay as they were, so the next acquire retries).
    static std::variant<NolvoGlobalGuard, FilterError> acquire();

    NolvoGlobalGuard(NolvoGlobalGuard&& other) noexcept;
    NolvoGlobalGuard& operator=(NolvoGlobalGuard&& other) noexcept;
    NolvoGlobalGuard(const NolvoGlobalGuard&) = delete;
    NolvoGlobalGuard& operator=(const NolvoGlobalGuard&) = delete;
    ~NolvoGlobalGuard();

    // Snapshots for diagnostics and tests, read under the global mutex.
    static size_t live_count();
    static bool runtime_initialized();

private:
    NolvoGlobalGuard() = default;
    void release();

    bool held_ = true;  // false only in a moved-from guard
};

}  // namespace plugins_nolvo
