// Built-in key material and its environment overrides. The defaults are the
// values the package tool uses unless the same variables are set for it.
#include "nolvo/model_package/crypto_settings.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace Nolvo {
namespace {

// These defaults apply when no variable overrides them. Changing one makes data enciphered under
// the old value undecipherable with the new default.
constexpr std::array<uint8_t, 16> kDefaultAesKey{0x1a, 0x3e, 0x8c, 0x6b, 0x44, 0x02, 0x4a, 0x09,
                                                 0x84, 0x5a, 0x39, 0xdd, 0x94, 0x9c, 0x99, 0x72};
constexpr std::array<uint8_t, 16> kDefaultAesIv{0x33, 0x28, 0x59, 0xf4, 0xb0, 0x81, 0x3f, 0x5e,
                                                0x92, 0x59, 0x17, 0x31, 0xa9, 0x50, 0xc5, 0xb0};
constexpr std::array<uint32_t, 4> kDefaultTeaKey{0xf9704a54u, 0x603a6128u, 0x90237e0cu, 0x07a2dcd0u};

constexpr const char* kAesKeyVariable = "NOLVO_PACKAGE_AES_KEY";
constexpr const char* kAesIvVariable = "NOLVO_PACKAGE_AES_IV";
constexpr const char* kTeaKeyVariable = "NOLVO_PACKAGE_TEA_KEY";

// Accepts either letter case; -1 marks any other character, so callers must test the sign before
// combining digits.
int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Parses exactly 32 hexadecimal digits into 16 bytes. The message names the
// variable only: its value is key material.
std::array<uint8_t, 16> parseHex16(const char* text, const char* variable) {
    std::array<uint8_t, 16> bytes{};
    // Checked first so that the loop's indexes, up to 31, stay inside the text. A variable that is
    // set but empty also fails here instead of falling back to the default.
    if (std::strlen(text) != 32) {
        throw std::invalid_argument(std::string("CryptoSettings: ") + variable +
                                    " must be 32 hexadecimal digits");
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = hexDigitValue(text[2 * i]);
        const int low = hexDigitValue(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            throw std::invalid_argument(std::string("CryptoSettings: ") + variable +
                                        " must be 32 hexadecimal digits");
        }
        // The digits "1f" give 1 and 15, hence 1 * 16 + 15 = 31.
        bytes[i] = static_cast<uint8_t>(high * 16 + low);
    }
    return bytes;
}

}  // namespace

CryptoSettings CryptoSettings::defaults() {
    CryptoSettings settings;
    settings.aesKey = kDefaultAesKey;
    settings.aesIv = kDefaultAesIv;
    settings.teaKey = kDefaultTeaKey;
    return settings;
}

CryptoSettings CryptoSettings::fromEnvironment() {
    // Each variable replaces only its own field, so setting the AES key alone keeps the built-in
    // IV. A malformed one throws before anything is returned, so callers never receive partly
    // applied settings.
    CryptoSettings settings = defaults();
    if (const char* text = std::getenv(kAesKeyVariable)) {
        settings.aesKey = parseHex16(text, kAesKeyVariable);
    }
    if (const char* text = std::getenv(kAesIvVariable)) {
        settings.aesIv = parseHex16(text, kAesIvVariable);
    }
    if (const char* text = std::getenv(kTeaKeyVariable)) {
        // Words are written most significant digit first, k0 leading.
        const std::array<uint8_t, 16> bytes = parseHex16(text, kTeaKeyVariable);
        for (std::size_t w = 0; w < settings.teaKey.size(); ++w) {
            // Bytes 01 02 03 04 become the word 0x01020304, and w = 1 takes bytes 4 to 7. This
            // order is the reverse of the little-endian one used for TEA data blocks. Widening to
            // uint32_t before the shift keeps a leading byte of 0x80 or more out of a signed int's
            // top bit.
            settings.teaKey[w] = (uint32_t{bytes[4 * w]} << 24) | (uint32_t{bytes[4 * w + 1]} << 16) |
                                 (uint32_t{bytes[4 * w + 2]} << 8) | uint32_t{bytes[4 * w + 3]};
        }
    }
    return settings;
}

}  // namespace Nolvo
