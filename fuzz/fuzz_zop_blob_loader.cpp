// Feeds arbitrary bytes to the package reader as a package, then walks what it
// accepted the way the configuration loaders do. Every refusal must be a
// standard exception; anything else (a crash, a sanitizer report, a leak, an
// assertion, a hang or a huge allocation) is a finding.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include <nlohmann/json.hpp>

#include "nolvo/model_package/zop_blob_loader.h"
#include "nolvo/model_package/zop_config_reader.h"

namespace {

using NOLVO::ZopReader::ZopBlobLoader;
using NOLVO::ZopReader::ZopConfigReader;

void walkConfiguration(const ZopBlobLoader& loader) {
    const ZopConfigReader reader(loader.getMainConfig());
    const auto attempt = [](auto lookup) {
        try {
            lookup();
        } catch (const std::exception&) {
        }
    };
    attempt([&] { reader.getProcessorType(); });
    attempt([&] { reader.getFrameProcessorConfig(); });
    attempt([&] { reader.getInferenceConfig(); });
    attempt([&] { reader.getFpFileConfigByName("fpConfig"); });
    attempt([&] { reader.getInferenceConfigByName("inferConfigNc"); });
    attempt([&] {
        const nlohmann::json entry = reader.getInferenceFileConfigByName("inferConfigNc", "nativeModelNc");
        loader.getFileContent(entry.at("fileUid").get<std::string>());
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const bool readFiles : {false, true}) {
        try {
            const ZopBlobLoader loader(data, size, readFiles);
            walkConfiguration(loader);
        } catch (const std::exception&) {
        }
    }
    return 0;
}
