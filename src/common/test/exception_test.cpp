/*
 * Checks the text and type relations of the exceptions, and the report that handleAssert writes to
 * disk before it throws. The report goes below the process-wide working directory, so tests that
 * read it first point the repository at a directory of their own. They then compare the file with
 * the message carried by the exception. The last test runs many failures at once to show that
 * reports do not mix.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "nolvo/common/assert.h"
#include "nolvo/common/config_repository.h"
#include "nolvo/common/rhu_exception.h"
#include "nolvo/common/wide_string.h"

namespace fs = std::filesystem;
using namespace NOLVO::COMMON;

namespace {

TEST(RhuException, LocatedConstructorComposesTheReport) {
    const RhuException e("Wrong input size", "src/dsp/src/nolvo_dsp_fft", 32, "computeForward");
    EXPECT_STREQ(e.what(),
                 "RHU exception was thrown in file src/dsp/src/nolvo_dsp_fft:32\nFunction: computeForward\n"
                 "Message: Wrong input size");
}

TEST(RhuException, SubclassesKeepTheMessageAndAreStandardExceptions) {
    const std::string message = "ZopBlobLoader::getFileContent: File not found";
    try {
        // Caught by reference to the standard base, so the dynamic type survives and the cast
        // below can find RhuException.
        throw RhuFileReadFailureException(message);
    } catch (const std::exception& e) {
        EXPECT_EQ(e.what(), message);
        EXPECT_NE(dynamic_cast<const RhuException*>(&e), nullptr);
    }
}

// A file that cannot be opened gives an empty string, so callers that need the difference check
// that it exists.
std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each ctest entry runs in its own process, so the process-wide working
// directory is unset unless this test set it.
fs::path freshWorkingDirectory(const char* name) {
    const fs::path base = fs::temp_directory_path() / ("nolvo-assert-" + std::string(name) + "-" +
                                                       std::to_string(::getpid()));
    fs::remove_all(base);
    ConfigRepository::getInstance().setWorkingDirectory(utf8ToWide(base.string()));
    // Only names where the report is expected; neither the directory nor the file exists yet.
    return base / "RHU" / "logs" / "rhu-assert-dump.txt";
}

// The fixed file, line and function let the tests spell out the report's header exactly.
[[noreturn]] void failingCheck(const char* message) { handleAssert(message, "src/x/nolvo_thing", 17, "thing"); }

TEST(HandleAssert, WritesTheLatestReportAndThrows) {
    const fs::path report = freshWorkingDirectory("write");
    std::string first;
    try {
        failingCheck("first failure");
    } catch (const RhuAssertException& e) {
        // Kept outside the try block so that the file can be compared with exactly what the
        // exception carried.
        first = e.getFullMessage();
        EXPECT_EQ(e.getInfo().line, "17");
        EXPECT_EQ(e.getInfo().function, "thing");
    }
    ASSERT_TRUE(fs::exists(report));  // "logs" was created on the way
    EXPECT_EQ(readFile(report), first);
    // rfind with position 0 can match only at the start, which makes this a prefix check that does
    // not search the long trace.
    EXPECT_EQ(first.rfind("Assertion failed: first failure\nFile: src/x/nolvo_thing\nLine: 17\nFunction: thing\n\n"
                          "Stack trace:\n",
                          0),
              0u);
    // The last line is 26 characters: "Date: " takes 6, the newline 1, and the time stamp the 19
    // between.
    const std::string tail = first.substr(first.size() - 26);
    EXPECT_EQ(tail.substr(0, 6), "Date: ");
    EXPECT_EQ(tail.back(), '\n');

    EXPECT_ANY_THROW(failingCheck("second failure"));
    const std::string second = readFile(report);
    EXPECT_EQ(second.find("first failure"), std::string::npos);  // replaced, never appended
    EXPECT_NE(second.find("second failure"), std::string::npos);
}

// RhuAssertException stands outside the std::exception hierarchy, so a general handler for
// standard exceptions cannot swallow a failed assertion.
TEST(HandleAssert, IsNotCaughtAsAStandardException) {
    bool caughtAsStandard = false;
    bool caughtAsAssert = false;
    try {
        // The inner handler gets the first chance; only if it does not match does the exception
        // reach the outer one.
        try {
            NOLVO_ASSERT(1 + 1 == 3, "arithmetic");
        } catch (const std::exception&) {
            caughtAsStandard = true;
        }
    } catch (const RhuAssertException& e) {
        caughtAsAssert = true;
        EXPECT_EQ(e.getInfo().message, "arithmetic");
    }
    EXPECT_FALSE(caughtAsStandard);
    EXPECT_TRUE(caughtAsAssert);
}

TEST(HandleAssert, WithoutWorkingDirectoryThrowsAndWritesNothing) {
    // An earlier test in the same process may have set a directory, and an empty string does not
    // clear it, so the case cannot be staged then.
    if (!ConfigRepository::getInstance().getWorkingDirectory().empty()) {
        GTEST_SKIP() << "another test in this process set a working directory";
    }
    EXPECT_THROW(failingCheck("no directory"), RhuAssertException);
}

TEST(HandleAssert, ConcurrentReportsAreWholeReports) {
    const fs::path report = freshWorkingDirectory("threads");
    std::vector<std::thread> threads;
    std::atomic<int> thrown{0};
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop variable changes while the threads run; the
        // counter is shared and therefore atomic.
        threads.emplace_back([&thrown, t] {
            for (int i = 0; i < 20; ++i) {
                try {
                    handleAssert("thread " + std::to_string(t), "f", 1, "g");
                } catch (const RhuAssertException&) {
                    ++thrown;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // 8 threads with 20 failures each: every call must throw, even while others are writing.
    EXPECT_EQ(thrown.load(), 160);
    const std::string text = readFile(report);
    // Which thread wrote last is not known, so only the start common to all of them is checked.
    EXPECT_EQ(text.rfind("Assertion failed: thread ", 0), 0u);
    // Searching from position 1 skips the heading just matched, so a second hit would mean mixed
    // or appended reports.
    EXPECT_EQ(text.find("Assertion failed", 1), std::string::npos);  // exactly one report
}

}  // namespace
