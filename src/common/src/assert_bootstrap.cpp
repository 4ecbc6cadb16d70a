// Temporary: the assertion routine throws without writing a report until the
// report writer lands.
#include "nolvo/common/assert.h"

namespace NOLVO::COMMON {

std::string AssertInfo::getMessage() const {
    return "Assertion failed: " + message + "\nFile: " + file + "\nLine: " + line + "\nFunction: " + function +
           "\n\nStack trace:\n" + stackTrace + "\n\nDate: " + date + "\n";
}

void handleAssert(const std::string& message, const char* file, uint64_t line, const char* function) {
    AssertInfo info{message, file, std::to_string(line), function, "", ""};
    throw RhuAssertException(info);
}

}  // namespace NOLVO::COMMON
