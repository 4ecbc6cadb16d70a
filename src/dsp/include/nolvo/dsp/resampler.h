// Resampler: the frame resampler the processors own.
//
// Built from two numbers whose ratio out/in is the conversion factor: either
// the sample counts of one block (the frame resamplers of the pipeline) or
// two sampling rates (the side-model resamplers). Equal numbers make a
// pass-through that copies its input. Otherwise each resample call continues
// the stream of the earlier calls and returns (int)(input size * out / in)
// samples, computed exactly in integers, so a block resampler returns the
// output block size on every call. When that product is not whole (possible
// only for rate-built resamplers), some calls return one sample more so that
// the samples held between calls stay bounded. The first call's output starts
// with zeros for the converter's own delay.
//
// Ownership: the facade owns its implementation. Threading: one owner, one
// thread; converter state changes on every call. Audio path: no lock; the
// value form returns a new vector on every call, so per-frame callers use the
// form that writes into their own vector, which (like the internal buffers)
// only grows when the frame length grows.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "nolvo/dsp/resampler_interface.h"

namespace NOLVO::DSP {

class Resampler {
public:
    enum Channels : int {
        MONO = 0,
        STEREO = 1,
    };
    using Quality = ResamplerInterface::Quality;

    // Different numbers: quality above 4 throws RhuInvalidParameterException
    // "Invalid resampler quality selected", channels other than 0 and 1
    // "Invalid resampler channel selected". Equal numbers: no check.
    Resampler(size_t inRate, size_t outRate, Channels channels, Quality quality);
    // Drives the given implementation (tests inject converters this way);
    // an empty pointer makes a pass-through.
    explicit Resampler(std::unique_ptr<ResamplerInterface> implementation);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // A call in which the converter produces nothing throws
    // RhuRuntimeErrorException "Resampler::resample failed".
    std::vector<float> resample(const std::vector<float>& in);
    // The same conversion into out (another vector than in), which is
    // resized to the samples handed out and keeps its storage between calls.
    void resample(const std::vector<float>& in, std::vector<float>& out);

    bool reset();
    bool enabledResample() const;

private:
    std::unique_ptr<ResamplerInterface> impl_;
};

}  // namespace NOLVO::DSP
