// References to the values of a native weight set that the vector-based GRU
// kinds (GruLayerNorm and its relatives) read.
//
// GruParams never copies a value: each accessor returns a reference into the
// Weight it was built from, or into an empty value owned by the bundle when
// the lenient constructor found nothing of the right type under a key. The
// bundle is neither copyable nor movable, since its references may point at
// its own empties.
//
// Ownership: the Weight must outlive the bundle; the runtimes that hold a
// bundle also hold the weight set's shared pointer.
// Threading: read-only after construction; any number of readers.
#pragma once

#include <string>
#include <vector>

#include "nolvo/containers/nolvo_matrix.h"

namespace NOLVO::INFER {
class Weight;
}

namespace NOLVO::INFER::GRU {

class GruParams {
public:
    using Matrix = Containers::Matrix;
    using MatrixList = std::vector<Matrix>;
    using FloatVector = std::vector<float>;
    using FloatVectorList = std::vector<FloatVector>;

    // Lenient: "WeightLinear", "BaesLinear", "WeightNonLinear",
    // "BaesNonLinear", "WeightGRU", "BaesGRU"; a missing or mistyped value
    // refers to an owned empty. Never fails (a null weight gives all empties).
    explicit GruParams(const Weight* weight);

    // Strict: the six keys given, looked up in this order; the first failure
    // throws the std::logic_error of the typed lookup
    // ("ERROR DATA With Key: <key>doesn't exists").
    GruParams(const Weight* weight, const std::string& denseWeightsKey, const std::string& denseBiasesKey,
              const std::string& nonLinearWeightsKey, const std::string& nonLinearBiasesKey,
              const std::string& gruWeightKey, const std::string& gruBiasKey);

    GruParams(const GruParams&) = delete;
    GruParams& operator=(const GruParams&) = delete;

    const MatrixList& denseWeights() const { return *denseWeights_; }
    const FloatVectorList& denseBiases() const { return *denseBiases_; }
    const MatrixList& nonLinearWeights() const { return *nonLinearWeights_; }
    const FloatVectorList& nonLinearBiases() const { return *nonLinearBiases_; }
    const Matrix& gruWeight() const { return *gruWeight_; }
    const FloatVector& gruBias() const { return *gruBias_; }

protected:
    // Typed lookup that yields the matching owned empty instead of null.
    const MatrixList* lenientMatrixList(const Weight* weight, const std::string& key) const;
    const FloatVectorList* lenientVectorList(const Weight* weight, const std::string& key) const;
    const Matrix* lenientMatrix(const Weight* weight, const std::string& key) const;
    const FloatVector* lenientVector(const Weight* weight, const std::string& key) const;

private:
    const MatrixList* denseWeights_ = nullptr;
    const FloatVectorList* denseBiases_ = nullptr;
    const MatrixList* nonLinearWeights_ = nullptr;
    const FloatVectorList* nonLinearBiases_ = nullptr;
    const Matrix* gruWeight_ = nullptr;
    const FloatVector* gruBias_ = nullptr;

    const MatrixList emptyMatrixList_;
    const FloatVectorList emptyVectorList_;
    const Matrix emptyMatrix_;
    const FloatVector emptyVector_;
};

}  // namespace NOLVO::INFER::GRU
