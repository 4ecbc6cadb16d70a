// Per-client network of the vector-based GRU kinds.
//
// Holds the client's input, output and state buffers and the tensors
// through which the client reaches them: inputs ["Input" [1, -1], "State"
// [1, S]], outputs ["Output" [1, -1], "State" [1, S]]; both State tensors
// describe the one state buffer. Per frame the client reshapes Input to
// [1, n] (passing the element of getInputs()), writes n floats at its data,
// calls evaluate and reads the floats that Output's dims announce. After
// evaluate Input is dynamic again.
//
// Ownership: the buffers belong to the network; the tensors only point into
// them. The tensor lists never change length, so references to their
// elements stay valid for the network's life; data pointers are re-read
// after every reshapeTensor and evaluate.
// Threading: one thread at a time per network.
// Real-time: reshapeTensor to the frame's width, evaluate and reset do not
// allocate once the kind has reserved its buffers at construction.
#pragma once

#include <cstdint>
#include <vector>

#include "nolvo/infer/executable_network.h"
#include "nolvo/infer/tensor.h"

namespace NOLVO::INFER::GRU {

class GruExecutableNetworkBase : public IExecutableNetwork {
public:
    explicit GruExecutableNetworkBase(uint64_t stateSize);
    ~GruExecutableNetworkBase() override = default;

    GruExecutableNetworkBase(const GruExecutableNetworkBase&) = delete;
    GruExecutableNetworkBase& operator=(const GruExecutableNetworkBase&) = delete;

    const std::vector<Tensor>& getInputs() override { return inputTensors_; }
    const std::vector<Tensor>& getOutputs() override { return outputTensors_; }

    // Only this network's own "Input" or "Output" tensor object, to two
    // non-negative-product dims; throws RhuInvalidParameterException
    // otherwise and changes nothing.
    void reshapeTensor(const Tensor& tensor, const std::vector<int64_t>& dims) override;
    void evaluate() override = 0;
    // Zeroes the input, output and state buffers; sizes and dims stay.
    void reset() override;

    // Points the tensors at the buffers (which a run may have moved) and
    // sets Output's dims to [1, number of output floats].
    virtual void validateTensorsData();
    virtual Tensor getInputTensor();
    virtual Tensor getOutputTensor();
    virtual Tensor getStateTensor();

protected:
    // Steps after a successful run: Input dynamic again, tensors refreshed.
    void finishEvaluate();
    // After a failed run: keeps every data pointer on live storage without
    // touching dims.
    void repointTensorData();

    std::vector<float> inputBuffer_;
    std::vector<float> outputBuffer_;
    std::vector<float> stateBuffer_;
    std::vector<Tensor> inputTensors_;
    std::vector<Tensor> outputTensors_;
};

}  // namespace NOLVO::INFER::GRU
