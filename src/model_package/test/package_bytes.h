// Builds package bytes for tests, including deliberately broken ones.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace NOLVO::ZopReader::testing {

// The parts are written in the order identifier, three sizes, gap, config, filesMap, payloads,
// trailing. The default identifier has 40 characters, which with three 4-byte sizes makes the
// 52-byte header.
struct PackageParts {
    std::string identifier = std::string(40, 'a');
    std::string config = R"({"frameProcessorConfig": {"name": "fpConfig", "processorType": "nc", "files": []}})";
    std::string filesMap = "[]";
    std::vector<std::vector<uint8_t>> payloads;
    std::vector<uint8_t> trailing;
    // Header fields as written; unset means the true values.
    std::optional<uint32_t> headerSize;
    std::optional<uint32_t> configSize;
    std::optional<uint32_t> filesMapSize;
    // Zero bytes put between the header and the configuration; an unset headerSize grows by the
    // same number.
    uint32_t gapAfterHeader = 0;
};

// Writes the lowest byte first whatever the host's byte order: 52 becomes 34 00 00 00 in
// hexadecimal.
inline void appendU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline std::vector<uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

inline std::vector<uint8_t> buildPackage(const PackageParts& p) {
    std::vector<uint8_t> out(p.identifier.begin(), p.identifier.end());
    // An explicit size changes just the number written, never the bytes that follow, which is how
    // a test makes header and content disagree.
    appendU32(out, p.headerSize.value_or(52 + p.gapAfterHeader));
    appendU32(out, p.configSize.value_or(static_cast<uint32_t>(p.config.size())));
    appendU32(out, p.filesMapSize.value_or(static_cast<uint32_t>(p.filesMap.size())));
    out.insert(out.end(), p.gapAfterHeader, 0);
    out.insert(out.end(), p.config.begin(), p.config.end());
    out.insert(out.end(), p.filesMap.begin(), p.filesMap.end());
    for (const auto& payload : p.payloads) out.insert(out.end(), payload.begin(), payload.end());
    out.insert(out.end(), p.trailing.begin(), p.trailing.end());
    return out;
}

}  // namespace NOLVO::ZopReader::testing
