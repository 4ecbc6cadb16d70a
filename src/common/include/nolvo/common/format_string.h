// Message composition for the runtime's logs: each "{}" of a format takes the
// next argument's text.
//
// Surplus arguments vanish, surplus placeholders stay as "{}", and inserted
// texts are never searched for placeholders. Pure functions: any thread.
// Allocates, so it belongs on failure paths only.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace Nolvo {

std::string formatString(const std::string& format, const std::vector<std::string>& arguments);

namespace detail {

template <typename T>
std::string toText(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

inline std::string toText(const std::string& value) { return value; }
// A null C string renders as empty text rather than crashing the stream.
inline std::string toText(const char* value) { return value ? std::string(value) : std::string(); }
inline std::string toText(char* value) { return toText(static_cast<const char*>(value)); }

}  // namespace detail

template <typename... Args>
std::string formatString(const std::string& format, const Args&... arguments) {
    return formatString(format, std::vector<std::string>{detail::toText(arguments)...});
}

}  // namespace Nolvo
