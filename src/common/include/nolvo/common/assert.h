// Internal-invariant checks.
//
// handleAssert records the failure (message, location, stack trace, local
// time), writes the report "rhu-assert-dump.txt" into the "logs" folder of the
// runtime's working directory when one is set, and throws RhuAssertException,
// which is deliberately not a std::exception: only a catch-all stops it.
//
// Threading: callable from any thread; concurrent reports are serialised
// around the report file. Real-time: only reached when an invariant is broken.
#pragma once

#include <cstdint>
#include <string>

namespace NOLVO::COMMON {

struct AssertInfo {
    std::string message;
    std::string file;
    std::string line;
    std::string function;
    std::string stackTrace;
    std::string date;

    // "Assertion failed: <message>\nFile: ...\nLine: ...\nFunction: ...\n\nStack trace:\n<trace>\n\nDate: <date>\n"
    std::string getMessage() const;
};

class RhuAssertException {
public:
    explicit RhuAssertException(const AssertInfo& info) : info_(info) {}
    std::string getFullMessage() const { return info_.getMessage(); }
    const AssertInfo& getInfo() const { return info_; }

private:
    AssertInfo info_;
};

[[noreturn]] void handleAssert(const std::string& message, const char* file, uint64_t line, const char* function);

}  // namespace NOLVO::COMMON

// Tests the condition and, only when it fails, reports through handleAssert
// with the call site's file, line and unqualified function name.
#define NOLVO_ASSERT(condition, message)                                              \
    do {                                                                              \
        if (!(condition)) {                                                           \
            ::NOLVO::COMMON::handleAssert((message), __FILE__, __LINE__, __func__);   \
        }                                                                             \
    } while (0)
