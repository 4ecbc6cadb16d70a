/*
 * Checks which messages a Logger passes to its callback, what text arrives, and that the logger
 * stays usable after the callback throws. Most tests build their own Logger with a callback that
 * records into a local vector, then look at what was collected. The last one reads the two
 * process-wide loggers and relies on their thresholds being untouched in this process.
 */
#include "nolvo/common/logger.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Delivered = std::vector<std::pair<std::string, Nolvo::LogLevel>>;

// The callback keeps a reference, so the vector must outlive the logger's use of it.
Nolvo::LogCallback recorder(Delivered& into) {
    return [&into](const std::string& message, Nolvo::LogLevel level) { into.emplace_back(message, level); };
}

// Levels are plain integers here and are cast to LogLevel in the test.
struct ThresholdCase {
    int threshold;
    int messageLevel;
    bool delivered;
};

class LoggerThresholdTest : public ::testing::TestWithParam<ThresholdCase> {};

TEST_P(LoggerThresholdTest, DeliversAtOrAboveThresholdButNeverOff) {
    const ThresholdCase& c = GetParam();
    Delivered delivered;
    Nolvo::Logger logger(recorder(delivered), static_cast<Nolvo::LogLevel>(c.threshold));
    logger.log(static_cast<Nolvo::LogLevel>(c.messageLevel), "message");
    EXPECT_EQ(delivered.size(), c.delivered ? 1u : 0u);
}

// A message passes when its level is at least the threshold: 4 passes at 4, 3 does not. Level 6 is
// the off value, so as a threshold it stops level 5, and as a message level it is refused even at
// threshold 0.
INSTANTIATE_TEST_SUITE_P(Levels, LoggerThresholdTest,
                         ::testing::Values(ThresholdCase{4, 3, false}, ThresholdCase{4, 4, true},
                                           ThresholdCase{4, 5, true}, ThresholdCase{6, 0, false},
                                           ThresholdCase{6, 5, false}, ThresholdCase{0, 0, true},
                                           ThresholdCase{0, 6, false}));

TEST(Logger, EmptyCallbackDeliversNothingUntilOneIsSet) {
    Nolvo::Logger logger(Nolvo::LogCallback(), Nolvo::kLogLevel0);
    logger.log(Nolvo::kLogLevelError, "lost");
    Delivered delivered;
    logger.setCallback(recorder(delivered));
    logger.log(Nolvo::kLogLevelError, "kept {}", std::string("here"));
    // Only the second message arrives: what was logged without a callback is dropped, not queued.
    // ASSERT is needed because the lines below index the vector.
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].first, "kept here");
    EXPECT_EQ(delivered[0].second, Nolvo::kLogLevelError);
}

TEST(Logger, FixedTextWithoutArgumentsKeepsPlaceholders) {
    Delivered delivered;
    Nolvo::Logger logger(recorder(delivered), Nolvo::kLogLevel0);
    // With no arguments the format is returned as it stands, so text containing braces can be
    // logged unchanged.
    logger.log(Nolvo::kLogLevelError, "{} stays");
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].first, "{} stays");
}

TEST(Logger, ThrowingCallbackReleasesTheMutex) {
    Nolvo::Logger logger([](const std::string&, Nolvo::LogLevel) { throw std::runtime_error("host"); },
                         Nolvo::kLogLevel0);
    // The exception passes through log to the caller, and the lock guard releases the mutex on the
    // way out.
    EXPECT_THROW(logger.log(Nolvo::kLogLevelError, "a"), std::runtime_error);
    // A held mutex would deadlock here.
    logger.setCallback(Nolvo::LogCallback());
    // The throwing callback has been replaced by an empty one, so this call must return quietly.
    logger.log(Nolvo::kLogLevelError, "b");
}

TEST(Logger, ProcessWideLoggersAreDistinctSingletonsStartingSilent) {
    EXPECT_EQ(Nolvo::AudioSdk::getLogger(), Nolvo::AudioSdk::getLogger());
    EXPECT_EQ(NOLVO::COMMON::getLogger(), NOLVO::COMMON::getLogger());
    // Each accessor keeps a static logger of its own, so a callback or level set on one does not
    // affect the other.
    EXPECT_NE(Nolvo::AudioSdk::getLogger(), NOLVO::COMMON::getLogger());
    // The starting threshold is off, which stops even level 5.
    EXPECT_FALSE(NOLVO::COMMON::getLogger()->isEnabled(Nolvo::kLogLevel5));
}

}  // namespace
