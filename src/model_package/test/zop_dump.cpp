// Reads a package with ZopBlobLoader and prints what it got as JSON, so that
// the package tool's tests can check the library accepts what the tool writes
// and refuses what the tool refuses, with the same messages.
//   zop_dump PACKAGE [--no-files] [FILEUID...]
// Prints {"ok": true, "identifier", "config", "processorType",
//         "files": {fileUid: [bytes...]}} for the fileUids named
// or {"ok": false, "exception": kind, "message": text}. Exit status 0 either way.
#include <filesystem>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "nolvo/common/rhu_exception.h"
#include "nolvo/model_package/zop_blob_loader.h"
#include "nolvo/model_package/zop_config_reader.h"

using nlohmann::json;

namespace {

json dump(const std::string& path, bool readFiles, const json& uids) {
    const NOLVO::ZopReader::ZopBlobLoader loader(std::filesystem::path(path).wstring(), readFiles);
    json out = {{"ok", true}, {"identifier", loader.getConfigHash()}, {"config", loader.getMainConfig()}};
    json files = json::object();
    // The loader does not list its files: fetch those the files map names.
    if (readFiles) {
        for (const json& uid : uids) {
            files[uid.get<std::string>()] = json(*loader.getFileContent(uid.get<std::string>()));
        }
    }
    out["files"] = files;
    const NOLVO::ZopReader::ZopConfigReader reader(loader.getMainConfig());
    try {
        out["processorType"] = static_cast<int>(reader.getProcessorType());
    } catch (const std::exception& e) {
        out["processorType"] = e.what();
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: zop_dump PACKAGE [--no-files] [FILEUID...]\n";
        return 2;
    }
    bool readFiles = true;
    json uids = json::array();
    for (int i = 2; i < argc; ++i) {
        if (std::string(argv[i]) == "--no-files") {
            readFiles = false;
        } else {
            uids.push_back(argv[i]);
        }
    }
    json out;
    try {
        out = dump(argv[1], readFiles, uids);
    } catch (const NOLVO::COMMON::RhuFileReadFailureException& e) {
        out = {{"ok", false}, {"exception", "RhuFileReadFailureException"}, {"message", e.what()}};
    } catch (const std::exception& e) {
        out = {{"ok", false}, {"exception", "std::exception"}, {"message", e.what()}};
    }
    std::cout << out.dump(-1, ' ', false, json::error_handler_t::replace) << "\n";
    return 0;
}
