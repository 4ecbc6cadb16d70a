/*
 * Keeps the input, output and state buffers of a gated-recurrent network and the tensor
 * descriptions that point into them. A caller reshapes "Input" and writes it; the derived class
 * then evaluates on the buffers and calls finishEvaluate, or repointTensorData when the run
 * throws. The descriptions hold raw pointers into vectors, so they must be refreshed after a step
 * that may resize one.
 */
#include "nolvo/infer/gru/gru_executable_network_base.h"

#include <algorithm>
#include <string>

#include "nolvo/common/rhu_exception.h"

namespace NOLVO::INFER::GRU {

namespace {

const char* const kInputName = "Input";
const char* const kOutputName = "Output";
const char* const kStateName = "State";

Tensor describe(const char* name, int64_t width, void* data) {
    Tensor t;
    t.data = data;
    t.info.name = name;
    t.info.dims = {1, width};
    t.info.precision = TensorPrecision::Float32;
    t.info.layout = TensorLayout::NC;
    return t;
}

// Product of two dims, or -1 when it overflows: an overflowing reshape is
// refused like a negative one instead of wrapping into a bogus size.
int64_t checkedProduct(int64_t a, int64_t b) {
    int64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product)) {
        return -1;
    }
    return product;
}

}  // namespace

// The other methods rely on this order: index 0 is "Input" or "Output", index 1 is "State". Both
// "State" entries point at the same buffer, so a write through one is seen through the other.
GruExecutableNetworkBase::GruExecutableNetworkBase(uint64_t stateSize) : stateBuffer_(stateSize, 0.0f) {
    inputTensors_.push_back(getInputTensor());
    inputTensors_.push_back(getStateTensor());
    outputTensors_.push_back(getOutputTensor());
    outputTensors_.push_back(getStateTensor());
}

void GruExecutableNetworkBase::reshapeTensor(const Tensor& tensor, const std::vector<int64_t>& dims) {
    const std::string name = tensor.getName();
    const bool isInput = name == kInputName;
    if (!isInput && name != kOutputName) {
        throw COMMON::RhuInvalidParameterException(
            "GruExecutableNetworkBase::reshapeTensor: Only input and output tensors may be reshaped.");
    }
    // For example, {1, 80} gives 80 floats and {1, 0} an empty buffer, while {1, -1} or a list
    // without exactly two dims is refused.
    const int64_t count = dims.size() == 2 ? checkedProduct(dims[0], dims[1]) : -1;
    if (count < 0) {
        throw COMMON::RhuInvalidParameterException(
            "GruExecutableNetworkBase::reshapeTensor: Invalid reshape dimensions.");
    }
    Tensor& target = isInput ? inputTensors_[0] : outputTensors_[0];
    // Compares addresses, not names: the caller must pass the element of this network's own
    // vector, and a copy of it is refused.
    if (&tensor != &target) {
        throw COMMON::RhuInvalidParameterException(
            "GruExecutableNetworkBase::reshapeTensor: Invalid tensor to reshape.");
    }
    // Resize first: if it cannot allocate, the tensor is left as it was.
    std::vector<float>& buffer = isInput ? inputBuffer_ : outputBuffer_;
    buffer.resize(static_cast<size_t>(count), 0.0f);
    target.info.dims = dims;
    target.data = buffer.data();
}

// Only values are cleared; sizes, dims and data pointers stay valid.
void GruExecutableNetworkBase::reset() {
    std::fill(inputBuffer_.begin(), inputBuffer_.end(), 0.0f);
    std::fill(outputBuffer_.begin(), outputBuffer_.end(), 0.0f);
    std::fill(stateBuffer_.begin(), stateBuffer_.end(), 0.0f);
}

void GruExecutableNetworkBase::validateTensorsData() {
    inputTensors_[0].data = inputBuffer_.data();
    outputTensors_[0].data = outputBuffer_.data();
    outputTensors_[0].info.dims = {1, static_cast<int64_t>(outputBuffer_.size())};
    inputTensors_[1].data = stateBuffer_.data();
    outputTensors_[1].data = stateBuffer_.data();
}

Tensor GruExecutableNetworkBase::getInputTensor() { return describe(kInputName, -1, nullptr); }

Tensor GruExecutableNetworkBase::getOutputTensor() { return describe(kOutputName, -1, nullptr); }

Tensor GruExecutableNetworkBase::getStateTensor() {
    return describe(kStateName, static_cast<int64_t>(stateBuffer_.size()), stateBuffer_.data());
}

void GruExecutableNetworkBase::finishEvaluate() {
    // Only the description turns dynamic; the input buffer keeps its size and contents until the
    // next reshape or run.
    inputTensors_[0].info.dims = {1, -1};
    validateTensorsData();
}

// Serves the failure path: pointers follow buffers that may have moved, but dims are left alone,
// unlike in validateTensorsData.
void GruExecutableNetworkBase::repointTensorData() {
    // A tensor that had no memory yet keeps none.
    if (inputTensors_[0].data) inputTensors_[0].data = inputBuffer_.data();
    if (outputTensors_[0].data) outputTensors_[0].data = outputBuffer_.data();
    inputTensors_[1].data = stateBuffer_.data();
    outputTensors_[1].data = stateBuffer_.data();
}

}  // namespace NOLVO::INFER::GRU
