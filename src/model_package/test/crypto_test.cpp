/*
 * Checks AES and TEA encryption, the facade in front of them and the settings that carry their
 * keys. The algorithms take a CryptoSettings at construction and then work in place on a byte
 * vector, so a test keeps a copy of the plain bytes, or regenerates them, before it compares.
 * Round trips show that encrypt and decrypt agree with one another, while fixed cipher texts pin
 * the results to values made elsewhere. Refusals are compared by exception type and exact text,
 * which makes the messages part of the tested behaviour.
 */
#include "nolvo/model_package/crypto.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>

#include "nolvo/model_package/crypto_algo_openssl.h"
#include "nolvo/model_package/crypto_algo_tea.h"
#include "nolvo/model_package/crypto_settings.h"

namespace Nolvo {
namespace {

// Byte i is (i * 7 + 3) modulo 256, so the data starts 3, 10, 17 and a later call with the same n
// rebuilds the same bytes for comparison. n = 0 gives an empty vector.
std::vector<uint8_t> sequence(std::size_t n) {
    std::vector<uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + 3);
    return v;
}

// Two digits make one byte, so "3dca" becomes 0x3d, 0xca. The input needs an even number of
// digits, and std::stoi throws when a pair does not start with a hexadecimal digit.
std::vector<uint8_t> fromHex(const std::string& hex) {
    std::vector<uint8_t> v;
    for (std::size_t i = 0; i < hex.size(); i += 2) v.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return v;
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    // The last argument 1 makes setenv replace a value that is already present. The destructor
    // removes the variable and does not bring back an earlier value.
    ScopedEnv(const char* name, const char* value) : name_(name) { ::setenv(name, value, 1); }
    ~ScopedEnv() { ::unsetenv(name_); }

private:
    // Holds the pointer without copying the text, so the name must outlive the object; string
    // literals do.
    const char* name_;
};

TEST(CryptoAlgoOpenssl, RoundTripsEveryLengthWithPkcs7Growth) {
    CryptoAlgoOpenssl aes(CryptoSettings::defaults());
    for (std::size_t n = 1; n <= 50; ++n) {
        const auto plain = sequence(n);
        auto data = plain;
        aes.encrypt(data);
        // Padding adds 1 to 16 bytes, so a full block grows too: 15 bytes become 16, 16 become 32
        // and 50 become 64.
        EXPECT_EQ(data.size(), (n / 16 + 1) * 16) << n;
        aes.decrypt(data);
        EXPECT_EQ(data, plain) << n;
    }
}

// The defaults are the package tool's; these cipher texts come from it.
TEST(CryptoAlgoOpenssl, DefaultKeyMatchesThePackageTool) {
    CryptoAlgoOpenssl aes(CryptoSettings::defaults());
    std::vector<uint8_t> data{'a', 'b', 'c'};
    aes.encrypt(data);
    EXPECT_EQ(data, fromHex("3dcaa2c8abe069332b05b313e5febc86"));
    // sequence(0) empties the vector that still holds the first cipher text. The 16 bytes pushed
    // next fill one block exactly, so the expected text is 32 bytes long, the second block being
    // padding.
    data = sequence(0);
    for (int i = 0; i < 16; ++i) data.push_back(static_cast<uint8_t>(i));
    aes.encrypt(data);
    EXPECT_EQ(data, fromHex("4467cf90cca4fed5ffa7c032c9e51122e47edfd9d5ddaa49a135dc4906897f90"));
}

TEST(CryptoAlgoOpenssl, PiecewiseProcessingEqualsOneShot) {
    const auto plain = sequence(1000);
    auto whole = plain;
    CryptoAlgoOpenssl(CryptoSettings::defaults()).encrypt(whole);
    // The sizes cover a single block, several blocks, a size that is no multiple of 16, and one
    // larger than the whole 1000-byte input. The piece size must not show in the cipher text, or
    // data written with one size could not be compared with or read by another.
    for (std::size_t piece : {16u, 48u, 100u, 1024u}) {
        CryptoAlgoOpenssl pieces(CryptoSettings::defaults(), piece);
        auto data = plain;
        pieces.encrypt(data);
        EXPECT_EQ(data, whole) << piece;
        pieces.decrypt(data);
        EXPECT_EQ(data, plain) << piece;
    }
}

TEST(CryptoAlgoOpenssl, RefusesWithTheMessagesOfItsContract) {
    CryptoAlgoOpenssl aes(CryptoSettings::defaults());
    auto encrypted = sequence(20);
    aes.encrypt(encrypted);
    auto wrongKeySettings = CryptoSettings::defaults();
    // One flipped bit is enough to make a different key; the rest of the settings stay equal.
    wrongKeySettings.aesKey[0] ^= 1;
    std::vector<uint8_t> zeroBlock(16, 0);
    // Sixteen zeros encrypt to 32 bytes. Cutting off the second block removes the real padding, so
    // decrypt takes the last zero of the data for the padding length.
    CryptoAlgoOpenssl(CryptoSettings::defaults()).encrypt(zeroBlock);
    zeroBlock.resize(16);  // deciphers to zeros: padding byte 0

    struct Case {
        const char* what;
        std::function<void()> call;
        std::string message;
        // Tells which exception family is due: true for std::invalid_argument (empty input), false
        // for std::runtime_error (bytes that cannot be deciphered).
        bool invalidArgument;
    };
    // The calls work on copies because decrypt changes its argument and encrypted is used again
    // below. In the truncated case the 20 bytes had become 32; the first 16 decipher to data whose
    // last byte is 15 * 7 + 3 = 108, more than a block, so it cannot be a padding length.
    const std::vector<Case> cases = {
        {"decrypt empty", [&] { std::vector<uint8_t> v; aes.decrypt(v); },
         "CryptoAlgoOpenssl::decrypt: Invalid input argument", true},
        {"encrypt empty", [&] { std::vector<uint8_t> v; aes.encrypt(v); },
         "CryptoAlgoOpenssl::encrypt: Invalid input argument", true},
        {"15 bytes", [&] { auto v = sequence(15); aes.decrypt(v); }, "CryptoAlgoOpenssl::decrypt: Failed to decrypt",
         false},
        {"17 bytes", [&] { auto v = sequence(17); aes.decrypt(v); }, "CryptoAlgoOpenssl::decrypt: Failed to decrypt",
         false},
        {"padding byte 0", [&] { auto v = zeroBlock; aes.decrypt(v); }, "CryptoAlgoOpenssl::decrypt: Failed to decrypt",
         false},
        {"truncated cipher text", [&] { auto v = encrypted; v.resize(16); aes.decrypt(v); },
         "CryptoAlgoOpenssl::decrypt: Failed to decrypt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // std::invalid_argument derives from std::logic_error, not std::runtime_error, so the two
        // handlers cannot take each other's exceptions. Another exception type escapes and fails
        // the test.
        try {
            c.call();
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_TRUE(c.invalidArgument);
            EXPECT_EQ(e.what(), c.message);
        } catch (const std::runtime_error& e) {
            EXPECT_FALSE(c.invalidArgument);
            EXPECT_EQ(e.what(), c.message);
        }
    }
    // Another key almost never yields valid padding; when it does the bytes differ.
    auto other = encrypted;
    // Both outcomes pass: an exception with the usual message, or wrong bytes. Demanding the
    // exception would tie the test to the padding that this particular key happens to produce.
    try {
        CryptoAlgoOpenssl(wrongKeySettings).decrypt(other);
        EXPECT_NE(other, sequence(20));
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "CryptoAlgoOpenssl::decrypt: Failed to decrypt");
    }
}

TEST(CryptoAlgoTea, PublishedVectorAndRoundTrips) {
    CryptoSettings zeroKey;
    CryptoAlgoTea zero(zeroKey);
    uint32_t block[2] = {0, 0};
    // encipher and decipher replace the two 32-bit words in place, so the second call must bring
    // back the zeros the block started with.
    zero.encipher(block);
    EXPECT_EQ(block[0], 0x41ea3a0au);
    EXPECT_EQ(block[1], 0x94baa940u);
    zero.decipher(block);
    EXPECT_EQ(block[0], 0u);
    EXPECT_EQ(block[1], 0u);

    CryptoAlgoTea tea(CryptoSettings::defaults());
    std::vector<uint8_t> data(16);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    const auto plain = data;
    tea.encrypt(data);
    // The expected text has 16 bytes like the input: TEA adds no padding, unlike the AES class.
    EXPECT_EQ(data, fromHex("5557f015f92c2a3c63eb60a7fecc06bd")) << "the package tool's TEA";
    tea.decrypt(data);
    EXPECT_EQ(data, plain);

    std::vector<uint8_t> twin(16, 0x5a);  // two equal blocks stay equal: no chaining
    tea.encrypt(twin);
    // Compares bytes 0 to 7 with bytes 8 to 15, the two 8-byte blocks.
    EXPECT_TRUE(std::equal(twin.begin(), twin.begin() + 8, twin.begin() + 8));

    std::vector<uint8_t> empty;
    // TEA itself accepts an empty buffer and leaves it empty, where CryptoAlgoOpenssl throws.
    tea.encrypt(empty);
    EXPECT_TRUE(empty.empty());
    // Twelve bytes are one 8-byte block and half of another, which decrypt refuses.
    auto twelve = sequence(12);
    try {
        tea.decrypt(twelve);
        FAIL();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "buffer size should be even");
    }
}

