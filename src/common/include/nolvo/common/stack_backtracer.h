// Text stack traces for assertion reports, through the C library's
// backtrace facility. Any thread; allocates (failure paths only).
#pragma once

#include <cstdint>
#include <string>

namespace NOLVO::COMMON {

class StackBacktracer {
public:
    // Captures at most maxFrames return addresses and drops the innermost
    // framesToSkip of them (the tracer itself and its callers' plumbing).
    StackBacktracer(uint64_t maxFrames, uint64_t framesToSkip);

    // One line per remaining frame, each ending in "\n"; empty when nothing
    // could be captured or symbolised.
    std::string getStackTrace() const;

private:
    uint64_t maxFrames_;
    uint64_t framesToSkip_;
};

}  // namespace NOLVO::COMMON
