// Host-side helpers for driving the exported surface from C++ tests.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "nolvo/filter/plugins_nolvo_ffi.h"

namespace ffi_test {

using Buffer = PluginsNolvoFfiByteBuffer;
using Status = PluginsNolvoFfiCallStatus;

// Turns plain C++ values into the big-endian records the exported functions take, makes the calls
// and decodes the errors. Settings travel by value, but samples travel as address and count, so
// the caller's arrays must outlive the call. A failed status owns an error buffer, which
// take_error or take_filter_error reads and frees.
inline Buffer buffer(const std::vector<uint8_t>& bytes) {
    Status status{};
    PluginsNolvoFfiBorrowedBytes borrowed{static_cast<int32_t>(bytes.size()), bytes.data()};
    return plugins_nolvo_ffi_buffer_from_bytes(borrowed, &status);
}

inline void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    // Highest byte first: 48000 becomes 00 00 BB 80. The counter is signed so that it can drop
    // below 0 and end the loop.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}
inline void put_u64(std::vector<uint8_t>& out, uint64_t v) {
    put_u32(out, static_cast<uint32_t>(v >> 32));
    put_u32(out, static_cast<uint32_t>(v));
}

// Fields follow each other without padding: 4 + 4 + 1 + 4 = 13 bytes.
inline std::vector<uint8_t> settings_bytes(int32_t mode, uint32_t rate, uint8_t ms, float level) {
    std::vector<uint8_t> out;
    put_u32(out, static_cast<uint32_t>(mode));
    put_u32(out, rate);
    out.push_back(ms);
    uint32_t bits;
    std::memcpy(&bits, &level, 4);
    put_u32(out, bits);
    return out;
}

inline std::vector<uint8_t> samples_bytes(const int16_t* ptr, uint64_t len) {
    std::vector<uint8_t> out;
    put_u64(out, reinterpret_cast<uintptr_t>(ptr));
    put_u64(out, len);
    return out;
}

// The error buffer's bytes; frees it.
inline std::string take_error(Status& status) {
    std::string bytes(reinterpret_cast<const char*>(status.error_buf.data), status.error_buf.len);
    Status free_status{};
    plugins_nolvo_ffi_buffer_free(status.error_buf, &free_status);
    // Drops the freed pointer, so the status cannot lead to a second free.
    status.error_buf = Buffer{0, 0, nullptr};
    return bytes;
}

// A code-1 error: variant number and text.
inline std::pair<int32_t, std::string> take_filter_error(Status& status) {
    const std::string bytes = take_error(status);
    auto be32 = [&](size_t at) {
        // The casts to uint8_t keep a char of 0x80 or more from being sign-extended over the
        // higher bytes.
        return static_cast<int32_t>((uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
                                    (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3])));
    };
    const int32_t variant = be32(0);
    const int32_t length = be32(4);
    return {variant, bytes.substr(8, static_cast<size_t>(length))};
}

// The defaults give frames of 16000 * 10 / 1000 = 160 samples. The status is dropped, so a failure
// shows only as handle 0.
inline uint64_t new_filter(uint32_t rate = 16000, uint8_t ms = 10, float level = 80.0f) {
    Status status{};
    return plugins_nolvo_ffi_fn_constructor_nolvoquorfilter_new(buffer(settings_bytes(1, rate, ms, level)), &status);
}

// Runs process as a host does: clone first, the call consumes the clone.
inline Status process(uint64_t handle, const int16_t* in, uint64_t n, int16_t* out, uint64_t m) {
    Status status{};
    const uint64_t clone = plugins_nolvo_ffi_fn_clone_nolvoquorfilter(handle, &status);
    plugins_nolvo_ffi_fn_method_nolvoquorfilter_process(clone, buffer(samples_bytes(in, n)),
                                                       buffer(samples_bytes(out, m)), &status);
    return status;
}

inline void free_filter(uint64_t handle) {
    Status status{};
    plugins_nolvo_ffi_fn_free_nolvoquorfilter(handle, &status);
}

}  // namespace ffi_test
