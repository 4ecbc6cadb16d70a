// Per-client network of the GruLayerNorm kind (the CSD and voice-activity
// classifiers).
//
// Tensors, reshape and reset are those of GruExecutableNetworkBase; evaluate
// runs the shared runtime's step on this network's buffers, then makes Input
// dynamic again and points the tensors at the buffers. The buffers and the
// step's temporaries are reserved at construction, so a frame (reshape to the
// feature count, write, evaluate, read) does not allocate.
//
// Ownership: holds its runtime (and through it the weights) for its whole
// life. Threading: one thread at a time; other networks over the same
// runtime may evaluate concurrently.
#pragma once

#include <memory>

#include "nolvo/infer/gru/gru_executable_network_base.h"
#include "nolvo/infer/gru/gru_layer_norm_executable_network_runtime.h"

namespace NOLVO::INFER::GRU {

class GruLayerNormExecutableNetwork : public GruExecutableNetworkBase {
public:
    // An empty runtime pointer asserts.
    explicit GruLayerNormExecutableNetwork(const std::shared_ptr<GruLayerNormExecutableNetworkRuntime>& runtime);
    ~GruLayerNormExecutableNetwork() override;

    void evaluate() override;

    std::shared_ptr<const GruLayerNormExecutableNetworkRuntime> getRuntime() const { return runtime_; }

private:
    std::shared_ptr<GruLayerNormExecutableNetworkRuntime> runtime_;
    GruLayerNormScratch scratch_;
};

}  // namespace NOLVO::INFER::GRU
