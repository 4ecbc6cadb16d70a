// The runtime's exception family.
//
// Failures a caller can meet in ordinary use (bad arguments, unreadable
// packages, unsupported kinds) are thrown as RhuException or one of its
// message-only subclasses; broken internal invariants go through
// handleAssert (assert.h) instead.
//
// Ownership: each exception owns its message. Threading: none shared.
// Real-time: throwing allocates; only failure paths throw.
#pragma once

#include <exception>
#include <string>

namespace NOLVO::COMMON {

class RhuException : public std::exception {
public:
    explicit RhuException(const std::string& message);
    // Composes "RHU exception was thrown in file <file>:<line>\nFunction: <function>\nMessage: <message>".
    RhuException(const std::string& message, const char* file, int line, const char* function);
    ~RhuException() override = default;

    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

#define NOLVO_DECLARE_RHU_EXCEPTION(Name)                                  \
    class Name : public RhuException {                                     \
    public:                                                                \
        explicit Name(const std::string& message) : RhuException(message) {} \
    };

NOLVO_DECLARE_RHU_EXCEPTION(RhuInitializationException)
NOLVO_DECLARE_RHU_EXCEPTION(RhuFinalizationException)
NOLVO_DECLARE_RHU_EXCEPTION(RhuModelLoadingException)
NOLVO_DECLARE_RHU_EXCEPTION(RhuInvalidInputFrameException)
NOLVO_DECLARE_RHU_EXCEPTION(RhuInvalidConfigurationException)
NOLVO_DECLARE_RHU_EXCEPTION(RhuInvalidPerFrameConfiguration)
NOLVO_DECLARE_RHU_EXCEPTION(RhuFrameProcessingException)
NOLVO_DECLARE_RHU_EXCEPTION(RhuInvalidParameterException)
NOLVO_DECLARE_RHU_EXCEPTION(RhuOutOfRangeException)
NOLVO_DECLARE_RHU_EXCEPTION(RhuInvalidRangeException)
NOLVO_DECLARE_RHU_EXCEPTION(RhuFileReadFailureException)
NOLVO_DECLARE_RHU_EXCEPTION(RhuRuntimeErrorException)

#undef NOLVO_DECLARE_RHU_EXCEPTION

}  // namespace NOLVO::COMMON
