/*
 * Turns a failed assertion into a text report on disk and then an exception. The free handleAssert
 * gathers message, location, stack trace and local time into one AssertInfo and hands it to the
 * handlers in turn. The file handler writes under the configured working directory, then the
 * exception handler throws, which is how control leaves. The file step must come first, because no
 * handler after the throw would run.
 */
#include "nolvo/common/assert_handler.h"

#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

#include "nolvo/common/config_repository.h"
#include "nolvo/common/logger.h"
#include "nolvo/common/stack_backtracer.h"

namespace fs = std::filesystem;

namespace NOLVO::COMMON {

namespace {

constexpr uint64_t kMaxTraceFrames = 100;
// The tracer, handleAssert and the function that asserted.
constexpr uint64_t kTraceFramesToSkip = 3;

// Built on first use, so an assertion raised while another source file's statics are being
// initialised still finds a constructed mutex.
std::mutex& reportMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string localTimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    // strftime returns the length without the terminator; the 19 characters of a four-digit year's
    // stamp fit the 32 bytes.
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%d-%H.%M.%S", &local);
    return std::string(text, length);
}

}  // namespace

std::string AssertInfo::getMessage() const {
    return "Assertion failed: " + message + "\nFile: " + file + "\nLine: " + line + "\nFunction: " + function +
           "\n\nStack trace:\n" + stackTrace + "\n\nDate: " + date + "\n";
}

void FileDumpAssertHandler::handleAssert(const AssertInfo& info) {
    const fs::path workingDirectory(ConfigRepository::getInstance().getWorkingDirectory());
    // With no usable working directory the report is skipped and the exception handler still gets
    // its turn.
    if (workingDirectory.empty()) {
        return;
    }
    const fs::path dumpDirectory = workingDirectory / "logs";
    std::lock_guard<std::mutex> lock(reportMutex());
    if (!fs::exists(dumpDirectory)) {
        try {
            fs::create_directories(dumpDirectory);
        } catch (const std::exception& e) {
            getLogger()->log(Nolvo::kLogLevelError, "Failed to create dump directory: {}", std::string(e.what()));
        }
    }
    // Truncating keeps only the latest assertion's report, and the lock stops two threads from
    // mixing theirs. A file that cannot be opened is passed over without an error.
    std::ofstream report(dumpDirectory / "rhu-assert-dump.txt", std::ios::out | std::ios::trunc);
    if (report.is_open()) {
        report << info.getMessage();
    }
}

void ExceptionAssertHandler::handleAssert(const AssertInfo& info) { throw RhuAssertException(info); }

// noinline keeps this function as a stack frame of its own, which the fixed skip count of 3 relies
// on.
__attribute__((noinline)) void handleAssert(const std::string& message, const char* file, uint64_t line,
                                            const char* function) {
    const std::string date = localTimeStamp();
    const AssertInfo info{message,
                          file,
                          std::to_string(line),
                          function,
                          StackBacktracer(kMaxTraceFrames, kTraceFramesToSkip).getStackTrace(),
                          date};
    std::vector<std::unique_ptr<AssertHandler>> handlers;
    handlers.push_back(std::make_unique<FileDumpAssertHandler>());
    handlers.push_back(std::make_unique<ExceptionAssertHandler>());
    for (const auto& handler : handlers) {
        handler->handleAssert(info);
    }
    // The exception handler always throws; this is never reached.
    std::terminate();
}

}  // namespace NOLVO::COMMON
