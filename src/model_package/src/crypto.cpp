/*
 * Both factories end in one null check, so a Crypto they return holds a cipher. Each encrypt or
 * decrypt call refuses an empty vector, then passes the caller's own vector on to be changed in
 * place.
 */
#include "nolvo/model_package/crypto.h"

#include <stdexcept>

#include "nolvo/model_package/crypto_algo_openssl.h"
#include "nolvo/model_package/crypto_algo_tea.h"

namespace Nolvo {

Crypto::Crypto(const std::shared_ptr<ICryptoAlgo>& algo) : algo_(algo) {}

std::shared_ptr<Crypto> Crypto::create(const std::shared_ptr<ICryptoAlgo>& algo) {
    if (!algo) {
        throw std::invalid_argument("Null crypto algorithm pointer.");
    }
    return std::make_shared<Crypto>(algo);
}

std::shared_ptr<Crypto> Crypto::create(AlgoType type) {
    std::shared_ptr<ICryptoAlgo> algo;
    switch (type) {
        case AlgoType::Tea:
            algo = std::make_shared<CryptoAlgoTea>();
            break;
        case AlgoType::Openssl:
            algo = std::make_shared<CryptoAlgoOpenssl>();
            break;
    }
    // A value outside the enum's cases leaves algo null, and the other overload's null check then
    // turns it into the exception.
    return create(algo);
}

void Crypto::encrypt(std::vector<uint8_t>& data) {
    if (data.empty()) {
        throw std::invalid_argument("Invalid input argument");
    }
    algo_->encrypt(data);
}

void Crypto::decrypt(std::vector<uint8_t>& data) {
    if (data.empty()) {
        throw std::invalid_argument("Invalid input argument");
    }
    algo_->decrypt(data);
}

}  // namespace Nolvo
