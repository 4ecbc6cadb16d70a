// Checks of a loaded network's tensors against what the pipeline will write
// and read, so that a package whose network does not fit its configuration is
// refused when the processor is built, and a network that changes its shapes
// later is stopped before any copy passes a buffer's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace NOLVO::INFER {
class IExecutableNetwork;
struct Tensor;
}  // namespace NOLVO::INFER

namespace NOLVO::Audio::NoiseCancellation::NetworkChecks {

// Precision values the pipeline tests (the numbering of TensorPrecision).
constexpr int kPrecisionFloat16 = 1;
constexpr int kPrecisionFloat32 = 2;

// Side classifier: one input and one output at least, both Float32, and the
// first input taking the shape {1, N} (tried once here). Empty string when
// the network fits, otherwise the reason.
std::string checkClassifierNetwork(NOLVO::INFER::IExecutableNetwork& network, const std::vector<int64_t>& inputShape);

// Noise network: one input and one output (or two and two), named "Input" and
// "Output", Float32, the input holding inputValues floats (a dynamic input is
// reshaped to [1, inputValues] once to check that it can be) and a static
// output of shape [1, outputValues].
std::string checkNoiseNetwork(NOLVO::INFER::IExecutableNetwork& network, size_t inputValues, size_t outputValues);

// Runs a separate instance of a network once on zeros and checks what it
// gives: [1, outputValues] floats, or at least one float when outputValues is
// 0. Used where an output's size is only known after a run, so that a
// network that does not fit is refused when the processor is built; the
// instance that will process audio keeps its fresh state. Empty string when
// the run fits, otherwise the reason (engine errors and failed assertions
// included).
std::string trialRun(NOLVO::INFER::IExecutableNetwork& trial, size_t inputValues, size_t outputValues);

// Per-hop guards; they throw RhuFrameProcessingException naming who.
void requireInputRoom(const NOLVO::INFER::Tensor& input, size_t values, const char* who);
void requireOutputValues(const NOLVO::INFER::Tensor& output, size_t minimumValues, const char* who);
// Output of exactly [1, values].
void requireOutputShape(const NOLVO::INFER::Tensor& output, size_t values, const char* who);

}  // namespace NOLVO::Audio::NoiseCancellation::NetworkChecks
