// The interface description the binding generator reads from the built
// library: one record per item, built at compile time, and the checksum of
// each constructor and method record.
//
// Record encoding: little-endian; strings are a u8 length then UTF-8;
// docstrings a u16 length then UTF-8 (0 for none); flags one byte. The
// checksum of a record is FNV-1a 64 over its bytes folded to 16 bits, so the
// generated host code and this library agree on exactly the bytes exported.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plugins_nolvo_ffi::meta {

template <size_t N>
struct Bytes {
    uint8_t bytes[N];
};

template <size_t A, size_t B>
constexpr Bytes<A + B> operator+(const Bytes<A>& a, const Bytes<B>& b) {
    Bytes<A + B> out{};
    for (size_t i = 0; i < A; ++i) out.bytes[i] = a.bytes[i];
    for (size_t i = 0; i < B; ++i) out.bytes[A + i] = b.bytes[i];
    return out;
}

constexpr Bytes<1> u8(uint8_t value) { return Bytes<1>{{value}}; }

// A u8 length, then the text (N counts the literal's terminating nul).
template <size_t N>
constexpr Bytes<N> str(const char (&text)[N]) {
    static_assert(N - 1 <= 0xFF, "names are at most 255 bytes");
    Bytes<N> out{};
    out.bytes[0] = static_cast<uint8_t>(N - 1);
    for (size_t i = 0; i + 1 < N; ++i) out.bytes[i + 1] = static_cast<uint8_t>(text[i]);
    return out;
}

// A u16 length, then the text.
template <size_t N>
constexpr Bytes<N + 1> doc(const char (&text)[N]) {
    static_assert(N - 1 <= 0xFFFF, "docstrings are at most 65535 bytes");
    Bytes<N + 1> out{};
    out.bytes[0] = static_cast<uint8_t>((N - 1) & 0xFF);
    out.bytes[1] = static_cast<uint8_t>((N - 1) >> 8);
    for (size_t i = 0; i + 1 < N; ++i) out.bytes[i + 2] = static_cast<uint8_t>(text[i]);
    return out;
}

constexpr Bytes<2> no_doc() { return Bytes<2>{{0, 0}}; }

// Item codes.
constexpr uint8_t kMethod = 1;
constexpr uint8_t kRecord = 2;
constexpr uint8_t kEnum = 3;
constexpr uint8_t kObject = 4;
constexpr uint8_t kNamespace = 6;
constexpr uint8_t kConstructor = 7;

// Type codes.
constexpr uint8_t kU8 = 0;
constexpr uint8_t kU32 = 2;
constexpr uint8_t kU64 = 3;
constexpr uint8_t kF32 = 8;
constexpr uint8_t kTypeRecord = 13;
constexpr uint8_t kTypeEnum = 14;
constexpr uint8_t kTypeObject = 16;
constexpr uint8_t kResult = 23;
constexpr uint8_t kUnit = 255;

// Enum shapes.
constexpr uint8_t kPlainEnum = 0;
constexpr uint8_t kFlatError = 2;

template <size_t N>
constexpr uint64_t fnv1a64(const Bytes<N>& record) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < N; ++i) {
        hash ^= record.bytes[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

template <size_t N>
constexpr uint16_t checksum(const Bytes<N>& record) {
    const uint64_t hash = fnv1a64(record);
    return static_cast<uint16_t>(hash ^ (hash >> 16) ^ (hash >> 32) ^ (hash >> 48));
}

// One exported record, for diagnostics and tests.
struct RecordView {
    const char* symbol;
    const uint8_t* data;
    size_t size;
    uint16_t (*checksum)();  // null for items without a checksum
};

// Every record the library exports, in a fixed order.
const RecordView* records(size_t* count);

}  // namespace plugins_nolvo_ffi::meta
