// An exchangeable cipher working in place on a byte vector.
//
// Threading: implementations keep no state between calls, so one instance may
// be used from several threads; the package reader still serialises all
// deciphering of the process. Failures are exceptions; after a failed call the
// vector's contents are unspecified.
#pragma once

#include <cstdint>
#include <vector>

namespace Nolvo {

class ICryptoAlgo {
public:
    virtual ~ICryptoAlgo() = default;
    // Replaces the vector's contents with their enciphered form.
    virtual void encrypt(std::vector<uint8_t>& data) = 0;
    // Replaces the vector's contents with their deciphered form.
    virtual void decrypt(std::vector<uint8_t>& data) = 0;
};

}  // namespace Nolvo
