/*
 * Turns handles into counted objects and runs filter calls under each object's mutex. A new block
 * starts with one strong reference, and the release that takes the count from 1 to 0 destroys the
 * object and then frees its block. Finding a block is plain address arithmetic with no check, so a
 * caller must still own a reference when it passes a handle in.
 */
#include "ffi_object.h"

namespace plugins_nolvo_ffi {
namespace {

CountedBlock* block_of(uint64_t handle) {
    return reinterpret_cast<CountedBlock*>(static_cast<uintptr_t>(handle) - offsetof(CountedBlock, storage));
}

}  // namespace

std::optional<plugins_nolvo::FilterError> NolvoQuorFilter::process(const int16_t* input, size_t n, int16_t* output,
                                                                   size_t m) {
    std::lock_guard<std::mutex> lock(mutex_);
    return filter_->process_int16(input, n, output, m);
}

void NolvoQuorFilter::set_noise_suppression_level(float level) {
    std::lock_guard<std::mutex> lock(mutex_);
    filter_->set_noise_suppression_level(level);
}

void NolvoQuorFilter::close_session() {
    std::lock_guard<std::mutex> lock(mutex_);
    filter_->close_session();
}

uint64_t make_counted(std::unique_ptr<plugins_nolvo::NolvoQuorFilter> filter) {
    auto* block = new CountedBlock;
    block->strong.store(1, std::memory_order_relaxed);
    block->weak.store(1, std::memory_order_relaxed);
    auto* object = new (block->storage) NolvoQuorFilter(std::move(filter));
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object));
}

NolvoQuorFilter& object_of(uint64_t handle) {
    return *std::launder(reinterpret_cast<NolvoQuorFilter*>(block_of(handle)->storage));
}

void add_reference(uint64_t handle) { block_of(handle)->strong.fetch_add(1, std::memory_order_relaxed); }

void release_reference(uint64_t handle) noexcept {
    CountedBlock* block = block_of(handle);
    if (block->strong.fetch_sub(1, std::memory_order_release) != 1) {
        return;
    }
    // Pairs with the release decrements on other threads, so whatever they did to the object
    // happens before its destructor runs here.
    std::atomic_thread_fence(std::memory_order_acquire);
    object_of(handle).~NolvoQuorFilter();
    delete block;
}

}  // namespace plugins_nolvo_ffi
