/*
 * Enciphers or deciphers a vector over itself with AES-128-CBC. Each call makes its own context,
 * turns EVP's padding off and feeds it block-aligned pieces, the context carrying the chaining
 * from one piece to the next. Encryption appends the padding before the cipher runs; decryption
 * can check and strip it only after the last piece. Calls share nothing but the key, IV and piece
 * size set at construction.
 */
#include "nolvo/model_package/crypto_algo_openssl.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace Nolvo {
namespace {

using ContextPtr = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The returned pointer frees the context on every exit, including the throws in encrypt and
// decrypt.
ContextPtr newContext(const char* allocFailure) {
    ContextPtr ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx) {
        throw std::runtime_error(allocFailure);
    }
    return ctx;
}

// Runs the context over data in place, piece by piece. With padding disabled
// CBC emits exactly as many bytes as it consumes, so each piece's output lands
// exactly over its input (same address, which EVP allows).
template <typename UpdateFn>
bool updateInPlace(EVP_CIPHER_CTX* ctx, UpdateFn update, uint8_t* data, std::size_t size,
                   std::size_t pieceBytes) {
    // With 48 bytes and pieceBytes 32, the pieces are 32 bytes at offset 0 and 16 at offset 32.
    for (std::size_t offset = 0; offset < size; offset += pieceBytes) {
        const int pieceLength = static_cast<int>(std::min(pieceBytes, size - offset));
        int written = 0;
        // A short count would mean EVP held bytes back, and later output would no longer line up
        // with its input.
        if (update(ctx, data + offset, &written, data + offset, pieceLength) != 1 || written != pieceLength) {
            return false;
        }
    }
    return true;
}

// Checks PKCS#7 padding; returns the number of padding bytes, 0 when invalid.
std::size_t paddingLength(const std::vector<uint8_t>& data) {
    // Needs a non-empty vector for back(); decrypt has refused empty input by then.
    const std::size_t pad = data.back();
    if (pad == 0 || pad > CryptoAlgoOpenssl::kBlockBytes || pad > data.size()) {
        return 0;
    }
    // A block ending 03 03 03 gives 3; one ending 02 03 03 gives 0, as its third byte from the end
    // differs.
    for (std::size_t i = data.size() - pad; i < data.size(); ++i) {
        if (data[i] != pad) return 0;
    }
    return pad;
}

}  // namespace

CryptoAlgoOpenssl::CryptoAlgoOpenssl() : CryptoAlgoOpenssl(CryptoSettings::fromEnvironment()) {}

CryptoAlgoOpenssl::CryptoAlgoOpenssl(const CryptoSettings& settings, std::size_t maxPieceBytes)
    : keyData_(settings.aesKey), ivData_(settings.aesIv) {
    // Caps, rounds down, then lifts to one block: 100 becomes 96, while 5 becomes 0 and then 16.
    const std::size_t capped = std::min(maxPieceBytes, kMaxPieceBytes);
    maxPieceBytes_ = std::max(kBlockBytes, capped - capped % kBlockBytes);
}

CryptoAlgoOpenssl::~CryptoAlgoOpenssl() {
    // Unlike a plain memset, this wipe is not optimised away just before the arrays die.
    OPENSSL_cleanse(keyData_.data(), keyData_.size());
    OPENSSL_cleanse(ivData_.data(), ivData_.size());
}

void CryptoAlgoOpenssl::encrypt(std::vector<uint8_t>& data) {
    if (data.empty()) {
        throw std::invalid_argument("CryptoAlgoOpenssl::encrypt: Invalid input argument");
    }
    ContextPtr ctx = newContext("CryptoAlgoOpenssl::encrypt: Failed to allocate context");
    const char* failure = "CryptoAlgoOpenssl::encrypt: Failed to encrypt";
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, keyData_.data(), ivData_.data()) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) {
        throw std::runtime_error(failure);
    }
    // PKCS#7: 1 to 16 bytes, a whole block when the length is already aligned.
    const std::size_t pad = kBlockBytes - data.size() % kBlockBytes;
    // 20 bytes gain 12 bytes of value 12, making 32. This may reallocate, so data() is taken only
    // afterwards.
    data.insert(data.end(), pad, static_cast<uint8_t>(pad));
    uint8_t tail[kBlockBytes];
    int tailLength = 0;
    if (!updateInPlace(ctx.get(), EVP_EncryptUpdate, data.data(), data.size(), maxPieceBytes_) ||
        EVP_EncryptFinal_ex(ctx.get(), tail, &tailLength) != 1 || tailLength != 0) {
        throw std::runtime_error(failure);
    }
}

void CryptoAlgoOpenssl::decrypt(std::vector<uint8_t>& data) {
    if (data.empty()) {
        throw std::invalid_argument("CryptoAlgoOpenssl::decrypt: Invalid input argument");
    }
    ContextPtr ctx = newContext("CryptoAlgoOpenssl::decrypt: Failed to allocate context");
    const char* failure = "CryptoAlgoOpenssl::decrypt: Failed to decrypt";
    // The order matters: the block size can be asked for only once init has given the context its
    // cipher.
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, keyData_.data(), ivData_.data()) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
        data.size() % static_cast<std::size_t>(EVP_CIPHER_CTX_get_block_size(ctx.get())) != 0) {
        throw std::runtime_error(failure);
    }
    uint8_t tail[kBlockBytes];
    int tailLength = 0;
    if (!updateInPlace(ctx.get(), EVP_DecryptUpdate, data.data(), data.size(), maxPieceBytes_) ||
        EVP_DecryptFinal_ex(ctx.get(), tail, &tailLength) != 1 || tailLength != 0) {
        throw std::runtime_error(failure);
    }
    // The vector already holds deciphered bytes here, so a padding failure leaves it changed.
    const std::size_t pad = paddingLength(data);
    if (pad == 0) {
        throw std::runtime_error(failure);
    }
    data.resize(data.size() - pad);
}

}  // namespace Nolvo
