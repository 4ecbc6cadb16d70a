// The exported filter object: constructor, methods, clone and free.
#include <cstddef>
#include <cstdint>

#include "ffi_call.h"
#include "ffi_codec.h"
#include "ffi_object.h"

namespace plugins_nolvo_ffi {
namespace {

// Host samples may be counted up to what a byte count can hold.
constexpr uint64_t kMaxSamples = static_cast<uint64_t>(PTRDIFF_MAX) / sizeof(int16_t);

// Rejects only zero; any other value is taken as a handle that still holds a reference.
void require_handle(uint64_t handle) {
    if (handle == 0) {
        throw UnexpectedError("Foreign language passed a null object handle");
    }
}

int16_t* samples_of(const NativeInt16BufferMut& buffer) {
    // The pointer is tested before the length, so a null pointer is refused even with a length of
    // 0.
    if (buffer.ptr == 0) {
        throw UnexpectedError("Foreign language passed a null pointer");
    }
    // len counts samples of two bytes, so the limit is half of PTRDIFF_MAX: with 64-bit pointers
    // 2^62 - 1 samples pass and 2^62 are refused.
    if (buffer.len > kMaxSamples) {
        throw UnexpectedError("Foreign language passed a buffer of " + std::to_string(buffer.len) +
                              " samples, more than the address space holds");
    }
    return reinterpret_cast<int16_t*>(static_cast<uintptr_t>(buffer.ptr));
}

}  // namespace
}  // namespace plugins_nolvo_ffi

using namespace plugins_nolvo_ffi;

extern "C" {

uint64_t plugins_nolvo_ffi_fn_constructor_nolvoquorfilter_new(ByteBuffer settings, CallStatus* status) {
    return guarded<uint64_t>(status, [&]() -> uint64_t {
        const auto lifted = lift_settings("settings", settings);
        auto created = plugins_nolvo::NolvoQuorFilter::create(lifted);
        // A failed create is reported through the status and handle 0; no counted block exists on
        // that path, so the host has nothing to free.
        if (auto* error = std::get_if<plugins_nolvo::FilterError>(&created)) {
            set_filter_error(status, *error);
            return 0;
        }
        return make_counted(std::move(std::get<0>(created)));
    });
}

void plugins_nolvo_ffi_fn_method_nolvoquorfilter_process(uint64_t handle, ByteBuffer input, ByteBuffer output,
                                                        CallStatus* status) {
    guarded<int>(status, [&] {
        // Takes over the call's reference before anything can throw, so each exit below releases
        // it. For handle 0 its destructor does nothing.
        ConsumedReference self(handle);
        // Neither buffer has been lifted yet, so both are dropped here before require_handle
        // throws.
        if (handle == 0) {
            drop_argument(input);
            drop_argument(output);
            require_handle(handle);
        }
        NativeInt16BufferMut in{};
        // If lifting the input throws, the output has not reached its own lift, so it is dropped
        // here before the error goes on.
        try {
            in = lift_int16_buffer("input", input);
        } catch (...) {
            drop_argument(output);
            throw;
        }
        const NativeInt16BufferMut out = lift_int16_buffer("output", output);
        const int16_t* in_samples = samples_of(in);
        int16_t* out_samples = samples_of(out);
        // Both lengths go down unchanged; a mismatch between them is not judged here. A returned
        // error fills the status, and the 0 below only satisfies guarded.
        if (auto error = self.object().process(in_samples, static_cast<size_t>(in.len), out_samples,
                                               static_cast<size_t>(out.len))) {
            set_filter_error(status, *error);
        }
        return 0;
    });
}

void plugins_nolvo_ffi_fn_method_nolvoquorfilter_set_noise_suppression_level(uint64_t handle, float level,
                                                                            CallStatus* status) {
    guarded<int>(status, [&] {
        ConsumedReference self(handle);
        require_handle(handle);
        self.object().set_noise_suppression_level(level);
        return 0;
    });
}

void plugins_nolvo_ffi_fn_method_nolvoquorfilter_close_session(uint64_t handle, CallStatus* status) {
    guarded<int>(status, [&] {
        // Consumes this call's reference only. Clones share one object, so closing the session
        // through one handle closes it for all of them.
        ConsumedReference self(handle);
        require_handle(handle);
        self.object().close_session();
        return 0;
    });
}

uint64_t plugins_nolvo_ffi_fn_clone_nolvoquorfilter(uint64_t handle, CallStatus* status) {
    return guarded<uint64_t>(status, [&] {
        require_handle(handle);
        // The clone is the same number as the original, so the count alone tells them apart: after
        // one clone of a fresh handle it is 2, and two releases are needed.
        add_reference(handle);
        return handle;
    });
}

void plugins_nolvo_ffi_fn_free_nolvoquorfilter(uint64_t handle, CallStatus* status) {
    guarded<int>(status, [&] {
        require_handle(handle);
        // Releases directly, without a ConsumedReference, because a second owner here would take
        // the count down twice.
        release_reference(handle);
        return 0;
    });
}

}  // extern "C"
