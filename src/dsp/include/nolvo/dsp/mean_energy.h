// MeanEnergy: mean energy of the last few seconds of loud hops, with a
// freeze state that has hysteresis.
//
// The history starts as the one value initialMean and holds at most
// historyLen recorded hop energies (mean squares, in double); once full, each
// new energy overwrites the oldest slot, the initial value first. Hops below
// minEnergy are not recorded. The freeze state turns on at or below
// freezeLowThr and off at or above freezeHighThr.
//
// Ownership: one processor owns it. Threading: that processor's thread.
// Audio path: no allocation after construction (history storage reserved).
#pragma once

#include <cstddef>
#include <vector>

namespace NOLVO::DSP {

class MeanEnergy {
public:
    // historyLen comes from a package's rates and hop: 0 throws
    // RhuInvalidParameterException. listLen is kept but not used.
    MeanEnergy(size_t listLen, size_t historyLen, float minEnergy, float initialMean, float freezeHighThr,
               float freezeLowThr);

    // Mean square of the samples, in double; also stored as the last energy.
    double calculateMeanEnergy(const float* samples, size_t n);
    // Computes the hop's energy, updates the freeze state and returns it.
    bool getFreezeStatus(const float* samples, size_t n);
    // Records the hop's energy (the one from getFreezeStatus when both freeze
    // thresholds are positive) and returns the mean of the history.
    float setCurrentData(const float* samples, size_t n);

    bool isFrozen() const { return frozen_; }
    double lastMeanEnergy() const { return lastMeanEnergy_; }
    size_t historySize() const { return history_.size(); }

private:
    float historyMean() const;

    size_t listLen_;
    size_t historyLen_;
    double minEnergy_;
    std::vector<double> history_;
    double sum_;
    size_t nextIndex_ = 0;
    bool frozen_ = false;
    double lastMeanEnergy_ = 0.0;
    float freezeHighThr_;
    float freezeLowThr_;
};

}  // namespace NOLVO::DSP
