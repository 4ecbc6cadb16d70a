// Reading and writing mono 16-bit PCM WAV files for the evaluation harnesses.
//
// The harnesses are single-threaded command-line programs; nothing here is
// meant for an audio thread. readWav checks every size it reads from the
// file against the bytes actually present, accepts only mono 16-bit PCM
// (format 1, or WAVE_FORMAT_EXTENSIBLE carrying PCM) and skips unknown
// chunks. Errors are reported as std::runtime_error with the file name.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace nolvo_eval {

// One channel only, so consecutive samples are consecutive in time. The rate stays 0 until a
// format chunk has been read.
struct WavData {
    int sampleRateHz = 0;
    std::vector<int16_t> samples;
};

namespace detail {

// Assembles the value byte by byte, so it depends on neither the host's byte order nor alignment.
// The casts come before the shifts because shifting a promoted int by 24 could reach its sign bit.
inline uint32_t le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

// Lowest byte first: 0x01020304 is appended as 04 03 02 01.
inline void put32(std::vector<unsigned char>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

inline void put16(std::vector<unsigned char>& out, uint16_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

}  // namespace detail

// Loads the whole file, then walks its chunks until the first data chunk, which ends the reading;
// anything behind it is ignored.
inline WavData readWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot open");
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto fail = [&](const std::string& why) { return std::runtime_error(path + ": " + why); };
    // Twelve bytes cover the RIFF tag, its 4-byte size and the WAVE tag. The size field itself is
    // not consulted; the walk is bounded by the bytes loaded.
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        throw fail("not a RIFF/WAVE file");

    WavData wav;
    bool haveFormat = false;
    size_t pos = 12;
    // A chunk header is 8 bytes. This condition also keeps bytes.size() - body below from wrapping
    // around.
    while (pos + 8 <= bytes.size()) {
        const unsigned char* chunk = bytes.data() + pos;
        const uint64_t size = detail::le32(chunk + 4);
        const size_t body = pos + 8;
        if (size > bytes.size() - body) {
            // Streaming writers leave the data size open; take what is there.
            if (std::memcmp(chunk, "data", 4) != 0) throw fail("chunk runs past the end of the file");
        }
        const size_t available = static_cast<size_t>(std::min<uint64_t>(size, bytes.size() - body));
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The fields used end at offset 15, the second byte of the bit depth.
            if (available < 16) throw fail("format chunk too short");
            const unsigned char* f = bytes.data() + body;
            const uint16_t format = detail::le16(f);
            const uint16_t channels = detail::le16(f + 2);
            const uint32_t rate = detail::le32(f + 4);
            const uint16_t bits = detail::le16(f + 14);
            if ((format != 1 && format != 0xFFFE) || channels != 1 || bits != 16)
                throw fail("only mono 16-bit PCM is supported");
            if (rate == 0 || rate > 384000) throw fail("implausible sample rate");
            wav.sampleRateHz = static_cast<int>(rate);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // The samples mean nothing without a checked format, so the order of the two chunks is
            // enforced.
            if (!haveFormat) throw fail("data chunk before the format chunk");
            // Whole samples only: with 321 bytes available, 160 samples are read and the odd byte
            // is left.
            const size_t count = available / 2;
            wav.samples.resize(count);
            for (size_t i = 0; i < count; ++i)
                wav.samples[i] = static_cast<int16_t>(detail::le16(bytes.data() + body + 2 * i));
            return wav;
        }
        // Chunks are padded to an even length and the size excludes the pad byte: a 5-byte body
        // advances by 6.
        pos = body + available + (available & 1);
    }
    throw fail("no data chunk");
}

// Builds the file in memory as a 44-byte header followed by the samples. For 160 samples dataBytes
// is 320, the RIFF size 356 and the file 364 bytes long.
inline void writeWav(const std::string& path, const WavData& wav) {
    const uint32_t dataBytes = static_cast<uint32_t>(wav.samples.size() * 2);
    std::vector<unsigned char> out;
    out.reserve(44 + dataBytes);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own tag and size field, hence 44 - 8 = 36.
    detail::put32(out, 36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    detail::put32(out, 16);
    detail::put16(out, 1);
    detail::put16(out, 1);
    detail::put32(out, static_cast<uint32_t>(wav.sampleRateHz));
    // Bytes per second: one channel of 2-byte samples, so 16000 Hz gives 32000. The block size of
    // 2 and the 16 bits that follow must agree with it.
    detail::put32(out, static_cast<uint32_t>(wav.sampleRateHz) * 2);
    detail::put16(out, 2);
    detail::put16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    detail::put32(out, dataBytes);
    for (int16_t s : wav.samples) detail::put16(out, static_cast<uint16_t>(s));
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (!file) throw std::runtime_error(path + ": cannot write");
}

}  // namespace nolvo_eval
