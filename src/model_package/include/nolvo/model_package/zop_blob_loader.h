// Reads a model package ("zop" container) from bytes or from a file.
//
// Layout (every integer u32 little-endian, offsets from the package's first byte):
//   0   40 bytes  package identifier (copied into configHash, never verified)
//   40  headerSize      offset of the configuration JSON
//   44  configSize      length of the configuration JSON
//   48  filesMapSize    length of the files map JSON (an array of entries
//                       {"fileUid", "size", optional "encrypted", "name", "fileName"})
//   headerSize ...      configuration JSON, files map JSON, then the payloads
//                       back to back in files-map order; trailing bytes ignored.
//
// Every size and offset is checked in 64-bit arithmetic against the bytes
// actually present before anything is parsed, copied or allocated; JSON ranges
// are parsed strictly in place. Payloads marked "encrypted" are deciphered with
// AES-128-CBC (Nolvo::Crypto) under a process-wide mutex, one file at a time.
//
// Ownership: the loader copies everything it serves, so the caller may release
// the package bytes as soon as the constructor returns. Files are held by
// shared pointers shared with every caller of getFileContent.
// Threading: built on one thread, never modified afterwards; its const
// operations may run concurrently. Failures: every constructor failure throws
// (RhuFileReadFailureException unless noted) and leaves no object behind.
// Real-time: construction copies and parses megabytes; session build only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "nolvo/model_package/i_blob_loader.h"

namespace NOLVO::ZopReader {

class ZopBlobLoader : public IBlobLoader {
public:
    // Size of the fixed header: identifier plus the three u32 sizes.
    static constexpr std::size_t kFixedHeaderBytes = 52;
    static constexpr std::size_t kIdentifierBytes = 40;

    // Reads the package held in data[0, size). With readFiles false only the
    // header, the configuration and the files map are read (the files map must
    // still be valid JSON) and every getFileContent fails.
    // A null data pointer is refused (std::logic_error, or the header-size
    // failure when size is below the fixed header).
    ZopBlobLoader(const uint8_t* data, std::size_t size, bool readFiles);

    // Reads the whole regular file at path, then parses it as above. A path
    // that cannot be converted to the narrow form throws the standard
    // filesystem error unchanged; a file that cannot be opened or read throws
    // "ZopBlobLoader::ZopBlobLoader: failed to open the zop file: <path>".
    ZopBlobLoader(const std::wstring& path, bool readFiles);

    ~ZopBlobLoader() override = default;

    std::shared_ptr<std::vector<uint8_t>> getFileContent(const std::string& fileUid) const override;
    const std::string& getConfigHash() const override;
    const nlohmann::json& getMainConfig() const override;

private:
    void init(const uint8_t* data, std::size_t size, bool readFiles);
    void readHeader(const uint8_t* data, std::size_t size);
    void readConfigurationData(const uint8_t* data);
    void readFilesMapData(const uint8_t* data);
    void readFiles(const uint8_t* data, std::size_t size);
    // Reads one files-map entry whose payload starts at readPos; returns the
    // payload length consumed.
    std::size_t readFileEntry(const nlohmann::json& entry, const uint8_t* data, std::size_t size,
                              std::size_t readPos);

    std::string configHash;
    uint32_t headerSize = 0;
    nlohmann::json mainConfig;
    uint32_t configSize = 0;
    nlohmann::json filesMap;
    uint32_t filesMapSize = 0;
    std::map<std::string, std::shared_ptr<std::vector<uint8_t>>> files;

    // Serialises deciphering across every loader of the process.
    static std::mutex _decryptMutex;
};

}  // namespace NOLVO::ZopReader
