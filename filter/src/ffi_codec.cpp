/*
 * Turns the host's argument buffers into values and filter errors into bytes. lift checks a
 * buffer, reads one value through a ByteReader, insists that nothing is left over and frees the
 * buffer; the two public lift functions differ only in the reading function they pass. In the
 * other direction lower_filter_error serialises through a ByteWriter, and set_filter_error copies
 * the result into the call status.
 */
#include "ffi_codec.h"

#include <cstring>

namespace plugins_nolvo_ffi {
namespace {

using plugins_nolvo::FilterError;
using plugins_nolvo::NolvoQuorFilterSettings;
using plugins_nolvo::QuorMode;

// Bad content in a well-formed buffer. It is kept apart from UnexpectedError so that lift knows
// the buffer can still be freed.
class LiftError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

template <typename Read>
auto lift(const char* name, ByteBuffer buffer, Read&& read) {
    try {
        check_buffer(buffer);
    } catch (const UnexpectedError& e) {
        throw UnexpectedError(std::string("Failed to convert arg '") + name + "':\n" + e.what());
    }
    try {
        ByteReader reader(buffer.data, static_cast<size_t>(buffer.len));
        // The value must hold copies, never pointers into the buffer, because the buffer is freed
        // before the value is returned.
        auto value = read(reader);
        reader.finish();
        free_buffer(buffer);
        return value;
    } catch (const LiftError& e) {
        free_buffer(buffer);
        throw UnexpectedError(std::string("Failed to convert arg '") + name + "':\n" + e.what());
    }
}

}  // namespace

const uint8_t* ByteReader::take(size_t count) {
    // pos_ never passes size_, so this cannot wrap. With 8 bytes and 4 already read, read_u64
    // fails with "(4 < 8)" and pos_ stays put.
    const size_t remaining = size_ - pos_;
    if (remaining < count) {
        throw LiftError("not enough bytes remaining in buffer (" + std::to_string(remaining) + " < " +
                        std::to_string(count) + ")");
    }
    const uint8_t* at = data_ + pos_;
    pos_ += count;
    return at;
}

uint8_t ByteReader::read_u8() { return *take(1); }

uint32_t ByteReader::read_u32() {
    const uint8_t* b = take(4);
    // Each byte is widened before its shift, as a byte promoted to int could overflow into the
    // sign bit at 24. Bytes 00 00 BB 80 give 48000.
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | uint32_t{b[3]};
}

int32_t ByteReader::read_i32() { return static_cast<int32_t>(read_u32()); }

uint64_t ByteReader::read_u64() {
    const uint8_t* b = take(8);
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value = (value << 8) | b[i];
    return value;
}

float ByteReader::read_f32() {
    const uint32_t bits = read_u32();
    float value;
    // Copies the bit pattern without breaking the aliasing rules: 42 C8 00 00 becomes 100.0. NaN
    // and infinities pass through.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void ByteReader::finish() const {
    if (pos_ != size_) {
        throw LiftError("junk data left in buffer after lifting (count: " + std::to_string(size_ - pos_) + ")");
    }
}

void ByteWriter::write_i32(int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes_.push_back(static_cast<uint8_t>(bits >> shift));
    }
}

void ByteWriter::write_string(const std::string& text) {
    write_i32(static_cast<int32_t>(text.size()));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
}

NolvoQuorFilterSettings read_settings(ByteReader& reader) {
    NolvoQuorFilterSettings settings;
    const int32_t mode = reader.read_i32();
    // Checked before the cast so that no undeclared number becomes a QuorMode; 0 and 3 are
    // refused.
    if (mode != static_cast<int32_t>(QuorMode::VoiceIsolation) &&
        mode != static_cast<int32_t>(QuorMode::VoiceIsolationTelephony)) {
        throw LiftError("Invalid QuorMode enum value: " + std::to_string(mode));
    }
    settings.mode = static_cast<QuorMode>(mode);
    // The fields carry no tags, so this order is the format: 4 + 4 + 1 + 4 = 13 bytes, as listed
    // in kSettingsRecord. A 14th byte makes finish throw.
    settings.sample_rate = reader.read_u32();
    settings.frame_duration_ms = reader.read_u8();
    settings.noise_suppression_level = reader.read_f32();
    return settings;
}

NativeInt16BufferMut read_int16_buffer(ByteReader& reader) {
    NativeInt16BufferMut buffer;
    buffer.ptr = reader.read_u64();
    buffer.len = reader.read_u64();
    return buffer;
}

NolvoQuorFilterSettings lift_settings(const char* name, ByteBuffer buffer) {
    return lift(name, buffer, [](ByteReader& reader) { return read_settings(reader); });
}

NativeInt16BufferMut lift_int16_buffer(const char* name, ByteBuffer buffer) {
    return lift(name, buffer, [](ByteReader& reader) { return read_int16_buffer(reader); });
}

void drop_argument(ByteBuffer buffer) noexcept {
    try {
        check_buffer(buffer);
        free_buffer(buffer);
    } catch (...) {
    }
}

std::vector<uint8_t> lower_filter_error(const FilterError& error) {
    ByteWriter writer;
    writer.write_i32(static_cast<int32_t>(error.kind()));
    writer.write_string(error.to_string());
    return writer.bytes();
}

void set_filter_error(CallStatus* status, const FilterError& error) noexcept {
    try {
        const auto bytes = lower_filter_error(error);
        set_error(status, PLUGINS_NOLVO_FFI_CALL_ERROR,
                  std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (...) {
        // set_error does not throw, so this is reached only when serialising failed. Code 2 is
        // used because plain text under code 1 would be read as a serialised FilterError.
        set_error(status, PLUGINS_NOLVO_FFI_CALL_UNEXPECTED_ERROR, "out of memory");
    }
}

}  // namespace plugins_nolvo_ffi
