// The construction record of a noise-cancellation frame processor.
//
// The session fills it from the model package it was given and shares it with
// the processor factory; the processor reads the package during construction
// only: from memory when modelBlob is non-null and modelBlobSize non-zero,
// otherwise from the file modelPath.
//
// Ownership: modelBlob is not owned and must stay valid until the processor's
// construction has returned. Threading: a value, read during construction.
#pragma once

#include <cstdint>
#include <string>

namespace NOLVO::Audio::NoiseCancellation {

struct Configuration {
    int32_t outputSampleRate = 0;          // Hz of the frames handed to the handler
    std::wstring modelPath;                // package file, used when no bytes are given
    const uint8_t* modelBlob = nullptr;    // package in memory, not owned
    uint64_t modelBlobSize = 0;            // byte count of modelBlob
};

}  // namespace NOLVO::Audio::NoiseCancellation
