/*
 * Runs formatString in its vector form through a table of cases, and in its variadic form with
 * arguments of different types.
 */
#include "nolvo/common/format_string.h"

#include <gtest/gtest.h>

namespace {

struct FormatCase {
    const char* format;
    std::vector<std::string> arguments;
    const char* expected;
};

class FormatStringTest : public ::testing::TestWithParam<FormatCase> {};

// Each row calls the vector form, so the arguments are already text here.
TEST_P(FormatStringTest, FillsPlaceholdersInOrder) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(Nolvo::formatString(c.format, c.arguments), c.expected);
}

// In "{{}}" the search finds the inner pair at index 1, so the outer braces stay as text. "{0}" is
// not a placeholder, as only the exact two characters "{}" match.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatStringTest,
    ::testing::Values(FormatCase{"a{}b{}c", {"1", "2"}, "a1b2c"},
                      FormatCase{"a{}b{}c", {"1"}, "a1b{}c"},           // surplus placeholder stays
                      FormatCase{"a{}b{}c", {"1", "2", "3"}, "a1b2c"},  // surplus argument vanishes
                      FormatCase{"a{}b{}c", {}, "a{}b{}c"},
                      FormatCase{"{{}}", {"x"}, "{x}"},
                      FormatCase{"{0} {}", {"x"}, "{0} x"},
                      FormatCase{"{}", {"{}", "y"}, "{}"},  // inserted text is not searched
                      FormatCase{"plain", {"x"}, "plain"},
                      FormatCase{"", {"x"}, ""}));

TEST(FormatStringVariadic, RendersEachArgumentAsText) {
    const char* nothing = nullptr;
    // A null C string is rendered as empty text.
    EXPECT_EQ(Nolvo::formatString("a{}b", nothing), "ab");
    EXPECT_EQ(Nolvo::formatString("{}:{}", std::string("path"), "why"), "path:why");
    EXPECT_EQ(Nolvo::formatString("n={}", 42), "n=42");
}

}  // namespace
