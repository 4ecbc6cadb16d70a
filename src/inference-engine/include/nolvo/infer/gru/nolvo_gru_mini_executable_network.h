// Per-client network of the GruMini kind (the noise-cancellation models).
//
// One input "Input" [1, F] and one output "Output" [1, O], both Float32 NC
// and fixed: reshapeTensor always refuses. The working tensor holds the
// recurrent state in its first S floats and the caller's features after it;
// "Input" points at its element S, so a caller writes exactly F floats and
// never sees the state. evaluate runs one step of the shared runtime and
// leaves the O head outputs behind "Output". reset refuses: the state starts
// at zero and lives as long as the network.
//
// Ownership: the network owns its working, output and scratch tensors and
// holds its runtime (and through it the weights) for its whole life; the
// "Input" and "Output" pointers stay valid for the network's life.
// Threading: one thread at a time; networks over the same runtime may
// evaluate concurrently.
// Real-time: evaluate does not allocate (everything is sized at
// construction).
#pragma once

#include <memory>
#include <vector>

#include "nolvo/blas/tensor.h"
#include "nolvo/infer/executable_network.h"
#include "nolvo/infer/gru/gru_mini_executable_network_runtime.h"

namespace NOLVO::INFER::GRU {

class GruMiniExecutableNetwork : public IExecutableNetwork {
public:
    // An empty runtime pointer asserts.
    explicit GruMiniExecutableNetwork(const std::shared_ptr<MINI::GruMiniExecutableNetworkRuntime>& runtime);
    ~GruMiniExecutableNetwork() override;

    GruMiniExecutableNetwork(const GruMiniExecutableNetwork&) = delete;
    GruMiniExecutableNetwork& operator=(const GruMiniExecutableNetwork&) = delete;

    const std::vector<Tensor>& getInputs() override { return inputs_; }
    const std::vector<Tensor>& getOutputs() override { return outputs_; }
    // Always throws RhuFrameProcessingException.
    void reshapeTensor(const Tensor& tensor, const std::vector<int64_t>& dims) override;
    void evaluate() override;
    // Always throws RhuRuntimeErrorException; the state stays.
    void reset() override;

    // Copies t into the output tensor and points "Output" at it.
    void setOutputBlasTensor(const BLAS::Tensor& t);

    // [h | f]: the state and the last features written; for diagnostics.
    const BLAS::Tensor& workingTensor() const { return working_; }
    std::shared_ptr<const MINI::GruMiniExecutableNetworkRuntime> getRuntime() const { return runtime_; }

private:
    std::shared_ptr<MINI::GruMiniExecutableNetworkRuntime> runtime_;
    BLAS::Tensor working_;
    BLAS::Tensor output_;
    std::vector<Tensor> inputs_;
    std::vector<Tensor> outputs_;
    MINI::GruMiniScratch scratch_;
};

}  // namespace NOLVO::INFER::GRU
