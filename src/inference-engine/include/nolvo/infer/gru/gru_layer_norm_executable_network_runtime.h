// Runtime of the GruLayerNorm kind (weight versions "0.0.6", "VAD_0.0.2").
//
// A GRU cell with update and reset gates over z = [h | x], then L - 1 dense
// steps whose linear and non-linear branches are each layer-normalised and
// joined as relu(nonLinear) + linear (the state is updated after the first
// step), then a sigmoid output layer. Matrices are (input width) x (output
// width); every layer computes in · W + b.
//
// Every list length and shape the step relies on is checked when the runtime
// is built, so a misshapen weight file fails at load with a message naming
// the value, never inside a frame. The state size S is the column count of
// "WeightGRU" (the width of both gates), and the feature count F its row
// count minus S.
//
// Ownership: keeps the weight set alive; its layers point into it.
// Threading: immutable after construction; networks sharing it may run at
// once, each with its own vectors and scratch.
// Real-time: run with a prepared GruLayerNormScratch and vectors reserved to
// maxWorkingSize() / outputSize() does not allocate.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "nolvo/infer/gru/gru_executable_network_runtime.h"
#include "nolvo/infer/gru/gru_modify_params.h"
#include "nolvo/nn/sigmoid_ext.h"

namespace NOLVO::INFER {
class Weight;
}

namespace NOLVO::INFER::GRU {

// Per-network temporaries of one run, kept between runs only to reuse their
// storage; their contents mean nothing outside a run.
struct GruLayerNormScratch {
    std::vector<float> z;          // [h | x]
    std::vector<float> updateGate;  // u
    std::vector<float> resetGate;   // r
    std::vector<float> linear;      // linear branch of a dense step
    std::vector<float> nonLinear;   // non-linear branch of a dense step
    std::vector<float> squares;     // layer-norm temporary
    std::vector<float> newState;    // h'
};

class GruLayerNormExecutableNetworkRuntime : public GruExecutableNetworkRuntime {
public:
    // Throws RhuInvalidParameterException for a null or misshapen weight set;
    // the list-count checks of the layers assert.
    explicit GruLayerNormExecutableNetworkRuntime(std::shared_ptr<const Weight> weight);
    ~GruLayerNormExecutableNetworkRuntime() override;

    // The step with temporaries of its own (allocates).
    void run(std::vector<float>& input, std::vector<float>& state, std::vector<float>& output) const override;
    // The same step with the caller's temporaries.
    void run(std::vector<float>& input, std::vector<float>& state, std::vector<float>& output,
             GruLayerNormScratch& scratch) const;

    // Reserves every temporary of a run, so that runs do not allocate.
    void prepareScratch(GruLayerNormScratch& scratch) const;

    size_t featureCount() const { return featureCount_; }
    size_t outputSize() const;
    // The largest length the input vector takes during a run.
    size_t maxWorkingSize() const { return maxWorkingSize_; }
    size_t denseStepCount() const;

    const GruModifyParams& params() const { return params_; }
    const std::shared_ptr<const Weight>& weight() const { return weight_; }

private:
    void validateShapes();
    void layerNorm(std::vector<float>& v, const std::vector<float>& gain, const std::vector<float>& bias,
                   std::vector<float>& squares) const;
    void denseStep(size_t i, std::vector<float>& in, GruLayerNormScratch& scratch) const;

    // Declared first so that it goes last: everything below points into it.
    std::shared_ptr<const Weight> weight_;
    GruModifyParams params_;
    std::vector<std::shared_ptr<nn::MlExtLayer>> denseLayers_;
    std::vector<std::shared_ptr<nn::MlExtLayer>> nonLinearLayers_;
    std::shared_ptr<nn::MlExtLayer> updateGate_;
    std::shared_ptr<nn::MlExtLayer> resetGate_;
    std::shared_ptr<nn::SigmoidExt> sigmoid_;
    size_t featureCount_ = 0;
    size_t maxWorkingSize_ = 0;
    size_t maxStepWidth_ = 0;
};

}  // namespace NOLVO::INFER::GRU
