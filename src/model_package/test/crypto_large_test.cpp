// A file of 2^31 bytes or more cannot go to OpenSSL in one call (its lengths
// are ints); the cipher works through it in pieces, in place.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "nolvo/model_package/crypto_algo_openssl.h"

namespace Nolvo {
namespace {

TEST(CryptoAlgoOpensslLarge, RoundTripsAFileBeyondTwoGiB) {
    const std::size_t size = (std::size_t{1} << 31) + 5;
    std::vector<uint8_t> data(size);
    for (std::size_t i = 0; i < size; i += 4093) data[i] = static_cast<uint8_t>(i >> 12);
    data.back() = 0xA5;
    CryptoAlgoOpenssl aes(CryptoSettings::defaults());
    aes.encrypt(data);
    ASSERT_EQ(data.size(), (size / 16 + 1) * 16);
    aes.decrypt(data);
    ASSERT_EQ(data.size(), size);
    for (std::size_t i = 0; i < size; i += 4093) ASSERT_EQ(data[i], static_cast<uint8_t>(i >> 12)) << i;
    EXPECT_EQ(data.back(), 0xA5);
}

}  // namespace
}  // namespace Nolvo
