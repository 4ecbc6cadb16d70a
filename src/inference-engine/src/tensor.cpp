/*
 * Answers questions about tensor metadata: printable precision and layout names, element count,
 * whether a shape is dynamic, and which tensor in a list has a given name. The name tables are
 * built on first use and only read afterwards.
 */
#include "nolvo/infer/tensor.h"

#include <map>

#include "nolvo/common/rhu_exception.h"

namespace NOLVO::INFER {

namespace {

const std::map<TensorPrecision, std::string>& precisionNames() {
    static const std::map<TensorPrecision, std::string> names = {
        {TensorPrecision::Undefined, "Undefined"}, {TensorPrecision::Float16, "Float16"},
        {TensorPrecision::Float32, "Float32"},     {TensorPrecision::Float64, "Float64"},
        {TensorPrecision::Int4, "Int4"},           {TensorPrecision::Int8, "Int8"},
        {TensorPrecision::Int16, "Int16"},         {TensorPrecision::Int32, "Int32"},
        {TensorPrecision::Int64, "Int64"},         {TensorPrecision::UInt4, "UInt4"},
        {TensorPrecision::UInt8, "UInt8"},         {TensorPrecision::UInt16, "UInt16"},
        {TensorPrecision::UInt32, "UInt32"},       {TensorPrecision::UInt64, "UInt64"},
    };
    return names;
}

const std::map<TensorLayout, std::string>& layoutNames() {
    static const std::map<TensorLayout, std::string> names = {
        {TensorLayout::Undefined, "Undefined"}, {TensorLayout::NCHW, "NCHW"}, {TensorLayout::CHW, "CHW"},
        {TensorLayout::HWC, "HWC"},             {TensorLayout::HW, "HW"},     {TensorLayout::NC, "NC"},
        {TensorLayout::CN, "CN"},               {TensorLayout::C, "C"},
    };
    return names;
}

}  // namespace

// {2, 3, 4} gives 24 and an empty list gives 1. A placeholder dimension is multiplied like any
// other, so {-1, 80} gives -80; test for dynamic dimensions before using the result as a size.
int64_t TensorInfo::totalNumberOfElements() const {
    // Unsigned arithmetic wraps instead of overflowing for absurd dims.
    uint64_t product = 1;
    for (int64_t d : dims) {
        product *= static_cast<uint64_t>(d);
    }
    return static_cast<int64_t>(product);
}

// Zero counts as dynamic just as negative values do, while an empty list does not.
bool TensorInfo::isDynamicDimensions(const std::vector<int64_t>& dims) {
    for (int64_t d : dims) {
        if (d < 1) {
            return true;
        }
    }
    return false;
}

// at() throws std::out_of_range for a value missing from the table, so a new precision needs an
// entry there too.
std::string Tensor::getPrecisionStr() const { return precisionNames().at(info.precision); }

std::string Tensor::getLayoutStr() const { return layoutNames().at(info.layout); }

// The first match wins when names repeat. The result refers into the caller's vector and is valid
// only while that element stays in place.
const Tensor& lookupTensor(const std::string& name, const std::vector<Tensor>& tensors) {
    for (const Tensor& t : tensors) {
        if (t.info.name == name) {
            return t;
        }
    }
    throw COMMON::RhuRuntimeErrorException("Tensor not found.");
}

}  // namespace NOLVO::INFER
