// The TEA block cipher (32 cycles, delta 0x9E3779B9) over 8-byte blocks, each
// block two little-endian u32 words, in place and block by block (no chaining).
//
// Threading: holds only its key, read-only after construction.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "nolvo/model_package/crypto_settings.h"
#include "nolvo/model_package/i_crypto_algo.h"

namespace Nolvo {

class CryptoAlgoTea : public ICryptoAlgo {
public:
    // Key words from CryptoSettings::fromEnvironment().
    CryptoAlgoTea();
    explicit CryptoAlgoTea(const CryptoSettings& settings);
    ~CryptoAlgoTea() override;

    CryptoAlgoTea(const CryptoAlgoTea&) = delete;
    CryptoAlgoTea& operator=(const CryptoAlgoTea&) = delete;

    // A length that is not a multiple of 8: std::logic_error
    // "buffer size should be even". An empty vector is left unchanged.
    void encrypt(std::vector<uint8_t>& data) override;
    void decrypt(std::vector<uint8_t>& data) override;

    // One block (two consecutive words) in place.
    void encipher(uint32_t* block) const;
    void decipher(uint32_t* block) const;

private:
    std::array<uint32_t, 4> key_{};
};

}  // namespace Nolvo
