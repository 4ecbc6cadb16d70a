// Runtime of the GruMini kind (weight version "PNC_0.0.1"): the weight
// references, the module built over them and the sizes, shared by every
// network of one model file and device.
//
// Sizes come from the weights: S = the input width of the last head layer,
// input size = the input width of "WeightGRU" (S + F), O = the output width
// of the last head layer. Every list length and shape the step relies on is
// checked when the runtime is built, so a misshapen weight file fails at load
// with a message naming the value, never inside a hop.
//
// Ownership: keeps the weight set alive; the module's layers point into it.
// Threading: immutable after construction; networks sharing it may run at
// once, each with its own tensors and scratch.
// Real-time: step() with a prepared scratch and output does not allocate;
// run() does.
#pragma once

#include <cstdint>
#include <memory>

#include "nolvo/blas/tensor.h"
#include "nolvo/infer/executable_network.h"
#include "nolvo/infer/gru/gru_mini_module.h"
#include "nolvo/infer/gru/gru_mini_params.h"

namespace NOLVO::INFER {
class Weight;
}

namespace NOLVO::INFER::GRU::MINI {

class GruMiniExecutableNetworkRuntime : public IExecutableNetworkRuntime {
public:
    // A missing or mistyped key throws the lookup's std::logic_error; a null
    // weight set or misshapen weights throw RhuInvalidParameterException.
    explicit GruMiniExecutableNetworkRuntime(std::shared_ptr<const Weight> weight);
    ~GruMiniExecutableNetworkRuntime() override;

    uint64_t inputSize() const;
    uint64_t stateSize() const { return stateSize_; }
    uint64_t outputSize() const;

    // One step on x = [h | f] (input-size floats): returns the head output,
    // leaves h' in x's first S floats. Allocates its temporaries.
    BLAS::Tensor run(BLAS::Tensor& x) const;

    // The same step into y (O floats) with the caller's temporaries.
    void step(BLAS::Tensor& x, GruMiniScratch& scratch, BLAS::Tensor& y) const;
    void prepareScratch(GruMiniScratch& scratch) const;

    const std::shared_ptr<const Weight>& weight() const { return weight_; }

private:
    void validateWidths() const;

    // Declared first so that it goes last: everything below points into it.
    std::shared_ptr<const Weight> weight_;
    GruMiniParams params_;
    // mutable: the layer interface's forward is not const, but the module
    // keeps no state between calls.
    mutable GruMiniModule module_;
    uint64_t stateSize_ = 0;
};

}  // namespace NOLVO::INFER::GRU::MINI
