/*
 * Fetches the four weight entries of the small GRU from a weight set by key. A null weight set
 * fails with the same kind of error text as a missing first key.
 */
#include "nolvo/infer/gru/gru_mini_params.h"

#include <stdexcept>
#include <string>

#include "nolvo/weights/weight.h"

namespace NOLVO::INFER::GRU::MINI {

namespace {

const std::string zopKeyLinearWeight = "WeightLinear";
// Keys are matched as spelled here, so this spelling has to agree with the key in the model data.
const std::string zopKeyLinearBias = "BaesLinear";
const std::string zopKeyGruWeight = "WeightGRU";
const std::string zopKeyGruBias = "BaesGRU";

const Weight& requireWeight(const Weight* weight) {
    if (!weight) {
        // Fails like a weight set without the first key.
        throw std::logic_error("ERROR DATA With Key: " + zopKeyLinearWeight + "doesn't exists");
    }
    return *weight;
}

}  // namespace

// Braced initialisers are evaluated from left to right, so requireWeight has rejected null before
// the later entries dereference weight. Reordering the entries would lose that.
GruMiniParams::GruMiniParams(const Weight* weight)
    : GruMiniWeights{requireWeight(weight).getReference<std::vector<BLAS::Tensor>>(zopKeyLinearWeight),
                     weight->getReference<std::vector<BLAS::Tensor>>(zopKeyLinearBias),
                     weight->getReference<BLAS::Tensor>(zopKeyGruWeight),
                     weight->getReference<BLAS::Tensor>(zopKeyGruBias)} {}

}  // namespace NOLVO::INFER::GRU::MINI
