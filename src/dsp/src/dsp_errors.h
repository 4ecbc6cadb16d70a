// Error helpers of the signal-processing sources.
//
// The four-argument RhuException and the assertion reports name each site by
// a fixed repository-relative path and line, so that messages and reports
// read the same in every build and can be compared across versions.
#pragma once

#include <cstdint>
#include <string>

#include "nolvo/common/assert.h"
#include "nolvo/common/rhu_exception.h"

namespace NOLVO::DSP::detail {

[[noreturn]] inline void throwAt(const std::string& message, const char* source, int line, const char* function) {
    throw NOLVO::COMMON::RhuException(message, source, line, function);
}

inline void assertAt(bool condition, const char* message, const char* source, uint64_t line, const char* function) {
    if (!condition) {
        NOLVO::COMMON::handleAssert(message, source, line, function);
    }
}

}  // namespace NOLVO::DSP::detail
