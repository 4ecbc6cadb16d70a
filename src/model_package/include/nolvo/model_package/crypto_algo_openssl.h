// AES-128-CBC with PKCS#7 padding through OpenSSL's EVP interface, in place.
//
// Files are processed in pieces of at most maxPieceBytes (a multiple of the
// block size, below 2^31 so that every EVP length fits its int argument), so
// files of any size are handled without a second buffer; the padding is added
// and checked here rather than by EVP so that output never lags input and each
// piece is transformed over itself.
//
// Threading: one OpenSSL context per call, no shared state. The key copies are
// wiped when the object is destroyed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "nolvo/model_package/crypto_settings.h"
#include "nolvo/model_package/i_crypto_algo.h"

namespace Nolvo {

class CryptoAlgoOpenssl : public ICryptoAlgo {
public:
    static constexpr std::size_t kBlockBytes = 16;
    static constexpr std::size_t kMaxPieceBytes = std::size_t{1} << 30;

    // Key and IV from CryptoSettings::fromEnvironment().
    CryptoAlgoOpenssl();
    // maxPieceBytes is rounded down to a whole number of blocks (at least one).
    explicit CryptoAlgoOpenssl(const CryptoSettings& settings, std::size_t maxPieceBytes = kMaxPieceBytes);
    ~CryptoAlgoOpenssl() override;

    CryptoAlgoOpenssl(const CryptoAlgoOpenssl&) = delete;
    CryptoAlgoOpenssl& operator=(const CryptoAlgoOpenssl&) = delete;

    // Pads to the next multiple of 16 (a whole block when already one) and
    // enciphers. Empty input: std::invalid_argument
    // "CryptoAlgoOpenssl::encrypt: Invalid input argument"; an OpenSSL failure:
    // std::runtime_error "CryptoAlgoOpenssl::encrypt: Failed to encrypt".
    void encrypt(std::vector<uint8_t>& data) override;

    // Deciphers and removes the padding (the vector shrinks by 1 to 16 bytes).
    // Empty input: std::invalid_argument
    // "CryptoAlgoOpenssl::decrypt: Invalid input argument"; a length that is not
    // a multiple of 16, wrong padding or an OpenSSL failure: std::runtime_error
    // "CryptoAlgoOpenssl::decrypt: Failed to decrypt".
    void decrypt(std::vector<uint8_t>& data) override;

private:
    std::array<uint8_t, 16> keyData_{};
    std::array<uint8_t, 16> ivData_{};
    std::size_t maxPieceBytes_;
};

}  // namespace Nolvo
