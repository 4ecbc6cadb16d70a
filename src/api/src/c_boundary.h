// The catch-all wrapper every C function of the runtime goes through.
//
// A body either returns its status or throws; the wrapper turns a standard
// exception into 2 ("<function>: Error: <what>") and anything else (a failed
// runtime assertion) into 1 ("<function>: Unknown error"), logged at level 4 on
// the C-interface logger. Logging itself can fail (the host's callback may
// throw, memory may run out); that is swallowed so nothing ever crosses the C
// boundary.
//
// Threading: any thread. Real-time: the success path adds nothing.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "nolvo/api/nolvo_audio_sdk_c.h"
#include "nolvo/common/logger.h"

namespace Nolvo::AudioSdk::detail {

inline void logErrorNoThrow(const char* function, const char* suffix) noexcept {
    try {
        getLogger()->log(kLogLevelError, (std::string(function) + suffix).c_str());
    } catch (...) {
    }
}

inline void logErrorNoThrow(const char* function, const char* suffix, const char* argument) noexcept {
    try {
        getLogger()->log(kLogLevelError, (std::string(function) + suffix).c_str(), argument);
    } catch (...) {
    }
}

inline void logNullArgument(const char* function) noexcept { logErrorNoThrow(function, ": Null input argument"); }

inline void logInvalidHandle(const char* function) noexcept { logErrorNoThrow(function, ": Invalid session handle"); }

// Body returns an int status. Failure yields 1 or 2.
template <typename Body>
int callWithStatus(const char* function, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::exception& e) {
        logErrorNoThrow(function, ": Error: {}", e.what());
        return kNolvoStatusError;
    } catch (...) {
        logErrorNoThrow(function, ": Unknown error");
        return kNolvoStatusUnknownError;
    }
}

// Body returns a handle. Failure yields 0.
template <typename Body>
uint64_t callReturningHandle(const char* function, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::exception& e) {
        logErrorNoThrow(function, ": Error: {}", e.what());
    } catch (...) {
        logErrorNoThrow(function, ": Unknown error");
    }
    return 0;
}

}  // namespace Nolvo::AudioSdk::detail
