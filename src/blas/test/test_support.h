// Helpers shared by the BLAS tests.
#pragma once

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "nolvo/common/rhu_exception.h"

namespace NOLVO::BLAS::test {

// The message of the RhuInvalidParameterException f throws, or a marker.
inline std::string invalidParameterMessage(const std::function<void()>& f) {
    try {
        f();
    } catch (const COMMON::RhuInvalidParameterException& e) {
        return e.what();
    } catch (...) {
        return "<other exception>";
    }
    return "<no exception>";
}

struct ErrorCase {
    const char* name;
    std::function<void()> call;
    std::string expected;
};

inline std::vector<float> randomVector(size_t n, std::mt19937& rng, float low = -1.0f, float high = 1.0f) {
    std::uniform_real_distribution<float> dist(low, high);
    std::vector<float> v(n);
    for (float& x : v) {
        x = dist(rng);
    }
    return v;
}

}  // namespace NOLVO::BLAS::test
