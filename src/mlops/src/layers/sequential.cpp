#include "nolvo/nn/sequential.h"

namespace NOLVO::nn {

using BLAS::Tensor;

Sequential::Sequential(const std::vector<std::shared_ptr<Layer>>& layers) : layers_(layers) {}

Tensor Sequential::forward(const Tensor& input) {
    Tensor result(input);
    for (const std::shared_ptr<Layer>& entry : layers_) {
        // Keep the layer alive while it runs, whoever else drops it meanwhile.
        const std::shared_ptr<Layer> layer = entry;
        result = layer->forward(std::move(result));
    }
    return result;
}

Tensor Sequential::forward(Tensor&& input) {
    for (const std::shared_ptr<Layer>& entry : layers_) {
        const std::shared_ptr<Layer> layer = entry;
        input = layer->forward(std::move(input));
    }
    return std::move(input);
}

}  // namespace NOLVO::nn
