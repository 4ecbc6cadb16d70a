/*
 * Checks ZopConfigReader against one JSON configuration: successful lookups, the mapping of
 * processor types, duplicate names and the text of the errors. Tests take their input from
 * carriedConfig, edit that json value where a case needs it, and only then construct the reader.
 * Where a lookup must fail, messageOf runs it and hands back the exception's text for comparison.
 * The failure table at the end goes through one loop, which also repeats the failed call to see
 * that the outcome is stable. Message strings are compared literally, so rewording an error in the
 * reader means changing the expectations here.
 */
#include "nolvo/model_package/zop_config_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "nolvo/common/rhu_exception.h"

namespace NOLVO::ZopReader {
namespace {

using COMMON::RhuInvalidParameterException;
using nlohmann::json;
using ::testing::StartsWith;

// The general-voice package's configuration shape.
json carriedConfig() {
    // Parsed anew on each call, so a test can edit its value without affecting another test. The
    // order of inferConfigs matters: later edits address element 0 by index and expect
    // inferConfigNc there.
    return json::parse(R"({
      "frameProcessorConfig": {"name": "fpConfig", "processorType": "nc",
        "files": [{"name": "fpConfig", "fileName": "FrameProcessorCfg.json", "fileUid": "fp-uid"}]},
      "inferConfigs": [
        {"name": "inferConfigNc", "engType": "NATIVE", "deviceToRun": "CPU",
         "files": [{"name": "nativeModelNc", "fileName": "pnc.thw", "fileUid": "nc-uid"}]},
        {"name": "inferConfigCsd", "engType": "NATIVE", "deviceToRun": "CPU",
         "files": [{"name": "nativeModelCsd", "fileName": "csd.thw", "fileUid": "csd-uid"}]}]})");
}

// Runs the call and returns the text of the exception it throws. Only RhuInvalidParameterException
// is caught; a bare JSON library exception passes through and fails the test, so library errors
// must arrive wrapped.
std::string messageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const RhuInvalidParameterException& e) {
        return e.what();
    }
    // Non-fatal on purpose of the return type: gtest's fatal macros work only in functions
    // returning void. The caller's comparison therefore still runs, on the value returned below.
    ADD_FAILURE() << "no RhuInvalidParameterException";
    return {};
}

TEST(ZopConfigReader, AnswersTheLookupsOfACarriedPackage) {
    const ZopConfigReader reader(carriedConfig());
    EXPECT_EQ(reader.getProcessorType(), ProcessorType::NC);
    EXPECT_EQ(reader.getFrameProcessorConfig().at("name"), "fpConfig");
    EXPECT_EQ(reader.getInferenceConfig().size(), 2u);
    EXPECT_EQ(reader.getFpFileConfigByName("fpConfig").at("fileName"), "FrameProcessorCfg.json");
    EXPECT_EQ(reader.getInferenceConfigByName("inferConfigCsd").at("engType"), "NATIVE");
    // The two calls reach the first and the second element of inferConfigs, so the configuration
    // name has to select where the file is searched.
    EXPECT_EQ(reader.getInferenceFileConfigByName("inferConfigNc", "nativeModelNc").at("fileUid"), "nc-uid");
    EXPECT_EQ(reader.getInferenceFileConfigByName("inferConfigCsd", "nativeModelCsd").at("fileUid"), "csd-uid");
}

TEST(ZopConfigReader, MapsEveryProcessorTypeExactly) {
    const std::pair<const char*, ProcessorType> known[] = {{"nc", ProcessorType::NC},   {"rtd", ProcessorType::RTD},
                                                           {"ndb", ProcessorType::NDB}, {"vad", ProcessorType::VAD},
                                                           {"asr", ProcessorType::ASR}, {"al", ProcessorType::AL}};
    for (const auto& [text, type] : known) {
        json config = carriedConfig();
        config["frameProcessorConfig"]["processorType"] = text;
        EXPECT_EQ(ZopConfigReader(config).getProcessorType(), type) << text;
    }
    // Matching is exact, without case folding or trimming: "NC" and "nc " are both refused. The
    // message repeats the text unchanged, so for "nc " it ends in a space.
    for (const char* text : {"NC", "nc ", ""}) {
        json config = carriedConfig();
        config["frameProcessorConfig"]["processorType"] = text;
        // The reader is built inside the lambda, so an exception from its constructor would be
        // caught here as well; only the full getProcessorType text passes. An unknown type is
        // reported without the "Failed:" that this method puts before library errors.
        EXPECT_EQ(messageOf([&] { ZopConfigReader(config).getProcessorType(); }),
                  std::string("ZopConfigReader::getProcessorType: Unknown processor type: ") + text);
    }
}

