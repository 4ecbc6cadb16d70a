// Minimal WAV reading and writing for the developer tool: mono 16-bit PCM or
// 32-bit IEEE float in, mono 16-bit PCM out. Samples are kept on the 16-bit
// scale as floats. Errors throw std::runtime_error with the reason.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace NcDev {

struct WavData {
    uint32_t sampleRateHz = 0;
    // On the 16-bit scale (float files are multiplied by 32768).
    std::vector<float> samples;
};

WavData readWav(const std::string& path);
void writeWav16(const std::string& path, uint32_t sampleRateHz, const std::vector<int16_t>& samples);

}  // namespace NcDev
