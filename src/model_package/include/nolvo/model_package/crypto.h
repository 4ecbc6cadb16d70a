// Facade over an exchangeable cipher; the package reader uses it to decipher
// files marked "encrypted" (AES-128-CBC).
//
// Ownership: shares its cipher with whoever supplied it. Threading: stateless
// apart from the cipher, which keeps no per-call state.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "nolvo/model_package/i_crypto_algo.h"

namespace Nolvo {

class Crypto {
public:
    enum class AlgoType : int32_t {
        Tea = 0,
        Openssl = 1,
    };

    explicit Crypto(const std::shared_ptr<ICryptoAlgo>& algo);

    // A null cipher: std::invalid_argument "Null crypto algorithm pointer.".
    static std::shared_ptr<Crypto> create(const std::shared_ptr<ICryptoAlgo>& algo);
    // Makes the cipher of the type (keys from the environment's settings); an
    // unknown type: std::invalid_argument "Null crypto algorithm pointer.".
    static std::shared_ptr<Crypto> create(AlgoType type);

    // An empty vector: std::invalid_argument "Invalid input argument";
    // otherwise forwarded to the cipher.
    void encrypt(std::vector<uint8_t>& data);
    void decrypt(std::vector<uint8_t>& data);

private:
    std::shared_ptr<ICryptoAlgo> algo_;
};

}  // namespace Nolvo
