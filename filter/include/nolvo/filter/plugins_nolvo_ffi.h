/* The library's exported foreign-call surface, as a C host sees it.
 *
 * Ownership: a ByteBuffer belongs to whoever holds it. Argument buffers pass
 * to the library, which frees them after reading; error buffers written into
 * a CallStatus belong to the host, which frees them with
 * plugins_nolvo_ffi_buffer_free. BorrowedBytes are only read during the call.
 * Object handles: the constructor returns one strong reference; clone adds
 * one; every method call and free consume one.
 *
 * Threading: every function may be called from any thread; calls on one
 * object are serialised by the object's mutex, calls on different objects run
 * in parallel. No function calls back into the host.
 *
 * Errors: every function taking a CallStatus leaves it untouched on success,
 * writes code 1 and a serialised FilterError for an error of the operation,
 * and code 2 and a raw UTF-8 message for anything unexpected (a malformed
 * argument, a null pointer, an internal failure); the result is then 0.
 */
#pragma once

#include <stdint.h>

#define PLUGINS_NOLVO_FFI_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PluginsNolvoFfiByteBuffer {
    uint64_t capacity;
    uint64_t len;
    uint8_t* data;
} PluginsNolvoFfiByteBuffer;

typedef struct PluginsNolvoFfiBorrowedBytes {
    int32_t len;
    const uint8_t* data;
} PluginsNolvoFfiBorrowedBytes;

typedef struct PluginsNolvoFfiCallStatus {
    int8_t code;
    PluginsNolvoFfiByteBuffer error_buf;
} PluginsNolvoFfiCallStatus;

enum {
    PLUGINS_NOLVO_FFI_CALL_SUCCESS = 0,
    PLUGINS_NOLVO_FFI_CALL_ERROR = 1,
    PLUGINS_NOLVO_FFI_CALL_UNEXPECTED_ERROR = 2,
};

typedef void (*PluginsNolvoFfiFutureCallback)(uint64_t callback_data, int8_t poll_result);

/* The filter object. */
PLUGINS_NOLVO_FFI_EXPORT uint64_t plugins_nolvo_ffi_fn_constructor_nolvoquorfilter_new(PluginsNolvoFfiByteBuffer settings,
                                                             PluginsNolvoFfiCallStatus* status);
PLUGINS_NOLVO_FFI_EXPORT void plugins_nolvo_ffi_fn_method_nolvoquorfilter_process(uint64_t handle, PluginsNolvoFfiByteBuffer input,
                                                        PluginsNolvoFfiByteBuffer output,
                                                        PluginsNolvoFfiCallStatus* status);
PLUGINS_NOLVO_FFI_EXPORT void plugins_nolvo_ffi_fn_method_nolvoquorfilter_set_noise_suppression_level(uint64_t handle, float level,
                                                                            PluginsNolvoFfiCallStatus* status);
PLUGINS_NOLVO_FFI_EXPORT void plugins_nolvo_ffi_fn_method_nolvoquorfilter_close_session(uint64_t handle, PluginsNolvoFfiCallStatus* status);
PLUGINS_NOLVO_FFI_EXPORT uint64_t plugins_nolvo_ffi_fn_clone_nolvoquorfilter(uint64_t handle, PluginsNolvoFfiCallStatus* status);
PLUGINS_NOLVO_FFI_EXPORT void plugins_nolvo_ffi_fn_free_nolvoquorfilter(uint64_t handle, PluginsNolvoFfiCallStatus* status);

/* Slot-array twins: 8-byte argument slots in, 8-byte result slots out (the
 * return value first, then the call status as code, capacity, len, data). */
PLUGINS_NOLVO_FFI_EXPORT void plugins_nolvo_ffi_ffibuffer_fn_constructor_nolvoquorfilter_new(const uint64_t* args, uint64_t* results);
PLUGINS_NOLVO_FFI_EXPORT void plugins_nolvo_ffi_ffibuffer_fn_method_nolvoquorfilter_process(const uint64_t* args, uint64_t* results);
PLUGINS_NOLVO_FFI_EXPORT void plugins_nolvo_ffi_ffibuffer_fn_method_nolvoquorfilter_set_noise_suppression_level(const uint64_t* args,
                                                                                      uint64_t* results);
