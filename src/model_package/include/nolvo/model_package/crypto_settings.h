// Key material of the package ciphers: the AES-128 key and CBC initialisation
// vector, and the four TEA key words.
//
// Each has a built-in default and may be overridden through the environment:
//   NOLVO_PACKAGE_AES_KEY  32 hexadecimal digits, the 16 key bytes in order
//   NOLVO_PACKAGE_AES_IV   32 hexadecimal digits, the 16 IV bytes in order
//   NOLVO_PACKAGE_TEA_KEY  32 hexadecimal digits, words k0..k3, each 8 digits
//                          written most significant digit first
// Whoever enciphers packages (tools/nolvo_package.py among them) reads the same
// variables with the same defaults. A malformed variable is refused with
// std::invalid_argument naming the variable; no key material ever appears in a
// message or a log.
//
// Threading: fromEnvironment reads the environment with getenv and may be
// called from any thread as long as nobody changes the environment meanwhile.
#pragma once

#include <array>
#include <cstdint>

namespace Nolvo {

struct CryptoSettings {
    std::array<uint8_t, 16> aesKey{};
    std::array<uint8_t, 16> aesIv{};
    std::array<uint32_t, 4> teaKey{};

    // The built-in values.
    static CryptoSettings defaults();
    // The built-in values with every variable above that is set applied.
    static CryptoSettings fromEnvironment();
};

}  // namespace Nolvo
