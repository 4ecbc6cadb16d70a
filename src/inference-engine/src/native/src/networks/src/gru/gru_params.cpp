/*
 * Collects pointers to a GRU's weights from a weight set. One constructor is lenient and puts
 * empty values in place of missing entries, the other is strict and takes its keys from the
 * caller. Nothing is copied, so the weight set must outlive this object.
 */
#include "nolvo/infer/gru/gru_params.h"

#include <stdexcept>

#include "nolvo/weights/weight.h"

namespace NOLVO::INFER::GRU {

namespace {

// Falls back both when there is no weight set and when the lookup finds nothing, so callers always
// get a usable pointer as long as the fallback is one.
template <class T>
const T* lookupOr(const Weight* weight, const std::string& key, const T* fallback) {
    const T* found = weight ? weight->template getPointer<T>(key) : nullptr;
    return found ? found : fallback;
}

}  // namespace

// Accepts a null weight; all six fields then point to empty values, and judging their sizes is
// left to the code that uses them.
GruParams::GruParams(const Weight* weight) {
    denseWeights_ = lenientMatrixList(weight, "WeightLinear");
    denseBiases_ = lenientVectorList(weight, "BaesLinear");
    nonLinearWeights_ = lenientMatrixList(weight, "WeightNonLinear");
    nonLinearBiases_ = lenientVectorList(weight, "BaesNonLinear");
    gruWeight_ = lenientMatrix(weight, "WeightGRU");
    gruBias_ = lenientVector(weight, "BaesGRU");
}

GruParams::GruParams(const Weight* weight, const std::string& denseWeightsKey, const std::string& denseBiasesKey,
                     const std::string& nonLinearWeightsKey, const std::string& nonLinearBiasesKey,
                     const std::string& gruWeightKey, const std::string& gruBiasKey) {
    // A null weight fails like one without the first key.
    if (!weight) {
        throw std::logic_error("ERROR DATA With Key: " + denseWeightsKey + "doesn't exists");
    }
    const Weight& source = *weight;
    // Stores the address of what the lookup refers to, so these fields point into the weight set.
    denseWeights_ = &source.getReference<MatrixList>(denseWeightsKey);
    denseBiases_ = &source.getReference<FloatVectorList>(denseBiasesKey);
    nonLinearWeights_ = &source.getReference<MatrixList>(nonLinearWeightsKey);
    nonLinearBiases_ = &source.getReference<FloatVectorList>(nonLinearBiasesKey);
    gruWeight_ = &source.getReference<Matrix>(gruWeightKey);
    gruBias_ = &source.getReference<FloatVector>(gruBiasKey);
}

// The fallback is a member of this object, so the returned pointer is valid only while this object
// lives. The other lenient lookups work alike.
const GruParams::MatrixList* GruParams::lenientMatrixList(const Weight* weight, const std::string& key) const {
    return lookupOr<MatrixList>(weight, key, &emptyMatrixList_);
}

const GruParams::FloatVectorList* GruParams::lenientVectorList(const Weight* weight, const std::string& key) const {
    return lookupOr<FloatVectorList>(weight, key, &emptyVectorList_);
}

const GruParams::Matrix* GruParams::lenientMatrix(const Weight* weight, const std::string& key) const {
    return lookupOr<Matrix>(weight, key, &emptyMatrix_);
}

const GruParams::FloatVector* GruParams::lenientVector(const Weight* weight, const std::string& key) const {
    return lookupOr<FloatVector>(weight, key, &emptyVector_);
}

}  // namespace NOLVO::INFER::GRU
