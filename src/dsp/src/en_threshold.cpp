/*
 * Turns the energy of each hop into a gain by comparing a short moving average with the mean over
 * recent loud hops, then scales a frame by it. setCurrentData has to run before applyEnThreshold,
 * which reads only the stored gain_. Both averages are running sums over rings, so updating them
 * costs the same whatever the window lengths.
 */
#include "nolvo/dsp/en_threshold.h"

#include <algorithm>

#include "nolvo/common/rhu_exception.h"

namespace NOLVO::DSP {

namespace {

// The gain ramps between 1/80 (about 19 dB) and 1/15 (about 11.8 dB) of the
// long-term energy of loud hops.
constexpr size_t kLowDivisor = 80;
constexpr size_t kHighDivisor = 15;

// Called from the initialiser list; a zero length would leave push without a slot to write and
// make shortEntry divide by zero.
size_t checkedLength(size_t length) {
    if (length == 0) {
        throw NOLVO::COMMON::RhuInvalidParameterException(
            "EnThreshold::EnThreshold: window lengths must be at least 1");
    }
    return length;
}

}  // namespace

void EnThreshold::Fifo::push(double value) {
    slots_[head_] = value;
    head_ = (head_ + 1 == slots_.size()) ? 0 : head_ + 1;
}

EnThreshold::EnThreshold(size_t shortLen, size_t longLen, float minEnergy)
    : shortLen_(checkedLength(shortLen)),
      longLen_(checkedLength(longLen)),
      minEnergy_(minEnergy),
      shortWindow_(shortLen_),
      longWindow_(longLen_) {}

float EnThreshold::setCurrentData(const std::vector<float>& frame) {
    double sum = 0.0;
    for (float sample : frame) {
        const double x = sample;
        sum += x * x;
    }
    const double energy = sum / static_cast<double>(frame.size());

    const double shortEntry = energy / static_cast<double>(shortLen_);
    // The oldest entry has to be read before push overwrites it, or the running sum would no
    // longer match the ring.
    shortSum_ = (shortEntry - shortWindow_.oldest()) + shortSum_;
    shortWindow_.push(shortEntry);

    // The gate compares the short entry, not the energy itself.
    if (shortEntry >= minEnergy_) {
        count_ = std::min(count_ + 1, longLen_);
        longSum_ = (energy - longWindow_.oldest()) + longSum_;
        longWindow_.push(energy);
    }

    if (count_ == 0) {
        gain_ = 1.0f;
        return gain_;
    }
    const double low = longSum_ / static_cast<double>(kLowDivisor * count_);
    const double high = longSum_ / static_cast<double>(kHighDivisor * count_);
    if (shortSum_ >= high) {
        gain_ = 1.0f;
    } else if (shortSum_ <= low) {
        gain_ = 0.0f;
    } else {
        // With a long-term mean of 1.2, low is 0.015 and high is 0.08; a shortSum_ of 0.0475 lies
        // halfway, so the gain is 0.5 squared, 0.25.
        const double position = (shortSum_ - low) / (high - low);
        gain_ = static_cast<float>(position * position);
    }
    return gain_;
}

bool EnThreshold::applyEnThreshold(std::vector<float>& frame) const {
    if (gain_ == 1.0f) {
        return true;
    }
    if (gain_ == 0.0f) {
        std::fill(frame.begin(), frame.end(), 0.0f);
        return true;
    }
    for (float& sample : frame) {
        sample *= gain_;
    }
    return true;
}

}  // namespace NOLVO::DSP
