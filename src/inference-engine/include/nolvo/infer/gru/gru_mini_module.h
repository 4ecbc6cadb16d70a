// The layers and recurrent step of the GruMini kind (the noise models).
//
// On x = [h | f] (state S, features F) one step computes
//   u  = sigmoid(WeightGRU x + BaesGRU)            update gate
//   r  = (1 - u) * h                               damped state
//   c  = tanh(WL0 [r | f] + BL0)                   candidate
//   h' = u * c + r                                 written into x[0, S)
//   y  = sigmoid(WL3 relu(WL2 relu(WL1 c + BL1) + BL2) + BL3)
// The head reads the candidate c, not the new state.
//
// forward(Tensor&&) builds the step from the layer objects and allocates its
// temporaries; step() computes the same operations on the same weights with
// the caller's temporaries (GruMiniScratch) and the caller's output, so a
// network's hop does not allocate.
//
// Ownership: the layers and the bundle point into the weight set, which the
// runtime keeps alive. Threading: immutable after construction; any number
// of threads may run steps at once, each with its own tensors and scratch.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "nolvo/blas/nolvo_blas.h"
#include "nolvo/blas/tensor.h"
#include "nolvo/infer/gru/gru_mini_params.h"
#include "nolvo/nn/layer.h"
#include "nolvo/nn/sequential.h"

namespace NOLVO::INFER::GRU::MINI {

// Per-network temporaries of one step; contents mean nothing between steps.
struct GruMiniScratch {
    BLAS::Tensor updateGate;  // u, S
    BLAS::Tensor candidateIn;  // [r | f], S + F
    BLAS::Tensor candidate;   // c, S
    BLAS::Tensor gatedCandidate;  // u * c, S
    BLAS::Tensor hidden1;     // first head layer
    BLAS::Tensor hidden2;     // second head layer
};

class GruMiniModule : public nn::Layer {
public:
    // Builds the facade, reads S (input width of the last head layer), then
    // the gate, the candidate and the head. The caller has checked that both
    // lists hold at least four tensors.
    explicit GruMiniModule(const GruMiniWeights& weights);
    ~GruMiniModule() override;

    // The recurrent step on x = [h | f]; writes h' into x[0, S) and returns y.
    BLAS::Tensor forward(BLAS::Tensor&& x) override;
    // Computes nothing; returns a default tensor.
    BLAS::Tensor forward(const BLAS::Tensor& x) override;

    // The same step into y (sized to the output width) with the caller's
    // temporaries, sized by prepareScratch.
    void step(BLAS::Tensor& x, GruMiniScratch& scratch, BLAS::Tensor& y) const;
    void prepareScratch(GruMiniScratch& scratch) const;

    size_t stateSize() const { return stateIndex_[0]; }

private:
    // out = W in + b exactly as nn::Linear computes it, into out's storage.
    void linear(const BLAS::Tensor& weight, const BLAS::Tensor& bias, const float* in, BLAS::Tensor& out) const;

    GruMiniWeights weights_;
    std::shared_ptr<BLAS::NolvoBlas> blas_;
    std::shared_ptr<nn::Sequential> gate_;
    std::shared_ptr<nn::Sequential> candidate_;
    std::shared_ptr<nn::Sequential> head_;
    std::vector<size_t> stateIndex_;  // {S}: the state's length and where f starts
};

}  // namespace NOLVO::INFER::GRU::MINI
