/*
 * Captures the calling thread's stack with execinfo and returns it as text, one symbol per line.
 */
#include "nolvo/common/stack_backtracer.h"

#include <execinfo.h>

#include <cstdlib>
#include <vector>

namespace NOLVO::COMMON {

StackBacktracer::StackBacktracer(uint64_t maxFrames, uint64_t framesToSkip)
    : maxFrames_(maxFrames), framesToSkip_(framesToSkip) {}

// Kept out of line so the number of frames to skip stays what callers count.
__attribute__((noinline)) std::string StackBacktracer::getStackTrace() const {
    if (maxFrames_ == 0) {
        return {};
    }
    std::vector<void*> addresses(maxFrames_);
    const int captured = backtrace(addresses.data(), static_cast<int>(maxFrames_));
    if (captured <= 0) {
        return {};
    }
    char** symbols = backtrace_symbols(addresses.data(), captured);
    if (symbols == nullptr) {
        return {};
    }
    std::string trace;
    // Index 0 is the innermost frame. Skipping as many frames as were captured, or more, gives an
    // empty string.
    for (uint64_t i = framesToSkip_; i < static_cast<uint64_t>(captured); ++i) {
        trace += symbols[i];
        trace += '\n';
    }
    // backtrace_symbols returns one allocated block holding the array and its strings, so this
    // single free releases both.
    std::free(symbols);
    return trace;
}

}  // namespace NOLVO::COMMON
