// The interface through which users reach a model package: its parsed
// configuration document and its packaged files, each looked up by "fileUid".
//
// Ownership: a file is shared between the loader and every caller that fetched
// it; a fetched file stays valid after the loader is gone.
// Threading: implementations are complete when constructed and never change
// afterwards, so every const operation may be called from any thread at once.
// Real-time: lookups only, but meant for session build, not the audio path.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace NOLVO::ZopReader {

class IBlobLoader {
public:
    virtual ~IBlobLoader() = default;

    // The bytes of the file stored under fileUid (deciphered when the package
    // marks it as encrypted). Every call for one fileUid returns the same
    // vector. Throws RhuFileReadFailureException when no such file exists.
    virtual std::shared_ptr<std::vector<uint8_t>> getFileContent(const std::string& fileUid) const = 0;

    // The 40-character package identifier, as stored (never verified).
    virtual const std::string& getConfigHash() const = 0;

    // The package's parsed configuration document.
    virtual const nlohmann::json& getMainConfig() const = 0;
};

}  // namespace NOLVO::ZopReader
