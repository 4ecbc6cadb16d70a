/*
 * Checks how ConfigRepository stores a working directory and resolves it on reading, and how the
 * UTF-8 and wide string conversions treat bad input. The repository and the logger are
 * process-wide, so tests share their state: one test skips itself if a directory is already set,
 * and another puts the logger back to silent. Paths are built under the temporary directory and
 * compared after conversion to UTF-8.
 */
#include "nolvo/common/config_repository.h"

#include <gtest/gtest.h>

#include <fstream>

#include "nolvo/common/logger.h"
#include "nolvo/common/wide_string.h"

namespace fs = std::filesystem;
using NOLVO::COMMON::ConfigRepository;
using NOLVO::COMMON::utf8ToWide;
using NOLVO::COMMON::wideToUtf8;

namespace {

fs::path scratch(const char* name) {
    // The process id keeps test processes that run at the same time out of each other's
    // directories.
    const fs::path dir = fs::temp_directory_path() / ("nolvo-repo-" + std::string(name) + "-" +
                                                      std::to_string(::getpid()));
    // Removes leftovers but creates nothing; tests that need the directory to exist create it
    // themselves.
    fs::remove_all(dir);
    return dir;
}

std::string workingDirectory() { return wideToUtf8(ConfigRepository::getInstance().getWorkingDirectory()); }

TEST(ConfigRepository, StartsEmptyThenCreatesTheDirectoryOnRead) {
    auto& repo = ConfigRepository::getInstance();
    if (!repo.getWorkingDirectory().empty()) {
        GTEST_SKIP() << "another test in this process set a working directory";
    }
    const fs::path base = scratch("create");
    repo.setWorkingDirectory(utf8ToWide((base / "a" / "b").string() + "/"));
    EXPECT_FALSE(fs::exists(base));  // setting creates nothing
    // This read is what creates the directory, so the existence check above has to come first.
    EXPECT_EQ(workingDirectory(), (base / "a" / "b" / "RHU").string());  // no doubled separator
    EXPECT_TRUE(fs::is_directory(base / "a" / "b" / "RHU"));

    repo.setWorkingDirectory(L"");  // keeps the earlier value
    EXPECT_EQ(workingDirectory(), (base / "a" / "b" / "RHU").string());
}

TEST(ConfigRepository, RelativeDirectoryIsJoinedToTheCurrentOneAndSettingTwiceIsStable) {
    auto& repo = ConfigRepository::getInstance();
    const fs::path base = scratch("relative");
    fs::create_directories(base);
    const fs::path previous = fs::current_path();
    // The current directory belongs to the whole process, so it is saved before and restored after
    // the test.
    fs::current_path(base);
    repo.setWorkingDirectory(L"work");
    repo.setWorkingDirectory(L"work");
    EXPECT_EQ(workingDirectory(), (base / "work" / "RHU").string());
    fs::current_path(previous);
}

TEST(ConfigRepository, RegularFileIsRefusedAndLogged) {
    auto& repo = ConfigRepository::getInstance();
    const fs::path base = scratch("file");
    fs::create_directories(base);
    // A regular file now occupies the "RHU" path that the repository would use as its directory.
    std::ofstream(base / "RHU") << "not a folder";

    std::vector<std::string> messages;
    auto logger = NOLVO::COMMON::getLogger();
    // The callback refers to a local vector while the logger outlives the test, so it must be
    // removed before the vector is destroyed.
    logger->setCallback([&messages](const std::string& m, Nolvo::LogLevel) { messages.push_back(m); });
    logger->setLogLevel(Nolvo::kLogLevelError);
    repo.setWorkingDirectory(utf8ToWide(base.string()));
    // Each refused read returns an empty path and logs again, hence the two messages expected
    // below.
    EXPECT_TRUE(repo.getWorkingDirectory().empty());
    EXPECT_TRUE(repo.getWorkingDirectory().empty());
    logger->setCallback(Nolvo::LogCallback());
    logger->setLogLevel(Nolvo::kLogLevelOff);

    // Comes after the logger is reset, because a failing ASSERT leaves the test at once.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "The given working directory is not a directory: " + (base / "RHU").string());
}

TEST(ConfigRepository, UnconvertibleDirectoryThrowsAndKeepsTheStoredValue) {
    auto& repo = ConfigRepository::getInstance();
    const fs::path base = scratch("keep");
    repo.setWorkingDirectory(utf8ToWide(base.string()));
    // A lone surrogate has no UTF-8 form, so the conversion throws.
    const std::wstring surrogate(1, static_cast<wchar_t>(0xD800));
    EXPECT_THROW(repo.setWorkingDirectory(surrogate), fs::filesystem_error);
    EXPECT_EQ(workingDirectory(), (base / "RHU").string());
}

TEST(WideString, RoundTripsAndRefusesInvalidSequences) {
    const std::string text = "caf\xC3\xA9 \xF0\x9F\x8E\xA4";
    EXPECT_EQ(wideToUtf8(utf8ToWide(text)), text);
    // Three letters, one accented letter, a space and one four-byte character make 6 elements from
    // 10 bytes.
    EXPECT_EQ(utf8ToWide(text).size(), 6u);
    // In order: a missing continuation byte, an overlong slash, an encoded surrogate, an
    // impossible lead byte and a three-byte sequence cut short.
    for (const std::string bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xFF", "\xE2\x82"}) {
        EXPECT_THROW(utf8ToWide(bad), fs::filesystem_error) << bad.size();
    }
    // 0x110000 is the first value above the Unicode range.
    EXPECT_THROW(wideToUtf8(std::wstring(1, static_cast<wchar_t>(0x110000))), fs::filesystem_error);
}

}  // namespace