TEST(ZopConfigReader, FirstMatchWinsAndCopiesAreIndependent) {
    json config = carriedConfig();
    // A second inferConfigNc that differs in engType: getting NATIVE back shows that the earlier
    // element was chosen, ONNX would mean the later one.
    config["inferConfigs"].push_back({{"name", "inferConfigNc"}, {"engType", "ONNX"}, {"files", json::array()}});
    // The duplicate carries another fileUid to tell the two apart. The number appended after it
    // has no "name" to read and would raise a type error if the search went on past the match.
    config["frameProcessorConfig"]["files"].push_back({{"name", "fpConfig"}, {"fileUid", "second"}});
    config["frameProcessorConfig"]["files"].push_back(5);  // after the match: never looked at
    const ZopConfigReader reader(config);
    EXPECT_EQ(reader.getInferenceConfigByName("inferConfigNc").at("engType"), "NATIVE");
    EXPECT_EQ(reader.getFpFileConfigByName("fpConfig").at("fileUid"), "fp-uid");

    json copy = reader.getFrameProcessorConfig();
    copy["name"] = "changed";
    EXPECT_EQ(reader.getFrameProcessorConfig().at("name"), "fpConfig");
}

TEST(ZopConfigReader, FileLookupSearchesEveryConfigurationOfTheName) {
    json config = carriedConfig();
    // The added element shares its name with element 0, whose files hold only nativeModelNc.
    // Finding "extra" needs the search to go on to the next configuration of that name, unlike
    // getInferenceConfigByName, which stops at the first. The extra brace level makes files an
    // array with one object.
    config["inferConfigs"].push_back(
        {{"name", "inferConfigNc"}, {"files", {{{"name", "extra"}, {"fileUid", "extra-uid"}}}}});
    const ZopConfigReader reader(config);
    EXPECT_EQ(reader.getInferenceFileConfigByName("inferConfigNc", "extra").at("fileUid"), "extra-uid");
}

