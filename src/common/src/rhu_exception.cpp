/*
 * Builds the exception text once at construction, either as given or with the throwing location
 * ahead of it.
 */
#include "nolvo/common/rhu_exception.h"

namespace NOLVO::COMMON {

RhuException::RhuException(const std::string& message) : message_(message) {}

// file and function must not be null, as each becomes a std::string.
RhuException::RhuException(const std::string& message, const char* file, int line, const char* function)
    : message_("RHU exception was thrown in file " + std::string(file) + ":" + std::to_string(line) +
               "\nFunction: " + std::string(function) + "\nMessage: " + message) {}

}  // namespace NOLVO::COMMON
