// Descriptions of a network's inputs and outputs.
//
// A network hands out its inputs and outputs as vectors of Tensor: a name,
// dimensions, element type and layout (TensorInfo) plus a pointer to element
// memory that the network owns. Clients find a tensor by name, write their
// input through its data pointer, evaluate and read the result through the
// output's data pointer. A dimension below 1 means "not fixed yet": the
// tensor is dynamic until the client reshapes it.
//
// Ownership: a Tensor never owns or frees its data; the memory belongs to the
// network that handed it out and stays valid until that network's next
// reshape or evaluation, after which clients re-read the pointer from the
// network's own vector.
// Threading: plain values, no shared state.
// Real-time: totalNumberOfElements and isDynamic do not allocate; getName and
// the *Str functions return strings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace NOLVO::INFER {

// Element type of a network tensor. The numbering is fixed: clients and the
// ONNX networks convert to and from these values.
enum class TensorPrecision : int32_t {
    Undefined = 0,
    Float16 = 1,
    Float32 = 2,
    Float64 = 3,
    Int4 = 4,
    Int8 = 5,
    Int16 = 6,
    Int32 = 7,
    Int64 = 8,
    UInt4 = 9,
    UInt8 = 10,
    UInt16 = 11,
    UInt32 = 12,
    UInt64 = 13,
};

// Dimension layout of a network tensor.
enum class TensorLayout : int32_t {
    Undefined = 0,
    NCHW = 1,
    CHW = 2,
    HWC = 3,
    HW = 4,
    NC = 5,
    CN = 6,
    C = 7,
};

struct TensorInfo {
    std::string name;
    std::vector<int64_t> dims;  // outermost first; below 1 = not fixed yet
    TensorPrecision precision = TensorPrecision::Undefined;
    TensorLayout layout = TensorLayout::Undefined;

    // Product of all dims (1 for none); dims below 1 are multiplied in as
    // they are, so only meaningful for fixed dims.
    int64_t totalNumberOfElements() const;

    // True when any dimension is below 1.
    static bool isDynamicDimensions(const std::vector<int64_t>& dims);
};

struct Tensor {
    void* data = nullptr;  // owned by the network, row-major elements
    TensorInfo info;

    std::string getName() const { return info.name; }
    bool isDynamic() const { return TensorInfo::isDynamicDimensions(info.dims); }
    // Name strings of the enumerations; a value outside the enumeration
    // throws std::out_of_range.
    std::string getPrecisionStr() const;
    std::string getLayoutStr() const;
};

// First tensor whose name equals name byte for byte; throws
// RhuRuntimeErrorException "Tensor not found." when there is none.
const Tensor& lookupTensor(const std::string& name, const std::vector<Tensor>& tensors);

}  // namespace NOLVO::INFER
