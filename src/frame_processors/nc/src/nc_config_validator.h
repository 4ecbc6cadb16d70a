// Validation of a noise-cancellation configuration against the frame
// geometry it will run with. Everything the main cleaner's per-frame path
// relies on and no single value shows is checked here: the window is twice
// the step, the spectrum and the mask have coefficientNumber bins, the band
// compresses evenly, one frame fits the rings, the delay meets the
// overlap-add bound, and each side model's window and step match the main
// ones in time.
#pragma once

#include <string>

#include "nolvo/nc/nc_configuration.h"
#include "nolvo/nc/nc_params.h"

namespace NOLVO::Audio::NoiseCancellation {

// Throws RhuInvalidConfigurationException whose message begins
// "MainCleaner: invalid configuration: " and names the broken rule.
void validateCleanerConfiguration(const Params& params, const NCConfiguration& config);

// The side model's window as the cleaner computes it: the rate times the
// working frame duration (as 32-bit integers) divided by 1000.
uint64_t sideWindowSamples(const SideModelConfiguration& side);

}  // namespace NOLVO::Audio::NoiseCancellation
