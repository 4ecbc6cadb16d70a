/*
 * Converts between mono WAV files and samples on the 16-bit scale. Reading loads the whole file,
 * walks its chunks to note the format and the place of the sample data, and decodes only after the
 * walk, so the two chunks may come in either order. Writing builds the complete file in memory
 * before opening the output. Multi-byte header fields go through the little-endian helpers in both
 * directions.
 */
#include "wav_file.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace NcDev {

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

// The top byte is widened before the shift, since 0x80 or more shifted by 24 would not fit a
// signed int.
uint32_t u32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void putU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}
void putU16(std::string& out, uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

}  // namespace

WavData readWav(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot open " + path);
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        throw std::runtime_error(path + " is not a RIFF/WAVE file");
    }
    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    const uint8_t* data = nullptr;
    size_t dataBytes = 0;
    // Walk the chunks; every size is checked against what is left.
    for (size_t pos = 12; pos + 8 <= bytes.size();) {
        const uint32_t size = u32(bytes.data() + pos + 4);
        const size_t body = pos + 8;
        if (size > bytes.size() - body) {
            throw std::runtime_error(path + ": a chunk passes the end of the file");
        }
        if (std::memcmp(bytes.data() + pos, "fmt ", 4) == 0 && size >= 16) {
            format = u16(bytes.data() + body);
            channels = u16(bytes.data() + body + 2);
            rate = u32(bytes.data() + body + 4);
            bits = u16(bytes.data() + body + 14);
            // An extensible header keeps the actual sample format in the first two bytes of its
            // subformat field, at offset 24.
            if (format == kFormatExtensible && size >= 26) {
                format = u16(bytes.data() + body + 24);
            }
        } else if (std::memcmp(bytes.data() + pos, "data", 4) == 0) {
            data = bytes.data() + body;
            dataBytes = size;
        }
        // Chunks are padded to an even length that the size field omits: a 5-byte body advances by
        // 6.
        pos = body + size + (size & 1);
    }
    // A rate still at zero also reveals that no usable format chunk was found.
    if (data == nullptr || rate == 0) {
        throw std::runtime_error(path + ": no format or data chunk");
    }
    if (channels != 1) {
        throw std::runtime_error(path + ": only mono files are supported");
    }
    WavData result;
    result.sampleRateHz = rate;
    if (format == kFormatPcm && bits == 16) {
        // An odd last byte is dropped. The cast to int16_t restores the sign, so 0xFFFF becomes
        // -1.
        for (size_t i = 0; i + 1 < dataBytes; i += 2) {
            result.samples.push_back(static_cast<float>(static_cast<int16_t>(u16(data + i))));
        }
    } else if (format == kFormatFloat && bits == 32) {
        for (size_t i = 0; i + 3 < dataBytes; i += 4) {
            float value;
            // Copied because the data may not be aligned for a float. A stored 0.5 becomes 16384.
            std::memcpy(&value, data + i, sizeof value);
            result.samples.push_back(value * 32768.0f);
        }
    } else {
        throw std::runtime_error(path + ": only 16-bit PCM and 32-bit float samples are supported");
    }
    return result;
}

void writeWav16(const std::string& path, uint32_t sampleRateHz, const std::vector<int16_t>& samples) {
    const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::string out = "RIFF";
    // The RIFF size leaves out its own first 8 bytes: three samples give 6 data bytes, a size of
    // 42 and a 50-byte file.
    putU32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    putU32(out, 16);
    putU16(out, kFormatPcm);
    putU16(out, 1);
    putU32(out, sampleRateHz);
    // Bytes per second, then bytes per frame below: one channel of two bytes.
    putU32(out, sampleRateHz * 2);
    putU16(out, 2);
    putU16(out, 16);
    out += "data";
    putU32(out, dataBytes);
    for (const int16_t sample : samples) {
        putU16(out, static_cast<uint16_t>(sample));
    }
    std::ofstream file(path, std::ios::binary);
    if (!file.write(out.data(), static_cast<std::streamsize>(out.size()))) {
        throw std::runtime_error("cannot write " + path);
    }
}

}  // namespace NcDev
