// Slot-array twins of the constructor and methods, for hosts that pass every
// argument and result as 8-byte slots. Arguments: a handle 1 slot, a buffer
// 3 (capacity, length, data), a float 1 (bits in the low 4 bytes). Results:
// the return value first, then the call status in 4 slots.
#include <cstring>

#include "ffi_call.h"

namespace plugins_nolvo_ffi {
namespace {

ByteBuffer buffer_at(const uint64_t* slots) {
    return ByteBuffer{slots[0], slots[1], reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(slots[2]))};
}

float float_at(const uint64_t* slot) {
    const auto bits = static_cast<uint32_t>(*slot);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void store_status(const CallStatus& status, uint64_t* slots) {
    slots[0] = static_cast<uint8_t>(status.code);
    slots[1] = status.error_buf.capacity;
    slots[2] = status.error_buf.len;
    slots[3] = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(status.error_buf.data));
}

// With no argument array there is nothing to run; the host hears why.
bool arguments_present(const uint64_t* args, uint64_t* status_slots) {
    if (args != nullptr) {
        return true;
    }
    CallStatus status{};
    set_error(&status, PLUGINS_NOLVO_FFI_CALL_UNEXPECTED_ERROR, "Foreign language passed a null argument array");
    store_status(status, status_slots);
    return false;
}

}  // namespace
}  // namespace plugins_nolvo_ffi

using namespace plugins_nolvo_ffi;

extern "C" {

void plugins_nolvo_ffi_ffibuffer_fn_constructor_nolvoquorfilter_new(const uint64_t* args, uint64_t* results) {
    if (results == nullptr) {
        return;
    }
    results[0] = 0;
    if (!arguments_present(args, results + 1)) {
        return;
    }
    CallStatus status{};
    results[0] = plugins_nolvo_ffi_fn_constructor_nolvoquorfilter_new(buffer_at(args), &status);
    store_status(status, results + 1);
}

void plugins_nolvo_ffi_ffibuffer_fn_method_nolvoquorfilter_process(const uint64_t* args, uint64_t* results) {
    if (results == nullptr || !arguments_present(args, results)) {
        return;
    }
    CallStatus status{};
    plugins_nolvo_ffi_fn_method_nolvoquorfilter_process(args[0], buffer_at(args + 1), buffer_at(args + 4), &status);
    store_status(status, results);
}

void plugins_nolvo_ffi_ffibuffer_fn_method_nolvoquorfilter_set_noise_suppression_level(const uint64_t* args,
                                                                                      uint64_t* results) {
    if (results == nullptr || !arguments_present(args, results)) {
        return;
    }
    CallStatus status{};
    plugins_nolvo_ffi_fn_method_nolvoquorfilter_set_noise_suppression_level(args[0], float_at(args + 1), &status);
    store_status(status, results);
}

void plugins_nolvo_ffi_ffibuffer_fn_method_nolvoquorfilter_close_session(const uint64_t* args, uint64_t* results) {
    if (results == nullptr || !arguments_present(args, results)) {
        return;
    }
    CallStatus status{};
    plugins_nolvo_ffi_fn_method_nolvoquorfilter_close_session(args[0], &status);
    store_status(status, results);
}

}  // extern "C"