// One row per failure, with the message it must start with (the JSON
// library's own text follows where the row's text ends in a library prefix).
TEST(ZopConfigReader, ReportsEveryFailureWithItsPrefix) {
    // Name lookups wrap the inner error in this prefix, so a name that is not found shows the
    // method twice: once from the prefix and once from the inner "No config with name" text.
    const std::string fp = "ZopConfigReader::getFpFileConfigByName: Failed to get config by name: ";
    const std::string inf = "ZopConfigReader::getInferenceConfigByName: Failed to get config by name: ";
    const std::string file = "ZopConfigReader::getInferenceFileConfigByName: Failed to get config by name: ";
    struct Case {
        const char* what;
        // Applied to a fresh configuration before the reader is constructed from it.
        std::function<void(json&)> edit;
        std::function<void(const ZopConfigReader&)> call;
        std::string expected;
        // True compares the whole message; false only its start, leaving the rest of the library's
        // wording open.
        bool exact;
    };
    auto noEdit = [](json&) {};
    // Rows separate "not found" from "malformed". A numeric name 7 simply differs from the string
    // "7", and a null files list iterates as empty, so both end in "No config with name". An
    // absent key or an element that is no object raises a library error instead, whose text
    // follows the prefix.
    const std::vector<Case> cases = {
        {"unknown fp file name", noEdit, [](const ZopConfigReader& r) { r.getFpFileConfigByName("FPCONFIG"); },
         fp + "ZopConfigReader::getFpFileConfigByName: No config with name: FPCONFIG", true},
        {"unknown inference name", noEdit, [](const ZopConfigReader& r) { r.getInferenceConfigByName("x"); },
         inf + "ZopConfigReader::getInferenceConfigByName: No config with name: x", true},
        {"unknown inference file names the file", noEdit,
         [](const ZopConfigReader& r) { r.getInferenceFileConfigByName("inferConfigNc", "nope"); },
         file + "ZopConfigReader::getInferenceFileConfigByName: No config with name: nope", true},
        {"unknown configuration still names the file", noEdit,
         [](const ZopConfigReader& r) { r.getInferenceFileConfigByName("none", "nativeModelNc"); },
         file + "ZopConfigReader::getInferenceFileConfigByName: No config with name: nativeModelNc", true},
        {"name given as a number never matches", [](json& c) { c["inferConfigs"][0]["name"] = 7; },
         [](const ZopConfigReader& r) { r.getInferenceConfigByName("7"); },
         inf + "ZopConfigReader::getInferenceConfigByName: No config with name: 7", true},
        {"empty inferConfigs", [](json& c) { c["inferConfigs"] = json::array(); },
         [](const ZopConfigReader& r) { r.getInferenceConfigByName("inferConfigNc"); },
         inf + "ZopConfigReader::getInferenceConfigByName: No config with name: inferConfigNc", true},
        {"missing frameProcessorConfig", [](json& c) { c.erase("frameProcessorConfig"); },
         [](const ZopConfigReader& r) { r.getFrameProcessorConfig(); },
         "ZopConfigReader::getFrameProcessorConfig: Failed:[json.exception.out_of_range.403] key "
         "'frameProcessorConfig' not found",
         true},
        {"configuration not an object", [](json& c) { c = json::array(); },
         [](const ZopConfigReader& r) { r.getFrameProcessorConfig(); },
         "ZopConfigReader::getFrameProcessorConfig: Failed:[json.exception.type_error.304]", false},
        {"missing inferConfigs", [](json& c) { c.erase("inferConfigs"); },
         [](const ZopConfigReader& r) { r.getInferenceConfig(); },
         "ZopConfigReader::getInferenceConfig: Failed:[json.exception.out_of_range.403]", false},
        {"missing inferConfigs in a name lookup", [](json& c) { c.erase("inferConfigs"); },
         [](const ZopConfigReader& r) { r.getInferenceFileConfigByName("a", "b"); },
         file + "[json.exception.out_of_range.403] key 'inferConfigs' not found", true},
        {"element without name before the match",
         [](json& c) { c["frameProcessorConfig"]["files"].insert(c["frameProcessorConfig"]["files"].begin(), json::object()); },
         [](const ZopConfigReader& r) { r.getFpFileConfigByName("fpConfig"); },
         fp + "[json.exception.out_of_range.403] key 'name' not found", true},
        {"element that is no object before the match",
         [](json& c) { c["inferConfigs"].insert(c["inferConfigs"].begin(), json("text")); },
         [](const ZopConfigReader& r) { r.getInferenceConfigByName("inferConfigNc"); },
         inf + "[json.exception.type_error.304]", false},
        {"matching configuration without files", [](json& c) { c["inferConfigs"][0].erase("files"); },
         [](const ZopConfigReader& r) { r.getInferenceFileConfigByName("inferConfigNc", "nativeModelNc"); },
         file + "[json.exception.out_of_range.403] key 'files' not found", true},
        {"processorType a number", [](json& c) { c["frameProcessorConfig"]["processorType"] = 1; },
         [](const ZopConfigReader& r) { r.getProcessorType(); },
         "ZopConfigReader::getProcessorType: Failed:[json.exception.type_error.302] type must be string, but is number",
         true},
        {"files list null has no elements", [](json& c) { c["frameProcessorConfig"]["files"] = nullptr; },
         [](const ZopConfigReader& r) { r.getFpFileConfigByName("fpConfig"); },
         fp + "ZopConfigReader::getFpFileConfigByName: No config with name: fpConfig", true},
    };
    for (const Case& c : cases) {
        // All rows share the assertions below, so this label is what identifies the failing row.
        SCOPED_TRACE(c.what);
        json config = carriedConfig();
        c.edit(config);
        // Built outside messageOf: construction must succeed even for a malformed configuration,
        // and the error may appear only in the lookup. A throwing constructor would end the test
        // here and skip the remaining rows.
        const ZopConfigReader reader(config);
        const std::string message = messageOf([&] { c.call(reader); });
        if (c.exact) {
            EXPECT_EQ(message, c.expected);
        } else {
            EXPECT_THAT(message, StartsWith(c.expected));
        }
        // Repeating the call on the same reader must give the same text, so a failed lookup may
        // not alter what later lookups see.
        EXPECT_EQ(messageOf([&] { c.call(reader); }), message) << "the reader's copy is unchanged";
    }
}

}  // namespace
}  // namespace NOLVO::ZopReader
