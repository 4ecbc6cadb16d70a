/*
 * Compares the tensors of a loaded inference network with the number of values the pipeline will
 * write to its input and read from its output. The check functions and trialRun hand back a reason
 * as text, empty when the network fits, so the caller chooses the exception; the require functions
 * throw by themselves. In MainCleaner's construction checkNoiseNetwork comes first, and trialRun
 * follows on a second instance only if the output is still dynamic. Past the tests for presence,
 * count and name, only the first input and the first output are looked at.
 */
#include "nc_network_checks.h"

#include <algorithm>
#include <exception>

#include "nolvo/common/assert.h"
#include "nolvo/common/rhu_exception.h"
#include "nolvo/infer/executable_network.h"

namespace NOLVO::Audio::NoiseCancellation::NetworkChecks {

namespace {

int precisionOf(const NOLVO::INFER::Tensor& tensor) { return static_cast<int>(tensor.info.precision); }

int64_t elementsOf(const NOLVO::INFER::Tensor& tensor) { return tensor.info.totalNumberOfElements(); }

// The match is strict on rank as well as on size: for 257 values [1, 257] passes, while [257] and
// [1, 1, 257] fail although they hold as many elements.
bool isShape(const NOLVO::INFER::Tensor& tensor, size_t values) {
    const auto& dims = tensor.info.dims;
    return dims.size() == 2 && dims[0] == 1 && dims[1] == static_cast<int64_t>(values);
}

std::string shapeText(const NOLVO::INFER::Tensor& tensor) {
    std::string text = "[";
    for (size_t i = 0; i < tensor.info.dims.size(); ++i) {
        // The separator is left out before the first dimension, so dims 1 and 257 give "[1, 257]"
        // and a tensor without dimensions gives "[]".
        text += (i ? ", " : "") + std::to_string(tensor.info.dims[i]);
    }
    return text + "]";
}

}  // namespace

std::string checkClassifierNetwork(NOLVO::INFER::IExecutableNetwork& network, const std::vector<int64_t>& inputShape) {
    // Held by reference because inputs[0] is read again after reshapeTensor, when it has to show
    // the new shape and buffer.
    auto& inputs = network.getInputs();
    auto& outputs = network.getOutputs();
    if (inputs.empty() || outputs.empty()) {
        return "the classifier network has no input or no output";
    }
    if (precisionOf(inputs[0]) != kPrecisionFloat32 || precisionOf(outputs[0]) != kPrecisionFloat32) {
        return "the classifier network's first input and output must be Float32";
    }
    try {
        network.reshapeTensor(inputs[0], inputShape);
    } catch (const std::exception& e) {
        return std::string("the classifier network does not take its input as [1, N]: ") + e.what();
    }
    // A reshape that returns without an exception is still verified. inputShape must have at least
    // two entries, since the expected count is the product of the first two: {1, 640} asks for 640
    // elements.
    if (inputs[0].data == nullptr || elementsOf(inputs[0]) != inputShape[0] * inputShape[1]) {
        return "the classifier network's input is " + shapeText(inputs[0]) + " after reshaping it to [1, " +
               std::to_string(inputShape[1]) + "]";
    }
    return {};
}

std::string checkNoiseNetwork(NOLVO::INFER::IExecutableNetwork& network, size_t inputValues, size_t outputValues) {
    auto& inputs = network.getInputs();
    auto& outputs = network.getOutputs();
    // Only matching pairs pass; one input with two outputs is refused like three of each.
    const bool countsFit = (inputs.size() == 1 && outputs.size() == 1) || (inputs.size() == 2 && outputs.size() == 2);
    if (!countsFit) {
        return "the noise network has " + std::to_string(inputs.size()) + " inputs and " +
               std::to_string(outputs.size()) + " outputs (expected 1 and 1, or 2 and 2)";
    }
    if (inputs[0].getName() != "Input" || outputs[0].getName() != "Output") {
        return "the noise network's first input and output must be named \"Input\" and \"Output\"";
    }
    // Float16 is tested ahead of the Float32 test below, which would also refuse it but with the
    // more general message.
    if (precisionOf(inputs[0]) == kPrecisionFloat16 || precisionOf(outputs[0]) == kPrecisionFloat16) {
        return "FP16 models are not supported on this platform.";
    }
    if (precisionOf(inputs[0]) != kPrecisionFloat32 || precisionOf(outputs[0]) != kPrecisionFloat32) {
        return "Noise cancelling networks only support float32 and float16 precisions.";
    }
    if (inputs[0].isDynamic()) {
        try {
            network.reshapeTensor(inputs[0], {1, static_cast<int64_t>(inputValues)});
        } catch (const std::exception& e) {
            return std::string("the noise network's dynamic input cannot be reshaped: ") + e.what();
        }
    }
    // A static input is judged by its element count alone, so [1, 2, 320] passes where 640 values
    // are written. The null test comes first because the pipeline writes straight into this
    // buffer.
    if (inputs[0].data == nullptr || elementsOf(inputs[0]) != static_cast<int64_t>(inputValues)) {
        return "the noise network takes " + shapeText(inputs[0]) + " where the features give " +
               std::to_string(inputValues) + " values (features per hop x frameCount)";
    }
    // A dynamic output is let through here, as its size is not known yet; the caller has to follow
    // up with trialRun.
    if (!outputs[0].isDynamic() && !isShape(outputs[0], outputValues)) {
        return "the noise network gives " + shapeText(outputs[0]) + " where the mask needs [1, " +
               std::to_string(outputValues) + "]";
    }
    return {};
}

std::string trialRun(NOLVO::INFER::IExecutableNetwork& trial, size_t inputValues, size_t outputValues) {
    try {
        auto& inputs = trial.getInputs();
        auto& outputs = trial.getOutputs();
        if (inputs.empty() || outputs.empty()) {
            return "the network has no input or no output";
        }
        // A static input that already holds the right count keeps its own shape. Anything else is
        // reshaped, for example a static [1, 320] when 640 values are needed.
        if (inputs[0].isDynamic() || inputs[0].info.totalNumberOfElements() != static_cast<int64_t>(inputValues)) {
            trial.reshapeTensor(inputs[0], {1, static_cast<int64_t>(inputValues)});
        }
        if (inputs[0].data == nullptr || elementsOf(inputs[0]) != static_cast<int64_t>(inputValues)) {
            return "the network does not take " + std::to_string(inputValues) + " input values";
        }
        // The fill treats the buffer as 32-bit floats, and trialRun does not test the precision
        // itself. Callers have to do that beforehand, as MainCleaner does through
        // checkNoiseNetwork.
        std::fill_n(static_cast<float*>(inputs[0].data), inputValues, 0.0f);
        trial.evaluate();
        if (outputValues == 0) {
            if (outputs[0].data == nullptr || elementsOf(outputs[0]) < 1) {
                return "the network gives no output value";
            }
        } else if (outputs[0].data == nullptr || !isShape(outputs[0], outputValues)) {
            return "the network gives " + shapeText(outputs[0]) + " where [1, " + std::to_string(outputValues) +
                   "] is needed";
        }
    } catch (const std::exception& e) {
        return std::string("a trial run failed: ") + e.what();
    } catch (const NOLVO::COMMON::RhuAssertException& e) {
        // This exception type has its own handler because its text is read through getInfo() and
        // not through what().
        return "a trial run failed: " + e.getInfo().message;
    }
    return {};
}

// The count must be equal, not merely sufficient: with 640 values an input of 641 elements throws
// just as one of 639 does.
void requireInputRoom(const NOLVO::INFER::Tensor& input, size_t values, const char* who) {
    if (input.data == nullptr || elementsOf(input) != static_cast<int64_t>(values)) {
        throw NOLVO::COMMON::RhuFrameProcessingException(std::string(who) + ": network input " + shapeText(input) +
                                                         " does not hold " + std::to_string(values) + " values");
    }
}

void requireOutputValues(const NOLVO::INFER::Tensor& output, size_t minimumValues, const char* who) {
    // Unresolved dimensions are ruled out before the element count is compared. Unlike the input
    // guard this is a lower bound, so a larger output passes.
    if (output.data == nullptr || output.info.isDynamicDimensions(output.info.dims) ||
        elementsOf(output) < static_cast<int64_t>(minimumValues)) {
        throw NOLVO::COMMON::RhuFrameProcessingException(std::string(who) + ": network output " +
                                                         shapeText(output) + " holds no result");
    }
}

void requireOutputShape(const NOLVO::INFER::Tensor& output, size_t values, const char* who) {
    if (output.data == nullptr || !isShape(output, values)) {
        throw NOLVO::COMMON::RhuFrameProcessingException(std::string(who) + ": network output " +
                                                         shapeText(output) + " is not [1, " +
                                                         std::to_string(values) + "]");
    }
}

}  // namespace NOLVO::Audio::NoiseCancellation::NetworkChecks
