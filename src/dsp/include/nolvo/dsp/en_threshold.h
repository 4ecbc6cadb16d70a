// EnThreshold: a gain between 0 and 1 from the ratio of short-term energy to
// the long-term energy of loud hops.
//
// The short window holds the last shortLen hop energies divided by shortLen
// (its sum is their mean); the long window the last longLen energies whose
// short entry reached minEnergy. The gain is 1 when the short mean is at
// least 1/15 of the long mean, 0 at or below 1/80, and the squared position
// in between otherwise; 1 until a hop has passed the gate.
//
// Ownership: one processor owns it. Threading: that processor's thread.
// Audio path: no allocation after construction (fixed-length rings).
#pragma once

#include <cstddef>
#include <vector>

namespace NOLVO::DSP {

class EnThreshold {
public:
    // Window lengths of 0 throw RhuInvalidParameterException (the long one
    // comes from a package's frame duration).
    EnThreshold(size_t shortLen, size_t longLen, float minEnergy);

    // Feeds one hop; returns the new gain.
    float setCurrentData(const std::vector<float>& frame);
    // Applies the current gain to the frame; always returns true.
    bool applyEnThreshold(std::vector<float>& frame) const;

    float gain() const { return gain_; }

private:
    // Fixed-length FIFO of doubles over a ring of slots.
    class Fifo {
    public:
        explicit Fifo(size_t length) : slots_(length, 0.0) {}
        double oldest() const { return slots_[head_]; }
        // Drops the oldest value and appends value.
        void push(double value);

    private:
        std::vector<double> slots_;
        size_t head_ = 0;
    };

    size_t shortLen_;
    size_t longLen_;
    double minEnergy_;
    Fifo shortWindow_;
    Fifo longWindow_;
    double shortSum_ = 0.0;
    double longSum_ = 0.0;
    size_t count_ = 0;
    float gain_ = 1.0f;
};

}  // namespace NOLVO::DSP
