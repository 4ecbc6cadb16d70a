// The exported filter object and its reference-counted block.
//
// The block holds a strong count (starting at 1), a weak count fixed at 1 and
// the object; the host's handle is the object's address. clone adds a strong
// reference; every method call and free consume one; the call that releases
// the last reference tears the filter down on its own thread.
//
// Threading: counts change only atomically, so clone and release may race on
// any threads. The object's mutex serialises process, the level and
// close_session for one filter and is held across their runtime calls.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>

#include "nolvo/filter/nolvo_quor_filter.h"

namespace plugins_nolvo_ffi {

class NolvoQuorFilter {
public:
    explicit NolvoQuorFilter(std::unique_ptr<plugins_nolvo::NolvoQuorFilter> filter) : filter_(std::move(filter)) {}

    std::optional<plugins_nolvo::FilterError> process(const int16_t* input, size_t n, int16_t* output, size_t m);
    void set_noise_suppression_level(float level);
    void close_session();

private:
    std::mutex mutex_;
    std::unique_ptr<plugins_nolvo::NolvoQuorFilter> filter_;
};

// Standard layout, so a handle maps back to its block by a fixed offset.
struct CountedBlock {
    std::atomic<uint64_t> strong;
    std::atomic<uint64_t> weak;
    alignas(NolvoQuorFilter) unsigned char storage[sizeof(NolvoQuorFilter)];
};
static_assert(std::is_standard_layout<CountedBlock>::value, "handles are mapped back by offset");

// A new block holding the object, strong count 1; returns the handle.
uint64_t make_counted(std::unique_ptr<plugins_nolvo::NolvoQuorFilter> filter);

NolvoQuorFilter& object_of(uint64_t handle);
void add_reference(uint64_t handle);
// Tears the object down and frees the block when the last reference goes.
void release_reference(uint64_t handle) noexcept;

// Owns the one reference a method call consumes and releases it however the
// call ends.
class ConsumedReference {
public:
    explicit ConsumedReference(uint64_t handle) : handle_(handle) {}
    ConsumedReference(const ConsumedReference&) = delete;
    ConsumedReference& operator=(const ConsumedReference&) = delete;
    ~ConsumedReference() {
        if (handle_ != 0) {
            release_reference(handle_);
        }
    }
    NolvoQuorFilter& object() const { return object_of(handle_); }

private:
    uint64_t handle_;
};

}  // namespace plugins_nolvo_ffi
