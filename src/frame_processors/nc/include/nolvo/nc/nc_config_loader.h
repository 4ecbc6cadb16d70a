// Reads a noise-cancellation model package: the frame-processor configuration
// document ("fpConfig") into an NCConfiguration, and one network description
// per network the processor needs (the noise network, and the voice-activity
// and CSD side models when the document enables them).
//
// Ownership: the loader owns the package reader; the network descriptions it
// hands out share the package's file bytes, which therefore outlive the
// loader. Threading: one thread per loader. Used only while a processor is
// built, never on the per-frame path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "nolvo/nc/nc_configuration.h"

namespace NOLVO::ZopReader {
class IBlobLoader;
class ZopConfigReader;
}  // namespace NOLVO::ZopReader

namespace NOLVO::INFER {
struct ExecutableNetworkConfiguration;
}  // namespace NOLVO::INFER

namespace NOLVO::Audio::NoiseCancellation {

class NcConfigLoader {
public:
    using NetworkConfigPtr = std::shared_ptr<NOLVO::INFER::ExecutableNetworkConfiguration>;

    // Reads the package file (all its files at once).
    explicit NcConfigLoader(const std::wstring& path);
    // Reads the package from memory; the bytes are copied, the caller keeps them.
    NcConfigLoader(const uint8_t* blob, size_t blobSize);
    ~NcConfigLoader();

    NcConfigLoader(const NcConfigLoader&) = delete;
    NcConfigLoader& operator=(const NcConfigLoader&) = delete;

    // readFpConfig, then readInferConfig.
    void read();
    // Throws RhuInvalidParameterException "NcConfigLoader::readFpConfig: Error
    // reading frame processor config: ..." on any failure.
    void readFpConfig();
    // Throws RhuFileReadFailureException "NcConfigLoader::readInferConfig:
    // Error reading inference config: ..." on any failure.
    void readInferConfig();

    const NCConfiguration& getNcConfig() const { return ncConfig_; }
    NetworkConfigPtr getNcInferConfig() const { return ncInferConfig_; }
    // Empty unless the document enables the model.
    NetworkConfigPtr getVadInferConfig() const { return vadInferConfig_; }
    NetworkConfigPtr getCsdInferConfig() const { return csdInferConfig_; }

private:
    void initialize();
    void parseDocument(const nlohmann::json& doc);
    void fillNetworkConfig(NOLVO::INFER::ExecutableNetworkConfiguration& target,
                           const std::string& inferConfigName, const std::string& modelFileName);

    std::shared_ptr<NOLVO::ZopReader::IBlobLoader> blobLoader_;
    std::shared_ptr<NOLVO::ZopReader::ZopConfigReader> configReader_;
    NCConfiguration ncConfig_;
    NetworkConfigPtr ncInferConfig_;
    NetworkConfigPtr vadInferConfig_;
    NetworkConfigPtr csdInferConfig_;
};

}  // namespace NOLVO::Audio::NoiseCancellation
