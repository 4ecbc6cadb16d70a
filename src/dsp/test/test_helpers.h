// Helpers shared by the signal-processing tests.
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "nolvo/common/assert.h"

namespace NOLVO::DSP::test {

// Runs body and returns the message of the assertion it raised, or a note
// that it raised none.
template <typename Body>
std::string assertionMessage(Body&& body) {
    try {
        body();
    } catch (const NOLVO::COMMON::RhuAssertException& e) {
        return e.getInfo().message;
    }
    return "<no assertion>";
}

// Runs body and returns the function name its assertion report carries.
template <typename Body>
std::string assertionFunction(Body&& body) {
    try {
        body();
    } catch (const NOLVO::COMMON::RhuAssertException& e) {
        return e.getInfo().function;
    }
    return "<no assertion>";
}

inline std::vector<float> randomFrame(size_t n, unsigned seed, float amplitude = 32767.0f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    std::vector<float> frame(n);
    for (float& x : frame) {
        x = dist(rng);
    }
    return frame;
}

}  // namespace NOLVO::DSP::test
