// Serialised forms of the values that cross the boundary: big-endian
// integers, floats as their IEEE-754 bit patterns, enums as an i32 counted
// from 1, strings as an i32 length and UTF-8.
//
// Lifting reads one value from an argument buffer, frees the buffer, and
// reports a malformed buffer as UnexpectedError with the message the host
// shows ("Failed to convert arg '<name>':" and a line break, then the fault).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ffi_call.h"
#include "nolvo/filter/filter_error.h"
#include "nolvo/filter/nolvo_quor_filter_settings.h"

namespace plugins_nolvo_ffi {

// The host's description of memory it owns and keeps alive for the call.
struct NativeInt16BufferMut {
    uint64_t ptr;
    uint64_t len;  // samples, not bytes
};

class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t read_u8();
    uint32_t read_u32();
    int32_t read_i32();
    uint64_t read_u64();
    float read_f32();
    // Throws when bytes are left over after the value.
    void finish() const;

private:
    const uint8_t* take(size_t count);

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

class ByteWriter {
public:
    void write_i32(int32_t value);
    void write_string(const std::string& text);
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

plugins_nolvo::NolvoQuorFilterSettings read_settings(ByteReader& reader);
NativeInt16BufferMut read_int16_buffer(ByteReader& reader);

// Lifts one argument and frees its buffer. A malformed buffer is reported and
// not freed.
plugins_nolvo::NolvoQuorFilterSettings lift_settings(const char* name, ByteBuffer buffer);
NativeInt16BufferMut lift_int16_buffer(const char* name, ByteBuffer buffer);

// Frees an argument buffer that was never lifted, when it is well formed.
void drop_argument(ByteBuffer buffer) noexcept;

// The variant number, then the display text.
std::vector<uint8_t> lower_filter_error(const plugins_nolvo::FilterError& error);

// Code 1 with the serialised error.
void set_filter_error(CallStatus* status, const plugins_nolvo::FilterError& error) noexcept;

}  // namespace plugins_nolvo_ffi
