// Library-side support for the foreign-call surface: byte buffers owned
// across the boundary, call statuses, and the wrapper that keeps every
// exported call from letting an exception escape.
//
// Threading: all helpers are reentrant. None is used on the per-frame path
// except the status helpers, which only allocate when a call fails.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "nolvo/filter/plugins_nolvo_ffi.h"

namespace plugins_nolvo_ffi {

using ByteBuffer = PluginsNolvoFfiByteBuffer;
using BorrowedBytes = PluginsNolvoFfiBorrowedBytes;
using CallStatus = PluginsNolvoFfiCallStatus;

// A failure the host sees as code 2 with this message.
class UnexpectedError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Buffers are never larger than a signed 32-bit length, the limit the host
// side of the contract assumes.
constexpr uint64_t kMaxBufferBytes = 0x7FFFFFFF;

// Throws UnexpectedError naming the fault when the buffer is not well formed
// (null data with a non-zero length or capacity, length above capacity).
void check_buffer(const ByteBuffer& buffer);

ByteBuffer buffer_with_bytes(const void* data, size_t size);  // throws std::bad_alloc, UnexpectedError
void free_buffer(ByteBuffer buffer);                           // the buffer must be well formed

// Writes a failure into the host's status.
void set_error(CallStatus* status, int8_t code, std::string_view bytes) noexcept;

// Runs body; turns UnexpectedError, std::exception and anything else into
// code 2 with a message. Returns body's value, or a zero value after a failure.
template <typename T, typename Body>
T guarded(CallStatus* status, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        set_error(status, PLUGINS_NOLVO_FFI_CALL_UNEXPECTED_ERROR, "out of memory");
    } catch (const std::exception& e) {
        set_error(status, PLUGINS_NOLVO_FFI_CALL_UNEXPECTED_ERROR, e.what());
    } catch (...) {
        set_error(status, PLUGINS_NOLVO_FFI_CALL_UNEXPECTED_ERROR, "unknown internal error");
    }
    return T{};
}

}  // namespace plugins_nolvo_ffi