TEST(Crypto, FacadeChecksAndForwards) {
    auto crypto = Crypto::create(Crypto::AlgoType::Openssl);
    auto data = sequence(33);
    crypto->encrypt(data);
    crypto->decrypt(data);
    EXPECT_EQ(data, sequence(33));

    std::vector<uint8_t> empty;
    // The text is the same for both algorithms and lacks the "CryptoAlgoOpenssl::decrypt: "
    // prefix, so it comes from a check made ahead of the algorithm.
    for (auto type : {Crypto::AlgoType::Tea, Crypto::AlgoType::Openssl}) {
        try {
            Crypto::create(type)->decrypt(empty);
            FAIL();
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Invalid input argument");
        }
    }
    // A type value other than the two named ones ends in the same refusal as a null algorithm
    // pointer.
    for (const std::function<void()>& call :
         {std::function<void()>([] { Crypto::create(static_cast<Crypto::AlgoType>(2)); }),
          std::function<void()>([] { Crypto::create(std::shared_ptr<ICryptoAlgo>()); })}) {
        try {
            call();
            FAIL();
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Null crypto algorithm pointer.");
        }
    }
}

TEST(CryptoSettings, EnvironmentOverridesAndRefusals) {
    {
        ScopedEnv key("NOLVO_PACKAGE_AES_KEY", "009e604a6e419cd6a010ed980eea3d8a");
        ScopedEnv tea("NOLVO_PACKAGE_TEA_KEY", "00000001000000020000000300000004");
        const auto settings = CryptoSettings::fromEnvironment();
        EXPECT_EQ(settings.aesKey[15], 0x0f);
        // The IV variable is not set here, so that field keeps its default while the two keys are
        // replaced.
        EXPECT_EQ(settings.aesIv, CryptoSettings::defaults().aesIv);
        // Eight digits make one word, most significant digit first, so "00000002" is 2. The outer
        // parentheses keep the macro from splitting the braces at their commas.
        EXPECT_EQ(settings.teaKey, (std::array<uint32_t, 4>{1, 2, 3, 4}));
    }
    const char* secretLooking = "zzd07e19a436a41c8162827fc2a2c21f";
    // Two digits are too few, the second value has the right length of 32 but starts with "zz",
    // and the last has 34 digits. The exact comparison below also proves that the message names
    // the variable without repeating its value.
    for (const char* bad : {"00", secretLooking, "00fb85a78a0162ccc86b1b548dba1346ad"}) {
        ScopedEnv iv("NOLVO_PACKAGE_AES_IV", bad);
        try {
            CryptoSettings::fromEnvironment();
            FAIL() << bad;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "CryptoSettings: NOLVO_PACKAGE_AES_IV must be 32 hexadecimal digits");
        }
    }
    // The key variable was removed when the first scope ended, so the default is back.
    EXPECT_EQ(CryptoSettings::fromEnvironment().aesKey, CryptoSettings::defaults().aesKey);
}

}  // namespace
}  // namespace Nolvo
