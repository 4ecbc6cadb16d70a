// Byte buffers handed across the boundary. They live on the C heap so either
// side's alloc, reserve and free calls agree on the allocator.
#include <cstdlib>
#include <cstring>
#include <new>

#include "ffi_call.h"

namespace plugins_nolvo_ffi {

// A null pointer passes only with length and capacity both zero, the empty form that
// buffer_with_bytes returns. Just the three fields are compared, so a non-null pointer must still
// come from this allocator.
void check_buffer(const ByteBuffer& buffer) {
    if (buffer.data == nullptr && (buffer.len != 0 || buffer.capacity != 0)) {
        throw UnexpectedError("malformed buffer: null data pointer with length " + std::to_string(buffer.len) +
                              " and capacity " + std::to_string(buffer.capacity));
    }
    if (buffer.len > buffer.capacity) {
        throw UnexpectedError("malformed buffer: length " + std::to_string(buffer.len) + " exceeds capacity " +
                              std::to_string(buffer.capacity));
    }
}

ByteBuffer buffer_with_bytes(const void* data, size_t size) {
    if (size > kMaxBufferBytes) {
        throw UnexpectedError("buffer size " + std::to_string(size) + " exceeds the limit of " +
                              std::to_string(kMaxBufferBytes) + " bytes");
    }
    // malloc(0) may return null, which the test below would report as out of memory, so an empty
    // buffer gets a null pointer and no allocation.
    if (size == 0) {
        return ByteBuffer{0, 0, nullptr};
    }
    auto* bytes = static_cast<uint8_t*>(std::malloc(size));
    if (bytes == nullptr) {
        throw std::bad_alloc();
    }
    // A null source asks for zeroed bytes; buffer_alloc relies on this to give the host
    // initialised memory.
    if (data != nullptr) {
        std::memcpy(bytes, data, size);
    } else {
        std::memset(bytes, 0, size);
    }
    return ByteBuffer{size, size, bytes};
}

// Only the pointer matters here, and free ignores null, so the empty buffer needs no special case.
void free_buffer(ByteBuffer buffer) { std::free(buffer.data); }

void set_error(CallStatus* status, int8_t code, std::string_view bytes) noexcept {
    if (status == nullptr) {
        return;
    }
    status->code = code;
    // The copy can throw, and this runs inside the handlers of guarded, which is noexcept: an
    // escaping exception would end the process.
    try {
        status->error_buf = buffer_with_bytes(bytes.data(), bytes.size());
    } catch (...) {
        // The code still tells the host the call failed.
        status->error_buf = ByteBuffer{0, 0, nullptr};
    }
}

}  // namespace plugins_nolvo_ffi

using namespace plugins_nolvo_ffi;

extern "C" {

ByteBuffer plugins_nolvo_ffi_buffer_alloc(uint64_t size, CallStatus* status) {
    return guarded<ByteBuffer>(status, [&] {
        // Tested on the 64-bit value, before the cast to size_t below could cut it short where
        // size_t is 32 bits.
        if (size > kMaxBufferBytes) {
            throw UnexpectedError("buffer_alloc: size " + std::to_string(size) + " exceeds the limit of " +
                                  std::to_string(kMaxBufferBytes) + " bytes");
        }
        return buffer_with_bytes(nullptr, static_cast<size_t>(size));
    });
}

ByteBuffer plugins_nolvo_ffi_buffer_from_bytes(BorrowedBytes bytes, CallStatus* status) {
    return guarded<ByteBuffer>(status, [&] {
        if (bytes.len < 0) {
            throw UnexpectedError("buffer_from_bytes: negative length " + std::to_string(bytes.len));
        }
        // Without this test a null pointer would produce a buffer of zeros, because
        // buffer_with_bytes reads null as a request for cleared memory. Null with length 0 is
        // accepted and gives the empty buffer.
        if (bytes.data == nullptr && bytes.len != 0) {
            throw UnexpectedError("buffer_from_bytes: null data pointer with length " + std::to_string(bytes.len));
        }
        return buffer_with_bytes(bytes.data, static_cast<size_t>(bytes.len));
    });
}

void plugins_nolvo_ffi_buffer_free(ByteBuffer buffer, CallStatus* status) {
    guarded<int>(status, [&] {
        // A malformed buffer is reported and left alone: freeing memory of
        // unknown origin would be worse than leaking it.
        try {
            check_buffer(buffer);
        } catch (const UnexpectedError& e) {
            throw UnexpectedError(std::string("buffer_free: ") + e.what());
        }
        free_buffer(buffer);
        return 0;
    });
}

ByteBuffer plugins_nolvo_ffi_buffer_reserve(ByteBuffer buffer, uint64_t additional, CallStatus* status) {
    return guarded<ByteBuffer>(status, [&] {
        try {
            check_buffer(buffer);
        } catch (const UnexpectedError& e) {
            throw UnexpectedError(std::string("buffer_reserve: ") + e.what());
        }
        // additional is bounded first so that the sum cannot wrap for a length within the limit:
        // length 1 plus 2^64 - 1 would otherwise come out as 0.
        if (additional > kMaxBufferBytes || buffer.len + additional > kMaxBufferBytes) {
            throw UnexpectedError("buffer_reserve: length " + std::to_string(buffer.len) + " plus " +
                                  std::to_string(additional) + " exceeds the limit of " +
                                  std::to_string(kMaxBufferBytes) + " bytes");
        }
        const uint64_t needed = buffer.len + additional;
        // Length 10, capacity 64 and additional 20 need 30 bytes, so the same buffer goes back.
        // Past this test needed is at least 1, so realloc is never asked for zero bytes; for the
        // empty buffer it acts as malloc.
        if (needed <= buffer.capacity) {
            return buffer;
        }
        auto* grown = static_cast<uint8_t*>(std::realloc(buffer.data, static_cast<size_t>(needed)));
        if (grown == nullptr) {
            // The host keeps its buffer: realloc left it intact.
            throw std::bad_alloc();
        }
        // The block may have moved, so the host must drop its old copy of the struct. Length stays
        // as it was, and the bytes between it and the new capacity are uninitialised.
        return ByteBuffer{needed, buffer.len, grown};
    });
}

}  // extern "C"
