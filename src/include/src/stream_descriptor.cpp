/*
 * Checks a stream's format by exact membership in two fixed lists, not by range: 25 ms lies
 * between 20 and 30 and is still refused.
 */
#include "nolvo/framework/stream_descriptor.h"

#include <algorithm>
#include <array>

#include "nolvo/common/rhu_exception.h"

namespace NOLVO::Audio {

namespace {
// Both lists repeat the enumerators of FrameDuration and SamplingRate; a format added only to its
// enum would still be rejected.
constexpr std::array<uint32_t, 6> kFrameDurationsMs{10, 15, 20, 30, 32, 40};
constexpr std::array<int32_t, 9> kSamplingRatesHz{8000, 12000, 16000, 24000, 32000, 44100, 48000, 88200, 96000};

template <typename Set, typename Value>
bool contains(const Set& set, Value value) {
    return std::find(set.begin(), set.end(), value) != set.end();
}
}  // namespace

void StreamDescriptor::validateStreamDescriptor() const {
    // Compared as unsigned so a negative duration cannot alias a valid one.
    if (!contains(kFrameDurationsMs, static_cast<uint32_t>(frameDuration))) {
        throw COMMON::RhuInvalidConfigurationException("Wrong input frame duration.");
    }
    if (!contains(kSamplingRatesHz, static_cast<int32_t>(samplingRate))) {
        throw COMMON::RhuInvalidConfigurationException("Wrong input sampling rate.");
    }
}

}  // namespace NOLVO::Audio
