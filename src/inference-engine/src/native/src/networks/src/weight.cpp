/*
 * Parses a model's bytes into named, typed values. The data is a plain sequence of records: key
 * length, key, type code, value, with numbers in little-endian order. Weight::read walks the
 * records with a cursor that checks every read against the bytes left, and readValue turns each
 * value into a shared object stored under its key. Values are copied out of the input, so the
 * buffer is no longer needed once reading is done. The version string is an ordinary record among
 * the others.
 */
#include "nolvo/weights/weight.h"

#include <cstring>
#include <stdexcept>
#include <utility>

#include "nolvo/blas/tensor.h"
#include "nolvo/common/rhu_exception.h"
#include "nolvo/containers/nolvo_matrix.h"

namespace NOLVO::INFER {

using BLAS::Tensor;
using Containers::Matrix;
using COMMON::RhuException;

namespace {

constexpr const char* kSourcePath = "src/inference-engine/src/native/src/networks/src/weight";
constexpr int kGetWeightVersionLine = 267;
const std::string kVersionKey = "Version";

// The numbers are part of the file format: changing one would make existing files read as other
// types.
enum TypeCode : int32_t {
    kFloat = 0,
    kInt = 1,
    kString = 2,
    kFloatVector = 3,
    kMatrix = 4,
    kFloatVectorList = 5,
    kMatrixList = 6,
    kTensor = 7,
    kTensorList = 8,
};

// Smallest encodings of one list element, so that an announced count can be
// checked against the bytes left before anything is reserved.
constexpr std::size_t kMinVectorBytes = 4;   // count
constexpr std::size_t kMinMatrixBytes = 8;   // rows, cols
constexpr std::size_t kMinTensorBytes = 12;  // rank 1, one dimension

// Assembles the value byte by byte, so the result does not depend on the machine's byte order or
// on alignment. The bytes 1, 2, 0, 0 give 1 + 2 * 256 = 513. Widening before the shift keeps the
// top byte out of a signed int's sign bit.
uint32_t loadU32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

}  // namespace

namespace detail {

// Bounds-checked little-endian reads over the file's bytes. Every read first
// checks that its bytes are there and otherwise reports the file as ending
// inside the current record.
class WeightCursor {
public:
    // Keeps only a pointer, so the bytes must stay in place while the cursor is in use.
    WeightCursor(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool atEnd() const { return pos_ == size_; }
    std::size_t left() const { return size_ - pos_; }
    // Marks where the current record begins; error messages report this offset.
    void startRecord() { record_ = pos_; }
    std::size_t recordOffset() const { return record_; }

    // Fails unless count items of itemBytes each are left (no overflow: the
    // division bounds count first).
    void require(uint64_t count, std::size_t itemBytes) const {
        // With 10 bytes left and 4-byte items, 10 / 4 = 2, so a count of 3 is refused. Multiplying
        // count by itemBytes instead could wrap for a huge count.
        if (count > left() / itemBytes) {
            throw RhuException("Weight::read: file ends inside the record at offset " + std::to_string(record_),
                               kSourcePath, __LINE__, "read");
        }
    }

    int32_t int32() {
        require(1, 4);
        const uint32_t raw = loadU32(data_ + pos_);
        pos_ += 4;
        int32_t value;
        // Copies the bit pattern, so four bytes of 0xFF become -1.
        std::memcpy(&value, &raw, sizeof value);
        return value;
    }

    // A length or count: negative values make the record invalid.
    std::size_t length() {
        const int32_t value = int32();
        if (value < 0) {
            throw std::length_error("Weight::read: negative length " + std::to_string(value) +
                                    " in the record at offset " + std::to_string(record_));
        }
        return static_cast<std::size_t>(value);
    }

    // The low half comes first, in keeping with the little-endian order.
    uint64_t uint64() {
        require(1, 8);
        const uint64_t value = uint64_t{loadU32(data_ + pos_)} | (uint64_t{loadU32(data_ + pos_ + 4)} << 32);
        pos_ += 8;
        return value;
    }

    float float32() {
        // Reads the same four bytes as an integer and reinterprets them, which leaves the bounds
        // check and the position to int32.
        const int32_t bits = int32();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    std::string bytes(std::size_t count) {
        require(count, 1);
        std::string text(reinterpret_cast<const char*>(data_ + pos_), count);
        pos_ += count;
        return text;
    }

    // The check comes before the allocation, so a false count cannot request more memory than the
    // remaining bytes justify.
    std::vector<float> floats(uint64_t count) {
        require(count, 4);
        std::vector<float> values(static_cast<std::size_t>(count));
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        // On a little-endian machine the file's bytes already have the layout of floats and are
        // copied in one go. An empty vector may have a null data pointer, which memcpy must not be
        // given even for zero bytes.
        if (count != 0) std::memcpy(values.data(), data_ + pos_, values.size() * 4);
        pos_ += values.size() * 4;
#else
        // Here float32 advances the position itself, so no separate step follows.
        for (float& v : values) v = float32();
#endif
        return values;
    }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    std::size_t record_ = 0;
};

}  // namespace detail

using detail::WeightCursor;

namespace {

std::vector<float> readFloatVector(WeightCursor& cursor) {
    return cursor.floats(cursor.length());
}

Matrix readMatrix(WeightCursor& cursor) {
    // Rows are stored before columns. Reading them in separate statements fixes that order, which
    // the evaluation of function arguments would not.
    const std::size_t rows = cursor.length();
    const std::size_t cols = cursor.length();
    // Both below 2^31, so the product fits in 64 bits; the matrix refuses
    // exactly one zero extent itself.
    std::vector<float> values = cursor.floats(uint64_t{rows} * cols);
    return Matrix(rows, cols, std::move(values));
}

Tensor readTensor(WeightCursor& cursor) {
    const std::size_t rank = cursor.length();
    // Each dimension takes 8 bytes; checking this first bounds the size of the shape vector.
    cursor.require(rank, 8);
    std::vector<size_t> shape(rank);
    static_assert(sizeof(size_t) >= sizeof(uint64_t), "tensor dimensions are 64-bit");
    for (size_t& dim : shape) {
        dim = static_cast<size_t>(cursor.uint64());
    }
    // The tensor's own shape rules first (empty shape, a zero among several
    // dimensions, an element count beyond its limit), then the data's extent.
    BLAS::TensorBase(shape).validateShape(shape);
    // The element count follows from the shape and is not stored: a shape of [4, 7] is followed by
    // 28 floats, or 112 bytes.
    std::vector<float> values = cursor.floats(BLAS::shapeSize(shape));
    return Tensor(std::move(values), shape);
}

// Reads a count and then that many elements, kept in file order. minElementBytes is only a lower
// bound for the first check, and readOne still checks each element's actual data. For example, 5
// matrices need at least 40 bytes to be left.
template <typename T, typename ReadOne>
std::vector<T> readList(WeightCursor& cursor, std::size_t minElementBytes, ReadOne readOne) {
    const std::size_t count = cursor.length();
    cursor.require(count, minElementBytes);
    std::vector<T> list;
    list.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        list.push_back(readOne(cursor));
    }
    return list;
}

}  // namespace

// A negative size means the whole buffer. It returns false only when size exceeds the buffer, and
// then drops the stored values; malformed records throw instead, with earlier records already
// added. A normal read does not clear first. An empty buffer is valid and adds nothing.
bool Weight::read(const std::vector<uint8_t>& data, int size) {
    const std::size_t length = size < 0 ? data.size() : static_cast<std::size_t>(size);
    if (length > data.size()) {
        clear();
        lastError = "Corrupted weight file!";
        return false;
    }
    WeightCursor cursor(data.data(), length);
    while (!cursor.atEnd()) {
        cursor.startRecord();
        // Every pass consumes at least the 4 bytes of the key length, so the loop ends. A
        // "Version" record holding "0.0.6" takes 4 + 7 + 4 + 4 + 5 = 24 bytes.
        const std::string key = cursor.bytes(cursor.length());
        if (key.empty()) {
            continue;  // an empty record: no type code follows
        }
        const int32_t type = cursor.int32();
        readValue(key, type, cursor);
    }
    return true;
}

// Must consume exactly the bytes of one value, because the next record starts wherever the cursor
// stops. The code also decides the C++ type that is stored, and lookups have to ask for that type:
// GruMiniParams, for instance, requests a vector of tensors, which is what kTensorList stores.
void Weight::readValue(const std::string& key, int type, WeightCursor& cursor) {
    switch (type) {
        case kFloat:
            addValue(key, std::make_shared<float>(cursor.float32()));
            return;
        case kInt:
            addValue(key, std::make_shared<int>(cursor.int32()));
            return;
        case kString:
            addValue(key, std::make_shared<std::string>(cursor.bytes(cursor.length())));
            return;
        case kFloatVector:
            addValue(key, std::make_shared<std::vector<float>>(readFloatVector(cursor)));
            return;
        case kMatrix:
            addValue(key, std::make_shared<Matrix>(readMatrix(cursor)));
            return;
        case kFloatVectorList:
            addValue(key, std::make_shared<std::vector<std::vector<float>>>(
                              readList<std::vector<float>>(cursor, kMinVectorBytes, readFloatVector)));
            return;
        case kMatrixList:
            addValue(key, std::make_shared<std::vector<Matrix>>(readList<Matrix>(cursor, kMinMatrixBytes, readMatrix)));
            return;
        case kTensor:
            addValue(key, std::make_shared<Tensor>(readTensor(cursor)));
            return;
        case kTensorList:
            addValue(key, std::make_shared<std::vector<Tensor>>(readList<Tensor>(cursor, kMinTensorBytes, readTensor)));
            return;
        default:
            // Skipping would read the value's bytes as the next record.
            throw RhuException("Weight::read: unknown type code " + std::to_string(type) +
                                   " in the record at offset " + std::to_string(cursor.recordOffset()),
                               kSourcePath, __LINE__, "read");
    }
}

std::string Weight::getWeightVersion() const {
    // Looked up as a string, so the version record needs the type code kString.
    const std::string* version = getPointer<std::string>(kVersionKey);
    if (version == nullptr) {
        throw RhuException("there are no Weight version in Weight ", kSourcePath, kGetWeightVersionLine,
                           "getWeightVersion");
    }
    return *version;
}

// Passes -1 to read the blob to its end; a malformed record reaches the caller as an exception,
// not as a null result.
std::unique_ptr<Weight> createWeightFromModelBlob(const std::vector<uint8_t>& blob) {
    auto weight = std::make_unique<Weight>();
    if (!weight->read(blob, -1)) {
        return nullptr;
    }
    return weight;
}

}  // namespace NOLVO::INFER
