// Lookups in a model package's configuration document: the frame-processor
// section, its processor type, the inference configurations and single file
// entries by name.
//
// Document shape:
//   {"frameProcessorConfig": {"name", "processorType", "files": [entry...]},
//    "inferConfigs": [{"name", "engType", "deviceToRun", "files": [entry...]}...]}
//   entry = {"name", "fileName", "fileUid"}
//
// Every lookup uses checked JSON access and returns a deep copy. Failures are
// RhuInvalidParameterException whose message is the operation's prefix followed
// by the caught text (JSON library errors and "No config with name" alike).
//
// Ownership: the reader owns a private copy of the document. Threading: never
// modified after construction; any thread may call any lookup concurrently.
// Real-time: copies JSON; session build only.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace NOLVO::ZopReader {

enum class ProcessorType : int32_t {
    NC = 0,   // "nc"
    RTD = 1,  // "rtd"
    NDB = 2,  // "ndb"
    VAD = 3,  // "vad"
    ASR = 4,  // "asr"
    AL = 5,   // "al"
};

class ZopConfigReader {
public:
    explicit ZopConfigReader(const nlohmann::json& config);
    virtual ~ZopConfigReader() = default;

    // "frameProcessorConfig"."processorType" mapped exactly (case-sensitive).
    // An unknown string throws "ZopConfigReader::getProcessorType: Unknown
    // processor type: <string>" without the operation's prefix.
    ProcessorType getProcessorType() const;

    // Copy of "frameProcessorConfig".
    nlohmann::json getFrameProcessorConfig() const;

    // Copy of the whole "inferConfigs" value.
    nlohmann::json getInferenceConfig() const;

    // First element of "inferConfigs" whose "name" equals name.
    nlohmann::json getInferenceConfigByName(const std::string& name) const;

    // First element of "frameProcessorConfig"."files" whose "name" equals name.
    nlohmann::json getFpFileConfigByName(const std::string& name) const;

    // First file entry named fileName inside the first element of
    // "inferConfigs" named configName that has one (several configurations
    // of one name are searched in order).
    nlohmann::json getInferenceFileConfigByName(const std::string& configName,
                                                const std::string& fileName) const;

private:
    nlohmann::json config_;
};

}  // namespace NOLVO::ZopReader
