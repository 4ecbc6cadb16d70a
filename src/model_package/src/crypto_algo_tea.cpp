/*
 * Runs TEA over a vector through one shared loop, which checks the length, loads each block into
 * two words, lets encipher or decipher change them and stores them back. Words are built by
 * shifts, so the result does not depend on the host's byte order. Under one key, equal blocks give
 * equal output.
 */
#include "nolvo/model_package/crypto_algo_tea.h"

#include <stdexcept>

namespace Nolvo {
namespace {

constexpr uint32_t kDelta = 0x9E3779B9u;
constexpr int kCycles = 32;
constexpr uint32_t kDecipherStartSum = 0xC6EF3720u;  // kDelta * kCycles mod 2^32
constexpr std::size_t kBlockBytes = 8;

uint32_t loadLe32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

void storeLe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

template <typename BlockFn>
void forEachBlock(std::vector<uint8_t>& data, BlockFn fn) {
    // Checked before any block is touched, so a refused vector keeps its contents: 12 bytes throw,
    // 16 make two blocks.
    if (data.size() % kBlockBytes != 0) {
        throw std::logic_error("buffer size should be even");
    }
    for (std::size_t offset = 0; offset < data.size(); offset += kBlockBytes) {
        uint32_t block[2] = {loadLe32(&data[offset]), loadLe32(&data[offset + 4])};
        fn(block);
        storeLe32(&data[offset], block[0]);
        storeLe32(&data[offset + 4], block[1]);
    }
}

}  // namespace

CryptoAlgoTea::CryptoAlgoTea() : CryptoAlgoTea(CryptoSettings::fromEnvironment()) {}

CryptoAlgoTea::CryptoAlgoTea(const CryptoSettings& settings) : key_(settings.teaKey) {}

CryptoAlgoTea::~CryptoAlgoTea() {
    // Writing through volatile keeps the compiler from dropping these stores to a dying object.
    volatile uint32_t* words = key_.data();
    for (std::size_t i = 0; i < key_.size(); ++i) words[i] = 0;
}

void CryptoAlgoTea::encrypt(std::vector<uint8_t>& data) {
    forEachBlock(data, [this](uint32_t* block) { encipher(block); });
}

void CryptoAlgoTea::decrypt(std::vector<uint8_t>& data) {
    forEachBlock(data, [this](uint32_t* block) { decipher(block); });
}

void CryptoAlgoTea::encipher(uint32_t* block) const {
    uint32_t v0 = block[0];
    uint32_t v1 = block[1];
    uint32_t sum = 0;
    for (int i = 0; i < kCycles; ++i) {
        sum += kDelta;
        // Additions wrap modulo 2^32, which lets decipher subtract them exactly. The second line
        // mixes in the v0 just updated.
        v0 += ((v1 << 4) + key_[0]) ^ (v1 + sum) ^ ((v1 >> 5) + key_[1]);
        v1 += ((v0 << 4) + key_[2]) ^ (v0 + sum) ^ ((v0 >> 5) + key_[3]);
    }
    block[0] = v0;
    block[1] = v1;
}

void CryptoAlgoTea::decipher(uint32_t* block) const {
    uint32_t v0 = block[0];
    uint32_t v1 = block[1];
    uint32_t sum = kDecipherStartSum;
    for (int i = 0; i < kCycles; ++i) {
        // Undoes a cycle backwards: v1 goes first, while v0 still has the value encipher mixed
        // into it. The sum drops only after both.
        v1 -= ((v0 << 4) + key_[2]) ^ (v0 + sum) ^ ((v0 >> 5) + key_[3]);
        v0 -= ((v1 << 4) + key_[0]) ^ (v1 + sum) ^ ((v1 >> 5) + key_[1]);
        sum -= kDelta;
    }
    block[0] = v0;
    block[1] = v1;
}

}  // namespace Nolvo
