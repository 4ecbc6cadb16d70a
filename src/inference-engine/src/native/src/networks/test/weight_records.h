// Writes native weight records for tests, including broken ones.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace NOLVO::INFER::testing {

// Each writer appends to one buffer and returns the object, so a chain of calls spells a record in
// stream order: key, type code, payload. A stated count or shape is not compared with the values
// that follow, which lets a test write a broken record.
class Records {
public:
    Records& i32(int32_t v) {
        // The copy keeps the bit pattern and the shifts put the low byte first on any host: 258
        // becomes 02 01 00 00.
        uint32_t raw;
        std::memcpy(&raw, &v, 4);
        for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(raw >> (8 * i)));
        return *this;
    }
    Records& u64(uint64_t v) {
        for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    Records& f32(float v) {
        int32_t raw;
        std::memcpy(&raw, &v, 4);
        return i32(raw);
    }
    Records& floats(const std::vector<float>& v) {
        for (float f : v) f32(f);
        return *this;
    }
    Records& raw(const std::string& s) {
        bytes_.insert(bytes_.end(), s.begin(), s.end());
        return *this;
    }
    // Key length, key and type code.
    Records& key(const std::string& k, int32_t type) { return i32(static_cast<int32_t>(k.size())).raw(k).i32(type); }
    Records& string(const std::string& k, const std::string& v) {
        return key(k, 2).i32(static_cast<int32_t>(v.size())).raw(v);
    }
    Records& vector(const std::string& k, const std::vector<float>& v) {
        return key(k, 3).i32(static_cast<int32_t>(v.size())).floats(v);
    }
    Records& matrixBody(int32_t rows, int32_t cols, const std::vector<float>& v) { return i32(rows).i32(cols).floats(v); }
    // The rank takes 4 bytes and each dimension 8, so shape {2, 1, 2} with four floats takes 4 +
    // 24 + 16 = 44 bytes.
    Records& tensorBody(const std::vector<uint64_t>& shape, const std::vector<float>& v) {
        i32(static_cast<int32_t>(shape.size()));
        for (uint64_t d : shape) u64(d);
        return floats(v);
    }
    // n must not exceed the bytes written so far, because the unsigned subtraction would wrap.
    Records& cut(std::size_t n) {
        bytes_.resize(bytes_.size() - n);
        return *this;
    }

    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace NOLVO::INFER::testing
