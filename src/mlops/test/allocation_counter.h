// Counts the bytes requested from the global operator new while an
// AllocationCounter is alive (tests only; one counter at a time).
#pragma once

#include <cstddef>

class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    size_t bytes() const;
};
