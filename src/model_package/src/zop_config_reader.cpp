#include "nolvo/model_package/zop_config_reader.h"

#include <stdexcept>
#include <utility>

#include "nolvo/common/rhu_exception.h"

namespace NOLVO::ZopReader {

using COMMON::RhuInvalidParameterException;
using nlohmann::json;

namespace {

// Runs step and rethrows any standard exception it raises as
// RhuInvalidParameterException(prefix + text). Exceptions of the runtime's
// family are standard exceptions too and are wrapped the same way.
template <typename Step>
json wrapFailures(const char* prefix, Step step) {
    try {
        return step();
    } catch (const std::exception& e) {
        throw RhuInvalidParameterException(std::string(prefix) + e.what());
    }
}

// The first element of list whose "name" equals name, or null. An element
// visited before the match that is not an object or has no "name" throws the
// library's error (at() is the checked lookup).
const json* findByName(const json& list, const json& name) {
    for (const json& element : list) {
        if (element.at("name") == name) {
            return &element;
        }
    }
    return nullptr;
}

}  // namespace

ZopConfigReader::ZopConfigReader(const nlohmann::json& config) : config_(config) {}

ProcessorType ZopConfigReader::getProcessorType() const {
    const json type = wrapFailures("ZopConfigReader::getProcessorType: Failed:", [this] {
        return json(config_.at("frameProcessorConfig").at("processorType").get<std::string>());
    });
    static const std::pair<const char*, ProcessorType> kTypes[] = {
        {"nc", ProcessorType::NC},   {"rtd", ProcessorType::RTD}, {"ndb", ProcessorType::NDB},
        {"vad", ProcessorType::VAD}, {"asr", ProcessorType::ASR}, {"al", ProcessorType::AL},
    };
    const std::string& text = type.get_ref<const std::string&>();
    for (const auto& [name, value] : kTypes) {
        if (text == name) return value;
    }
    throw RhuInvalidParameterException("ZopConfigReader::getProcessorType: Unknown processor type: " + text);
}

nlohmann::json ZopConfigReader::getFrameProcessorConfig() const {
    return wrapFailures("ZopConfigReader::getFrameProcessorConfig: Failed:",
                        [this] { return config_.at("frameProcessorConfig"); });
}

nlohmann::json ZopConfigReader::getInferenceConfig() const {
    return wrapFailures("ZopConfigReader::getInferenceConfig: Failed:", [this] { return config_.at("inferConfigs"); });
}

nlohmann::json ZopConfigReader::getInferenceConfigByName(const std::string& name) const {
    return wrapFailures("ZopConfigReader::getInferenceConfigByName: Failed to get config by name: ", [&] {
        if (const json* found = findByName(config_.at("inferConfigs"), json(name))) {
            return *found;
        }
        throw RhuInvalidParameterException("ZopConfigReader::getInferenceConfigByName: No config with name: " + name);
    });
}

nlohmann::json ZopConfigReader::getFpFileConfigByName(const std::string& name) const {
    return wrapFailures("ZopConfigReader::getFpFileConfigByName: Failed to get config by name: ", [&] {
        if (const json* found = findByName(config_.at("frameProcessorConfig").at("files"), json(name))) {
            return *found;
        }
        throw RhuInvalidParameterException("ZopConfigReader::getFpFileConfigByName: No config with name: " + name);
    });
}

nlohmann::json ZopConfigReader::getInferenceFileConfigByName(const std::string& configName,
                                                             const std::string& fileName) const {
    return wrapFailures("ZopConfigReader::getInferenceFileConfigByName: Failed to get config by name: ", [&] {
        const json wantedConfig(configName);
        const json wantedFile(fileName);
        // A configuration of the wanted name without the file does not end the
        // search: later configurations of the same name are searched too.
        for (const json& inferConfig : config_.at("inferConfigs")) {
            if (inferConfig.at("name") != wantedConfig) continue;
            if (const json* found = findByName(inferConfig.at("files"), wantedFile)) {
                return *found;
            }
        }
        throw RhuInvalidParameterException("ZopConfigReader::getInferenceFileConfigByName: No config with name: " +
                                           fileName);
    });
}

}  // namespace NOLVO::ZopReader
