// The interface description: every record decoded by a reader written here
// from the record layout, and every checksum equal to the FNV-1a fold of its
// record.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "ffi_metadata.h"
#include "nolvo/filter/plugins_nolvo_ffi.h"

namespace {

// Renders one record as text, failing on any byte it cannot account for.
class RecordReader {
public:
    // Borrows the bytes without copying, so they must outlive the reader.
    RecordReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // Good for one call per reader, because the position is never rewound; a second call would
    // throw "record ends early". The leading code selects the layout of what follows.
    std::string read() {
        const uint8_t code = u8();
        std::string out;
        switch (code) {
            case 6: out = "namespace " + join({str(), str()}, " "); break;
            case 4:
                out = "object " + qualified();
                out += doc();
                break;
            case 7: out = "constructor " + callable(); break;
            case 1: out = "method " + callable(); break;
            case 2: out = "record " + record(); break;
            case 3: out = "enum " + enumeration(); break;
            default: throw std::runtime_error("unknown item code " + std::to_string(code));
        }
        // Leftover bytes mean the layout was misread or the record holds more than expected, even
        // if the text so far looks right.
        if (pos_ != size_) throw std::runtime_error("trailing bytes: " + std::to_string(size_ - pos_));
        return out;
    }

private:
    // Braced lists are evaluated left to right, so reads happen in order.
    static std::string join(std::initializer_list<std::string> parts, const char* separator) {
        std::string out;
        // The separator goes in only once there is text before it, so "a" and "b" with "." give
        // "a.b".
        for (const auto& p : parts) out += (out.empty() ? "" : separator) + p;
        return out;
    }
    uint8_t u8() {
        if (pos_ >= size_) throw std::runtime_error("record ends early");
        return data_[pos_++];
    }
    std::string bytes(size_t n) {
        // Comparing with the bytes left, rather than adding n to the position, cannot overflow.
        if (size_ - pos_ < n) throw std::runtime_error("record ends early");
        std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return s;
    }
    // One length byte precedes the text, which limits a string to 255 bytes.
    std::string str() { return bytes(u8()); }
    std::string qualified() { return join({str(), str()}, "."); }
    std::string doc() {
        // The length takes two bytes, low one first: 0x2C then 0x01 is 44 + 256 = 300. Separate
        // statements fix the order of the two reads, which a single expression would leave open.
        const size_t low = u8();
        const size_t length = low | (size_t{u8()} << 8);
        return length == 0 ? "" : " \"" + bytes(length) + "\"";
    }
    std::string flag(const char* what) {
        const uint8_t v = u8();
        // A value above 1 usually means the reader has slipped out of step with the record, so it
        // is rejected instead of being taken as true.
        if (v > 1) throw std::runtime_error(std::string("bad flag ") + what);
        return v ? std::string(" ") + what : "";
    }
    // Primitive types are a single code. Records, enums and objects are followed by two strings,
    // their qualified name, and 255 stands for no value.
    std::string type() {
        static const std::map<uint8_t, std::string> primitives = {
            {0, "u8"}, {1, "u16"}, {2, "u32"}, {3, "u64"}, {4, "i8"}, {5, "i16"}, {6, "i32"},
            {7, "i64"}, {8, "f32"}, {9, "f64"}, {10, "bool"}, {11, "string"}};
        const uint8_t code = u8();
        if (primitives.count(code)) return primitives.at(code);
        if (code == 13) return "record " + qualified();
        if (code == 14) return "enum " + qualified();
        if (code == 16) return "object " + qualified();
        if (code == 255) return "()";
        throw std::runtime_error("unknown type code " + std::to_string(code));
    }
    std::string argument() {
        // Name and type are read in separate statements because the operands of + may be evaluated
        // in either order.
        std::string out = str();
        out += ": " + type();
        return out + flag("default");
    }
    std::string callable() {
        // Three strings come first and are joined with dots, as in
        // plugins_nolvo_ffi.NolvoQuorFilter.process.
        std::string out = join({str(), str(), str()}, ".");
        out += flag("async");
        out += "(";
        const uint8_t args = u8();
        for (uint8_t i = 0; i < args; ++i) out += (i ? ", " : "") + argument();
        out += ")";
        // Code 23 marks a callable that can fail and is followed by the return type and then the
        // error type. Without it the return type comes directly. type() has no entry for 23, so
        // peeking at the byte is unambiguous.
        if (pos_ < size_ && data_[pos_] == 23) {
            ++pos_;
            out += " -> " + type();
            out += " throws " + type();
        } else {
            out += " -> " + type();
        }
        return out + doc();
    }
    std::string record() {
        std::string out = qualified() + " {";
        const uint8_t fields = u8();
        for (uint8_t i = 0; i < fields; ++i) {
            // Fields share the layout of arguments, but each is followed by its own doc text.
            out += (i ? ", " : "") + argument();
            out += doc();
        }
        out += "}";
        return out + doc();
    }
    std::string enumeration() {
        std::string out = qualified();
        const uint8_t shape = u8();
        // Shape 0 is a plain enum and shape 2 an error enum.
        if (shape != 0 && shape != 2) throw std::runtime_error("unknown enum shape");
        out += shape == 2 ? " error" : "";
        out += flag("typed-discriminant");
        out += " [";
        const uint8_t variants = u8();
        for (uint8_t i = 0; i < variants; ++i) {
            out += (i ? ", " : "") + str();
            // Variants of a plain enum carry a discriminant flag and a field count, which must be
            // 0 here. Error variants go straight from name to doc text, so reading these two bytes
            // for them would shift everything after.
            if (shape == 0) {
                out += flag("discriminant");
                if (u8() != 0) throw std::runtime_error("variant fields");
            }
            out += doc();
        }
        out += "]";
        out += flag("non-exhaustive");
        return out + doc();
    }