PLUGINS_NOLVO_FFI_EXPORT void plugins_nolvo_ffi_ffibuffer_fn_method_nolvoquorfilter_close_session(const uint64_t* args, uint64_t* results);

/* Byte buffers. */
PLUGINS_NOLVO_FFI_EXPORT PluginsNolvoFfiByteBuffer plugins_nolvo_ffi_buffer_alloc(uint64_t size, PluginsNolvoFfiCallStatus* status);
PLUGINS_NOLVO_FFI_EXPORT PluginsNolvoFfiByteBuffer plugins_nolvo_ffi_buffer_from_bytes(PluginsNolvoFfiBorrowedBytes bytes,
                                                             PluginsNolvoFfiCallStatus* status);
PLUGINS_NOLVO_FFI_EXPORT void plugins_nolvo_ffi_buffer_free(PluginsNolvoFfiByteBuffer buffer, PluginsNolvoFfiCallStatus* status);
PLUGINS_NOLVO_FFI_EXPORT PluginsNolvoFfiByteBuffer plugins_nolvo_ffi_buffer_reserve(PluginsNolvoFfiByteBuffer buffer, uint64_t additional,
                                                          PluginsNolvoFfiCallStatus* status);

/* Contract version and interface checksums. */
PLUGINS_NOLVO_FFI_EXPORT uint32_t plugins_nolvo_ffi_contract_version(void);
PLUGINS_NOLVO_FFI_EXPORT uint16_t plugins_nolvo_ffi_checksum_constructor_nolvoquorfilter_new(void);
PLUGINS_NOLVO_FFI_EXPORT uint16_t plugins_nolvo_ffi_checksum_method_nolvoquorfilter_process(void);
PLUGINS_NOLVO_FFI_EXPORT uint16_t plugins_nolvo_ffi_checksum_method_nolvoquorfilter_set_noise_suppression_level(void);
PLUGINS_NOLVO_FFI_EXPORT uint16_t plugins_nolvo_ffi_checksum_method_nolvoquorfilter_close_session(void);

/* Asynchronous-call support required by the binding contract. No operation
 * returns a future, so no handle given to these is ever valid: poll, cancel
 * and free do nothing, complete reports code 2. */
#define PLUGINS_NOLVO_FFI_FUTURE_FUNCTIONS(suffix, type)                                                        \
    PLUGINS_NOLVO_FFI_EXPORT void plugins_nolvo_ffi_future_poll_##suffix(uint64_t handle, PluginsNolvoFfiFutureCallback callback,      \
                                                uint64_t callback_data);                                      \
    PLUGINS_NOLVO_FFI_EXPORT void plugins_nolvo_ffi_future_cancel_##suffix(uint64_t handle);                                           \
    PLUGINS_NOLVO_FFI_EXPORT void plugins_nolvo_ffi_future_free_##suffix(uint64_t handle);                                             \
    PLUGINS_NOLVO_FFI_EXPORT type plugins_nolvo_ffi_future_complete_##suffix(uint64_t handle, PluginsNolvoFfiCallStatus* status);

PLUGINS_NOLVO_FFI_FUTURE_FUNCTIONS(u8, uint8_t)
PLUGINS_NOLVO_FFI_FUTURE_FUNCTIONS(i8, int8_t)
PLUGINS_NOLVO_FFI_FUTURE_FUNCTIONS(u16, uint16_t)
PLUGINS_NOLVO_FFI_FUTURE_FUNCTIONS(i16, int16_t)
PLUGINS_NOLVO_FFI_FUTURE_FUNCTIONS(u32, uint32_t)
PLUGINS_NOLVO_FFI_FUTURE_FUNCTIONS(i32, int32_t)
PLUGINS_NOLVO_FFI_FUTURE_FUNCTIONS(u64, uint64_t)
PLUGINS_NOLVO_FFI_FUTURE_FUNCTIONS(i64, int64_t)
PLUGINS_NOLVO_FFI_FUTURE_FUNCTIONS(f32, float)
PLUGINS_NOLVO_FFI_FUTURE_FUNCTIONS(f64, double)
PLUGINS_NOLVO_FFI_FUTURE_FUNCTIONS(buffer, PluginsNolvoFfiByteBuffer)
PLUGINS_NOLVO_FFI_FUTURE_FUNCTIONS(void, void)

#undef PLUGINS_NOLVO_FFI_FUTURE_FUNCTIONS

#ifdef __cplusplus
}
#endif
