// Conversion between UTF-8 text and the 32-bit wide strings (std::wstring on
// this platform) that the runtime takes for paths.
//
// Strict both ways: an invalid UTF-8 sequence or a code point that is not a
// Unicode scalar value (a surrogate, or above U+10FFFF) is refused with
// std::filesystem::filesystem_error "Cannot convert character sequence",
// never replaced or passed through. Pure functions: any thread.
#pragma once

#include <string>

namespace NOLVO::COMMON {

std::string wideToUtf8(const std::wstring& text);
std::wstring utf8ToWide(const std::string& text);

}  // namespace NOLVO::COMMON