    const uint8_t* data_;
    size_t size_;
    // Never exceeds size_, which the subtraction in bytes() relies on.
    size_t pos_ = 0;
};

// A 64-bit FNV-1a hash, XOR before multiply, folded by XORing its four 16-bit quarters. For no
// input the start value gives cbf2 ^ 9ce4 ^ 8422 ^ 2325 = f011.
uint16_t fold(const uint8_t* data, size_t size) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < size; ++i) {
        h ^= data[i];
        h *= 0x100000001b3ull;
    }
    return static_cast<uint16_t>(h ^ (h >> 16) ^ (h >> 32) ^ (h >> 48));
}

TEST(FfiMetadata, EveryRecordDecodes) {
    // Keyed by symbol, so the order of the records does not matter to this test. Doc texts are
    // compared in full, line breaks included, so rewording one in the interface means changing it
    // here too.
    const std::map<std::string, std::string> expected = {
        {"PLUGINS_NOLVO_FFI_META_NAMESPACE_PLUGINS_NOLVO_FFI", "namespace plugins_nolvo_ffi plugins_nolvo_ffi"},
        {"PLUGINS_NOLVO_FFI_META_INTERFACE_NOLVOQUORFILTER",
         "object plugins_nolvo_ffi.NolvoQuorFilter \"Nolvo Quor noise filter exposed across the FFI boundary.\""},
        {"PLUGINS_NOLVO_FFI_META_CONSTRUCTOR_NOLVOQUORFILTER_NEW",
         "constructor plugins_nolvo_ffi.NolvoQuorFilter.new(settings: record "
         "plugins_nolvo_ffi.NolvoQuorFilterSettings) -> object plugins_nolvo_ffi.NolvoQuorFilter throws enum "
         "plugins_nolvo_ffi.FilterError \"Create a new filter.\n\nReturns immediately without blocking: runtime "
         "initialisation and model loading run in the background, and `process` passes audio through unfiltered "
         "until the session is ready.\""},
        {"PLUGINS_NOLVO_FFI_META_METHOD_NOLVOQUORFILTER_PROCESS",
         "method plugins_nolvo_ffi.NolvoQuorFilter.process(input: record plugins_nolvo_ffi.NativeInt16BufferMut, "
         "output: record plugins_nolvo_ffi.NativeInt16BufferMut) -> () throws enum plugins_nolvo_ffi.FilterError "
         "\"Process a single frame of int16 PCM.\n\n`input` and `output` must be the same length, equal to "
         "`sample_rate * frame_duration_ms / 1000`.\""},
        {"PLUGINS_NOLVO_FFI_META_METHOD_NOLVOQUORFILTER_SET_NOISE_SUPPRESSION_LEVEL",
         "method plugins_nolvo_ffi.NolvoQuorFilter.set_noise_suppression_level(level: f32) -> () \"Update the noise "
         "suppression level (0.0..=100.0) applied to subsequent frames.\""},
        {"PLUGINS_NOLVO_FFI_META_METHOD_NOLVOQUORFILTER_CLOSE_SESSION",
         "method plugins_nolvo_ffi.NolvoQuorFilter.close_session() -> () \"Drop the per-track session without "
         "affecting the process-global runtime reference count.\n\nThe next `process` re-creates the session.\""},
        {"PLUGINS_NOLVO_FFI_META_RECORD_NOLVOQUORFILTERSETTINGS",
         "record plugins_nolvo_ffi.NolvoQuorFilterSettings {mode: enum plugins_nolvo_ffi.QuorMode, sample_rate: u32, "
         "frame_duration_ms: u8, noise_suppression_level: f32}"},
        {"PLUGINS_NOLVO_FFI_META_RECORD_NATIVEINT16BUFFERMUT",
         "record plugins_nolvo_ffi.NativeInt16BufferMut {ptr: u64 \"Pointer to the buffer.\", len: u64 \"Number of "
         "`i16` samples in the buffer.\"} \"A buffer of `i16` samples owned by, and whose lifetime is managed by, "
         "the foreign language.\""},
        {"PLUGINS_NOLVO_FFI_META_ENUM_QUORMODE",
         "enum plugins_nolvo_ffi.QuorMode [VoiceIsolation, VoiceIsolationTelephony]"},
        {"PLUGINS_NOLVO_FFI_META_ERROR_FILTERERROR",
         "enum plugins_nolvo_ffi.FilterError error [Sdk, UnsupportedSampleRate, UnsupportedFrameDuration, "
         "FrameSizeMismatch]"},
    };
    size_t count = 0;
    const auto* records = plugins_nolvo_ffi::meta::records(&count);
    // Catches records missing from the library, which the loop alone would not notice.
    ASSERT_EQ(count, expected.size());
    for (size_t i = 0; i < count; ++i) {
        ASSERT_TRUE(expected.count(records[i].symbol)) << records[i].symbol;
        std::string decoded;
        // Turns a reader exception into a failure that names the record.
        ASSERT_NO_THROW(decoded = RecordReader(records[i].data, records[i].size).read()) << records[i].symbol;
        EXPECT_EQ(decoded, expected.at(records[i].symbol));
    }
}

TEST(FfiMetadata, ChecksumsAreTheFoldOfTheirRecords) {
    size_t count = 0;
    const auto* records = plugins_nolvo_ffi::meta::records(&count);
    size_t checked = 0;
    for (size_t i = 0; i < count; ++i) {
        // Records without a checksum function are skipped.
        if (records[i].checksum == nullptr) continue;
        EXPECT_EQ(records[i].checksum(), fold(records[i].data, records[i].size)) << records[i].symbol;
        ++checked;
    }
    // Without this count the test would pass even if no record had a checksum. Four matches the
    // one constructor and three methods in the table above.
    EXPECT_EQ(checked, 4u);
    // The checksum functions the host calls are the same ones.
    EXPECT_EQ(records[2].checksum, &plugins_nolvo_ffi_checksum_constructor_nolvoquorfilter_new);
    // Two different records must give different values, which rules out functions that return one
    // constant.
    EXPECT_NE(plugins_nolvo_ffi_checksum_method_nolvoquorfilter_process(),
              plugins_nolvo_ffi_checksum_method_nolvoquorfilter_close_session());
}

}  // namespace
