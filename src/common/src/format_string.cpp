/*
 * Fills each "{}" of a format with the next argument in one left-to-right pass that searches only
 * the format, never the inserted text.
 */
#include "nolvo/common/format_string.h"

namespace Nolvo {

std::string formatString(const std::string& format, const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        return format;
    }
    std::string result;
    size_t searchFrom = 0;
    for (const std::string& argument : arguments) {
        const size_t placeholder = format.find("{}", searchFrom);
        if (placeholder == std::string::npos) {
            continue;  // no slot left: the argument is dropped
        }
        result.append(format, searchFrom, placeholder - searchFrom);
        result += argument;
        searchFrom = placeholder + 2;
    }
    // Copies the rest of the format, including placeholders that got no argument.
    result.append(format, searchFrom, std::string::npos);
    return result;
}

}  // namespace Nolvo
