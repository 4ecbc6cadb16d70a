#include "nolvo/model_package/zop_blob_loader.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <utility>

#include "json_limits.h"
#include "nolvo/common/rhu_exception.h"
#include "nolvo/model_package/crypto.h"

namespace NOLVO::ZopReader {

using COMMON::RhuFileReadFailureException;
using nlohmann::json;

std::mutex ZopBlobLoader::_decryptMutex;

namespace {

constexpr const char* kInvalidHeaderSize = "ZopBlobLoader::readHeader: Invalid blob size";
constexpr const char* kInvalidPayloadSize = "ZopBlobLoader::readFiles: Invalid blob size";

uint32_t readU32Le(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// The path as the failure messages show it: each wide character cut to 8 bits.
std::string pathForMessage(const std::wstring& path) {
    std::string text;
    text.reserve(path.size());
    for (wchar_t c : path) text.push_back(static_cast<char>(static_cast<uint32_t>(c) & 0xFFu));
    return text;
}

// Checked member lookup: a non-object raises the library's operator[] type
// error, a missing key the library's at() error; never an unchecked access.
const json& member(const json& object, const char* key) {
    if (!object.is_object()) {
        return object[key];  // throws type_error for every non-object
    }
    return object.at(key);
}

// A files-map "size" as a payload length: integers must fit in u32, a
// floating-point number is truncated toward zero first and must then fit, and
// a boolean counts as 0 or 1. Other JSON types raise the library's type error.
std::size_t payloadLength(const json& size) {
    constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
    if (size.is_boolean()) {
        return size.get<bool>() ? 1 : 0;
    }
    if (size.is_number_unsigned()) {
        const uint64_t value = size.get<uint64_t>();
        if (value <= kMax) return static_cast<std::size_t>(value);
    } else if (size.is_number_integer()) {
        const int64_t value = size.get<int64_t>();
        if (value >= 0 && static_cast<uint64_t>(value) <= kMax) return static_cast<std::size_t>(value);
    } else if (size.is_number_float()) {
        const double value = std::trunc(size.get<double>());
        // NaN fails both comparisons.
        if (value >= 0.0 && value <= static_cast<double>(kMax)) return static_cast<std::size_t>(value);
    } else {
        return size.get<uint32_t>();  // throws "type must be number, but is ..."
    }
    throw std::out_of_range("ZopBlobLoader::readFiles: file size out of range: " + size.dump());
}

}  // namespace

ZopBlobLoader::ZopBlobLoader(const uint8_t* data, std::size_t size, bool readFiles) {
    if (data == nullptr && size >= kFixedHeaderBytes) {
        throw std::logic_error("ZopBlobLoader::ZopBlobLoader: null package data");
    }
    init(data, size, readFiles);
}

ZopBlobLoader::ZopBlobLoader(const std::wstring& path, bool readFiles) {
    // Throws the standard filesystem error for a path that cannot be converted.
    const std::filesystem::path fsPath(path);
    std::error_code ec;
    // Directories and devices open fine but report no usable length.
    if (!std::filesystem::is_regular_file(fsPath, ec)) {
        throw RhuFileReadFailureException("ZopBlobLoader::ZopBlobLoader: failed to open the zop file: " +
                                          pathForMessage(path));
    }
    std::ifstream file(fsPath, std::ios::in | std::ios::binary);
    if (!file.is_open()) {
        throw RhuFileReadFailureException("ZopBlobLoader::ZopBlobLoader: failed to open the zop file: " +
                                          pathForMessage(path));
    }
    file.seekg(0, std::ios::end);
    const std::streamoff length = file.tellg();
    file.seekg(0, std::ios::beg);
    std::vector<uint8_t> buffer;
    if (length > 0) {
        buffer.resize(static_cast<std::size_t>(length));
        file.read(reinterpret_cast<char*>(buffer.data()), length);
    }
    if (length < 0 || !file || file.gcount() != std::max<std::streamoff>(length, 0)) {
        throw RhuFileReadFailureException("ZopBlobLoader::ZopBlobLoader: failed to read the zop file: " +
                                          pathForMessage(path));
    }
    file.close();
    init(buffer.data(), buffer.size(), readFiles);
}

std::shared_ptr<std::vector<uint8_t>> ZopBlobLoader::getFileContent(const std::string& fileUid) const {
    const auto it = files.find(fileUid);
    if (it == files.end()) {
        throw RhuFileReadFailureException("ZopBlobLoader::getFileContent: File not found");
    }
    return it->second;
}

const std::string& ZopBlobLoader::getConfigHash() const { return configHash; }

const nlohmann::json& ZopBlobLoader::getMainConfig() const { return mainConfig; }

void ZopBlobLoader::init(const uint8_t* data, std::size_t size, bool readFiles) {
    readHeader(data, size);
    readConfigurationData(data);
    readFilesMapData(data);
    if (readFiles) {
        this->readFiles(data, size);
    }
}

void ZopBlobLoader::readHeader(const uint8_t* data, std::size_t size) {
    if (size < kFixedHeaderBytes) {
        throw RhuFileReadFailureException(kInvalidHeaderSize);
    }
    configHash.assign(reinterpret_cast<const char*>(data), kIdentifierBytes);
    headerSize = readU32Le(data + 40);
    configSize = readU32Le(data + 44);
    filesMapSize = readU32Le(data + 48);
    // Three u32 values cannot overflow 64 bits.
    const uint64_t end = uint64_t{headerSize} + configSize + filesMapSize;
    if (end > size) {
        throw RhuFileReadFailureException(kInvalidHeaderSize);
    }
}

void ZopBlobLoader::readConfigurationData(const uint8_t* data) {
    const uint8_t* first = data + headerSize;
    try {
        mainConfig = detail::parseStrictJson(first, first + configSize);
    } catch (const std::exception& e) {
        throw RhuFileReadFailureException(
            std::string("ZopBlobLoader::readConfigurationData: Failed to parse config data: ") + e.what());
    }
}

void ZopBlobLoader::readFilesMapData(const uint8_t* data) {
    const uint8_t* first = data + headerSize + configSize;
    try {
        filesMap = detail::parseStrictJson(first, first + filesMapSize);
    } catch (const std::exception& e) {
        throw RhuFileReadFailureException(
            std::string("ZopBlobLoader::readFilesMapData: Failed to parse files map data: ") + e.what());
    }
}

void ZopBlobLoader::readFiles(const uint8_t* data, std::size_t size) {
    if (!filesMap.is_array()) {
        throw RhuFileReadFailureException("ZopBlobLoader::readFiles: Invalid fileMapData");
    }
    std::size_t readPos = std::size_t{headerSize} + configSize + filesMapSize;
    for (const json& entry : filesMap) {
        try {
            readPos += readFileEntry(entry, data, size, readPos);
        } catch (const std::exception& e) {
            throw RhuFileReadFailureException(
                std::string("ZopBlobLoader::readFiles: Failed to get file content: ") + e.what());
        }
    }
}

std::size_t ZopBlobLoader::readFileEntry(const json& entry, const uint8_t* data, std::size_t size,
                                         std::size_t readPos) {
    const std::size_t length = payloadLength(member(entry, "size"));
    // readPos never exceeds size, so the subtraction cannot wrap.
    if (length > size - readPos) {
        throw std::out_of_range(kInvalidPayloadSize);
    }
    auto payload = std::make_shared<std::vector<uint8_t>>(data + readPos, data + readPos + length);

    const auto encrypted = entry.find("encrypted");
    if (encrypted != entry.end() && encrypted->get<bool>()) {
        std::lock_guard<std::mutex> lock(_decryptMutex);
        Nolvo::Crypto::create(Nolvo::Crypto::AlgoType::Openssl)->decrypt(*payload);
    }

    const std::string fileUid = member(entry, "fileUid").get<std::string>();
    // A repeated fileUid keeps the first payload; the later one is consumed.
    files.emplace(fileUid, std::move(payload));
    return length;
}

}  // namespace NOLVO::ZopReader
