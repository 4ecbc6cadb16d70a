// Asynchronous-call support the binding contract requires. No operation of
// this library returns a future, so no handle given here is valid: poll,
// cancel and free ignore it (no call back into the host is ever made) and
// complete reports code 2.
#include "ffi_call.h"

namespace plugins_nolvo_ffi {
namespace {

void report_no_future(uint64_t handle, CallStatus* status) {
    set_error(status, PLUGINS_NOLVO_FFI_CALL_UNEXPECTED_ERROR,
              "no asynchronous call exists for future handle " + std::to_string(handle));
}

}  // namespace
}  // namespace plugins_nolvo_ffi

using plugins_nolvo_ffi::CallStatus;

#define DEFINE_FUTURE_FUNCTIONS(suffix, type, zero)                                                         \
    void plugins_nolvo_ffi_future_poll_##suffix(uint64_t, PluginsNolvoFfiFutureCallback, uint64_t) {}      \
    void plugins_nolvo_ffi_future_cancel_##suffix(uint64_t) {}                                             \
    void plugins_nolvo_ffi_future_free_##suffix(uint64_t) {}                                               \
    type plugins_nolvo_ffi_future_complete_##suffix(uint64_t handle, CallStatus* status) {                 \
        plugins_nolvo_ffi::report_no_future(handle, status);                                                \
        return zero;                                                                                        \
    }

extern "C" {
DEFINE_FUTURE_FUNCTIONS(u8, uint8_t, 0)
DEFINE_FUTURE_FUNCTIONS(i8, int8_t, 0)
DEFINE_FUTURE_FUNCTIONS(u16, uint16_t, 0)
DEFINE_FUTURE_FUNCTIONS(i16, int16_t, 0)
DEFINE_FUTURE_FUNCTIONS(u32, uint32_t, 0)
DEFINE_FUTURE_FUNCTIONS(i32, int32_t, 0)
DEFINE_FUTURE_FUNCTIONS(u64, uint64_t, 0)
DEFINE_FUTURE_FUNCTIONS(i64, int64_t, 0)
DEFINE_FUTURE_FUNCTIONS(f32, float, 0.0f)
DEFINE_FUTURE_FUNCTIONS(f64, double, 0.0)
DEFINE_FUTURE_FUNCTIONS(buffer, PluginsNolvoFfiByteBuffer, (PluginsNolvoFfiByteBuffer{0, 0, nullptr}))

void plugins_nolvo_ffi_future_poll_void(uint64_t, PluginsNolvoFfiFutureCallback, uint64_t) {}
void plugins_nolvo_ffi_future_cancel_void(uint64_t) {}
void plugins_nolvo_ffi_future_free_void(uint64_t) {}
void plugins_nolvo_ffi_future_complete_void(uint64_t handle, CallStatus* status) {
    plugins_nolvo_ffi::report_no_future(handle, status);
}
}
