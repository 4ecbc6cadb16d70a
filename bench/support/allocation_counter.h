// Counts heap allocations made through the global operator new, so a
// benchmark can report allocations per frame or per hop. Linking this library
// replaces the global operator new/delete of the whole program.
//
// Threading: the count is atomic; any thread may allocate.
#pragma once

#include <cstdint>

namespace NOLVO::Bench {

// Allocations since the program started.
uint64_t allocationCount();

}  // namespace NOLVO::Bench
