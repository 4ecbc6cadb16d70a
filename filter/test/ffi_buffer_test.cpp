// Byte buffers as the host uses them: alloc, from_bytes, reserve, free.
#include <gtest/gtest.h>

#include "ffi_test_support.h"

namespace {

using namespace ffi_test;

// Follows one buffer through allocation, growth and release, then does the same starting from an
// empty buffer.
TEST(FfiBuffer, AllocIsZeroFilledAndReserveKeepsContents) {
    Status status{};
    Buffer b = plugins_nolvo_ffi_buffer_alloc(5, &status);
    ASSERT_EQ(status.code, 0);
    ASSERT_EQ(b.len, 5u);
    ASSERT_GE(b.capacity, 5u);
    for (uint64_t i = 0; i < b.len; ++i) EXPECT_EQ(b.data[i], 0);
    // Distinct nonzero values, 1 to 5, make lost or reordered bytes visible after the buffer
    // grows.
    for (uint64_t i = 0; i < b.len; ++i) b.data[i] = static_cast<uint8_t>(i + 1);
    Buffer grown = plugins_nolvo_ffi_buffer_reserve(b, 100, &status);
    ASSERT_EQ(status.code, 0);
    EXPECT_EQ(grown.len, 5u);
    // The argument is room beyond the current length, not a total: 5 bytes in use plus 100 more
    // gives at least 105.
    EXPECT_GE(grown.capacity, 105u);
    for (uint64_t i = 0; i < grown.len; ++i) EXPECT_EQ(grown.data[i], i + 1);
    // From the reserve call on, only the returned buffer is used and freed; b may refer to storage
    // that has moved.
    plugins_nolvo_ffi_buffer_free(grown, &status);
    EXPECT_EQ(status.code, 0);

    // Size zero yields a null pointer with no capacity, and reserve must accept that as a valid
    // start.
    Buffer empty = plugins_nolvo_ffi_buffer_alloc(0, &status);
    EXPECT_EQ(empty.data, nullptr);
    EXPECT_EQ(empty.capacity, 0u);
    Buffer from_empty = plugins_nolvo_ffi_buffer_reserve(empty, 3, &status);
    ASSERT_EQ(status.code, 0);
    EXPECT_GE(from_empty.capacity, 3u);
    plugins_nolvo_ffi_buffer_free(from_empty, &status);
    EXPECT_EQ(status.code, 0);
}

TEST(FfiBuffer, FromBytesCopies) {
    const uint8_t bytes[3] = {7, 8, 9};
    Status status{};
    Buffer b = plugins_nolvo_ffi_buffer_from_bytes(PluginsNolvoFfiBorrowedBytes{3, bytes}, &status);
    ASSERT_EQ(status.code, 0);
    ASSERT_EQ(b.len, 3u);
    // A different address shows the bytes were copied, so the result does not depend on the
    // caller's array.
    EXPECT_NE(b.data, bytes);
    EXPECT_EQ(std::vector<uint8_t>(b.data, b.data + 3), std::vector<uint8_t>(bytes, bytes + 3));
    plugins_nolvo_ffi_buffer_free(b, &status);
    // Null is accepted with length 0; the fault table below shows it rejected with length 4.
    Buffer none = plugins_nolvo_ffi_buffer_from_bytes(PluginsNolvoFfiBorrowedBytes{0, nullptr}, &status);
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(none.len, 0u);
}

TEST(FfiBuffer, FaultsAreCodeTwoWithAMessage) {
    // Gives the malformed cases a real address on the stack. It must never reach the allocator, so
    // those calls have to be rejected before anything is freed.
    uint8_t byte = 0;
    struct Case {
        const char* name;
        std::function<void(Status*)> call;
        const char* message;
    };
    // Buffer values list capacity, length, data, so {1, 2, &byte} claims two bytes in room for
    // one. The size cases bracket the limit: 2^31 is one byte above 2147483647, and 2^40 is far
    // beyond it.
    const Case cases[] = {
        {"negative borrowed length",
         [&](Status* s) { plugins_nolvo_ffi_buffer_from_bytes(PluginsNolvoFfiBorrowedBytes{-1, &byte}, s); },
         "buffer_from_bytes: negative length -1"},
        {"null borrowed data",
         [&](Status* s) { plugins_nolvo_ffi_buffer_from_bytes(PluginsNolvoFfiBorrowedBytes{4, nullptr}, s); },
         "buffer_from_bytes: null data pointer with length 4"},
        {"free with null data", [&](Status* s) { plugins_nolvo_ffi_buffer_free(Buffer{8, 8, nullptr}, s); },
         "buffer_free: malformed buffer: null data pointer with length 8 and capacity 8"},
        {"free with length above capacity", [&](Status* s) { plugins_nolvo_ffi_buffer_free(Buffer{1, 2, &byte}, s); },
         "buffer_free: malformed buffer: length 2 exceeds capacity 1"},
        {"reserve malformed", [&](Status* s) { plugins_nolvo_ffi_buffer_reserve(Buffer{0, 3, nullptr}, 1, s); },
         "buffer_reserve: malformed buffer: null data pointer with length 3 and capacity 0"},
        {"reserve too much", [&](Status* s) { plugins_nolvo_ffi_buffer_reserve(Buffer{0, 0, nullptr}, 1ull << 40, s); },
         "buffer_reserve: length 0 plus 1099511627776 exceeds the limit of 2147483647 bytes"},
        {"alloc too much", [&](Status* s) { plugins_nolvo_ffi_buffer_alloc(1ull << 31, s); },
         "buffer_alloc: size 2147483648 exceeds the limit of 2147483647 bytes"},
    };
    for (const auto& c : cases) {
        Status status{};
        c.call(&status);
        // Stops at a wrong code, so the message is read only from a status that reports the
        // expected fault. The case name identifies the row.
        ASSERT_EQ(status.code, 2) << c.name;
        EXPECT_EQ(take_error(status), c.message) << c.name;
    }
}

}  // namespace
