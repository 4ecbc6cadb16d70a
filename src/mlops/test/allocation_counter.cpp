// Replaces the global operator new/delete of the test program. Kept in its
// own file so that no caller inlines the replacement.
#include "allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> gCounting{false};
std::atomic<size_t> gBytes{0};
}  // namespace

AllocationCounter::AllocationCounter() {
    gBytes = 0;
    gCounting = true;
}

AllocationCounter::~AllocationCounter() {
    gCounting = false;
}

size_t AllocationCounter::bytes() const {
    return gBytes.load();
}

void* operator new(size_t size) {
    if (gCounting.load(std::memory_order_relaxed)) {
        gBytes.fetch_add(size, std::memory_order_relaxed);
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
