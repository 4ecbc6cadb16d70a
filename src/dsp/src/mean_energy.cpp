/*
 * Keeps the mean energy of recent hops that reach a minimum, along with a freeze flag that
 * switches with hysteresis. When both freeze thresholds are positive, a hop has to be measured
 * through getFreezeStatus or calculateMeanEnergy before setCurrentData, which then takes
 * lastMeanEnergy_ and ignores its samples.
 */
#include "nolvo/dsp/mean_energy.h"

#include "nolvo/common/rhu_exception.h"

namespace NOLVO::DSP {

MeanEnergy::MeanEnergy(size_t listLen, size_t historyLen, float minEnergy, float initialMean, float freezeHighThr,
                       float freezeLowThr)
    : listLen_(listLen),
      historyLen_(historyLen),
      minEnergy_(minEnergy),
      history_(1, static_cast<double>(initialMean)),
      sum_(initialMean),
      freezeHighThr_(freezeHighThr),
      freezeLowThr_(freezeLowThr) {
    if (historyLen_ == 0) {
        throw NOLVO::COMMON::RhuInvalidParameterException("MeanEnergy::MeanEnergy: history length must be at least 1");
    }
    history_.reserve(historyLen_);
}

double MeanEnergy::calculateMeanEnergy(const float* samples, size_t n) {
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double x = samples[i];
        sum += x * x;
    }
    lastMeanEnergy_ = sum / static_cast<double>(n);
    return lastMeanEnergy_;
}

bool MeanEnergy::getFreezeStatus(const float* samples, size_t n) {
    const double energy = calculateMeanEnergy(samples, n);
    if (frozen_ && energy >= static_cast<double>(freezeHighThr_)) {
        frozen_ = false;
    } else if (!frozen_ && energy <= static_cast<double>(freezeLowThr_)) {
        frozen_ = true;
    }
    return frozen_;
}

float MeanEnergy::setCurrentData(const float* samples, size_t n) {
    // With the freeze gate on, the caller has just measured this hop.
    const double energy =
        (freezeHighThr_ > 0.0f && freezeLowThr_ > 0.0f) ? lastMeanEnergy_ : calculateMeanEnergy(samples, n);
    if (energy < minEnergy_) {
        return historyMean();
    }
    // The initial mean counts as one entry, so the divisor is never zero: a seed of 1.0 and one
    // energy of 3.0 give a mean of 2.0. Once historyLen_ entries are held, new ones overwrite
    // slots in ring order.
    if (history_.size() < historyLen_) {
        history_.push_back(energy);
        sum_ += energy;
    } else {
        history_[nextIndex_] = energy;
        nextIndex_ = (nextIndex_ + 1 == historyLen_) ? 0 : nextIndex_ + 1;
        // A fresh sum also clears the rounding drift of incremental updates.
        sum_ = 0.0;
        for (double value : history_) {
            sum_ += value;
        }
    }
    return historyMean();
}

float MeanEnergy::historyMean() const {
    return static_cast<float>(sum_ / static_cast<double>(history_.size()));
}

}  // namespace NOLVO::DSP
