// The two steps of an assertion failure: write the report, then throw.
// handleAssert (assert.h) runs a fresh FileDumpAssertHandler and then an
// ExceptionAssertHandler for every failure.
#pragma once

#include "nolvo/common/assert.h"

namespace NOLVO::COMMON {

class AssertHandler {
public:
    virtual ~AssertHandler() = default;
    virtual void handleAssert(const AssertInfo& info) = 0;
};

// Writes "rhu-assert-dump.txt" into the "logs" folder of the working
// directory, replacing any earlier report. Reports of threads failing at the
// same moment are written one after the other, never interleaved.
class FileDumpAssertHandler : public AssertHandler {
public:
    void handleAssert(const AssertInfo& info) override;
};

// Throws RhuAssertException carrying the record.
class ExceptionAssertHandler : public AssertHandler {
public:
    void handleAssert(const AssertInfo& info) override;
};

}  // namespace NOLVO::COMMON
