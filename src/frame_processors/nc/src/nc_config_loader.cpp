/*
 * Loads a noise-cancellation model package into a processing configuration and the network
 * configurations that go with it. Construction opens the package from a path or from memory and
 * prepares a reader over its main config. After that, read() parses the JSON settings document
 * first and then gathers engine settings and model bytes for each network. The two stages share
 * ncConfig_: the voice-activity and CSD flags parsed in the first decide which networks the second
 * loads. Values are checked here for type and numeric range only, not for whether they agree with
 * each other.
 */
#include "nolvo/nc/nc_config_loader.h"

#include <exception>
#include <string>

#include "nc_json_fields.h"
#include "nolvo/common/rhu_exception.h"
#include "nolvo/infer/executable_network_configuration.h"
#include "nolvo/model_package/zop_blob_loader.h"
#include "nolvo/model_package/zop_config_reader.h"

namespace NOLVO::Audio::NoiseCancellation {

namespace {

using json = nlohmann::json;
using namespace JsonFields;

// Names under which the package lists what the loader needs.
const std::string processorConfigFileName = "fpConfig";
// Names work in pairs: an inferConfig name selects an inference entry, and the matching
// nativeModel name selects the model file listed under it.
const std::string inferenceConfigNameNc = "inferConfigNc";
const std::string inferenceConfigNameVad = "inferConfigVad";
const std::string inferenceConfigNameCsd = "inferConfigCsd";
const std::string ncInferenceConfigFileName = "nativeModelNc";
const std::string vadInferenceConfigFileName = "nativeModelVad";
const std::string csdInferenceConfigFileName = "nativeModelCsd";

// A missing key arrives from member() as null, so it fails the same test as a wrong type and the
// message says "but is null".
std::string readString(const json& object, const char* key) {
    const json& value = member(object, key);
    if (!value.is_string()) {
        throw std::invalid_argument(std::string("[json.exception.type_error.302] type must be string, but is ") +
                                    value.type_name() + " (key '" + key + "')");
    }
    return value.get<std::string>();
}

// Takes the object that encloses the section, so the same code serves the top-level document and a
// side model's own section.
void readEnergyThresholdCut(const json& doc, EnergyThresholdCutConfig& target) {
    const json& cut = section(doc, "energyThresholdCut");
    target.enable = readBool(cut, "enable");
    target.cutRefEn = readFloat(cut, "cutRefEn");
}

void readRescaleRange(const json& doc, RescaleRange& target) {
    const json& range = section(doc, "rescaleRange");
    target.rescale = readBool(range, "rescale");
    // The limits are unsigned bin indexes, hence readBandLimit: a negative number or a boolean
    // throws here instead of turning into an index.
    target.filterRangeStart = readBandLimit(range, "filterRangeStart");
    target.filterRangeEnd = readBandLimit(range, "filterRangeEnd");
    target.coefficientNumber = readInt(range, "coefficientNumber");
    target.en = readFloat(range, "en");
    target.ampl = readFloat(range, "ampl");
}

void readNormalization(const json& doc, NormalizationParams& target) {
    const json& norm = section(doc, "normalizationParams");
    target.weight_MU = readFloatVector(norm, "weight_MU");
    target.weight_SD = readFloatVector(norm, "weight_SD");
}

// Reads the settings that the voice-activity and CSD models have in common. The argument is the
// side model's section, so its nested sections and keys are looked up there and never fall back to
// the top-level values of the same name.
void readSideModel(const json& doc, SideModelConfiguration& target) {
    readEnergyThresholdCut(doc, target.energyThresholdCut);
    readRescaleRange(doc, target.rescaleRange);
    readNormalization(doc, target.normalizationParams);
    target.workingSampleRate = readInt(doc, "workingSampleRate");
    target.workingFrameDuration = readInt(doc, "workingFrameDuration");
    target.step = readInt(doc, "step");
    target.compressRate = readInt(doc, "compressRate");
    target.lpsEps = readFloat(doc, "lpsEps");
    target.frameCount = readInt(doc, "frameCount");
}

}  // namespace

// Exceptions raised while opening the package leave the constructor with their own type; only the
// two read stages wrap errors.
NcConfigLoader::NcConfigLoader(const std::wstring& path)
    : blobLoader_(std::make_shared<NOLVO::ZopReader::ZopBlobLoader>(path, true)) {
    initialize();
}

NcConfigLoader::NcConfigLoader(const uint8_t* blob, size_t blobSize)
    : blobLoader_(std::make_shared<NOLVO::ZopReader::ZopBlobLoader>(blob, blobSize, true)) {
    initialize();
}

NcConfigLoader::~NcConfigLoader() = default;

// The main network's configuration is created here because readInferConfig() dereferences it
// without a check. The side networks get theirs only once their flags are known.
void NcConfigLoader::initialize() {
    configReader_ = std::make_shared<NOLVO::ZopReader::ZopConfigReader>(blobLoader_->getMainConfig());
    ncInferConfig_ = std::make_shared<NOLVO::INFER::ExecutableNetworkConfiguration>();
}

// The order matters: readInferConfig() tests vadEnabled and csdEnabled, which readFpConfig() sets.
void NcConfigLoader::read() {
    readFpConfig();
    readInferConfig();
}

// Follows the package's indirection: the fixed name gives a file entry, the entry gives a fileUid,
// and the uid gives the bytes to parse.
void NcConfigLoader::readFpConfig() {
    try {
        const json entry = configReader_->getFpFileConfigByName(processorConfigFileName);
        const std::string uid = readString(entry, "fileUid");
        const auto bytes = blobLoader_->getFileContent(uid);
        // Strict: one value, no comments, nothing but white space after it.
        const json doc = json::parse(bytes->begin(), bytes->end(), nullptr, true, false);
        // Fields are stored in ncConfig_ as they are read, so after an exception it can hold a mix
        // of new and earlier values.
        parseDocument(doc);
    } catch (const std::exception& e) {
        // Lookup, parsing and conversion errors all surface as this one type, with the original
        // text kept after the prefix.
        throw NOLVO::COMMON::RhuInvalidParameterException(
            std::string("NcConfigLoader::readFpConfig: Error reading frame processor config: ") + e.what());
    }
}

// Sections fetched with section() must be present, and so must the keys read inside them, since
// null converts to nothing. Only the two enable flags, the sections they guard and rmPower may be
// left out.
void NcConfigLoader::parseDocument(const json& doc) {
    const json& volumeUp = section(doc, "volumeUp");
    ncConfig_.volumeUp.apply = readBool(volumeUp, "apply");
    ncConfig_.volumeUp.perc = readFloat(volumeUp, "perc");

    const json& skipFrame = section(doc, "skipFrame");
    ncConfig_.skipFrame.skip = readBool(skipFrame, "skip");
    ncConfig_.skipFrame.threshold = readFloat(skipFrame, "threshold");

    const json& fix = section(doc, "backgroundSpeakerFix");
    ncConfig_.backgroundSpeakerFix.cutStartDB = readFloat(fix, "cutStartDB");
    ncConfig_.backgroundSpeakerFix.cutEndDB = readFloat(fix, "cutEndDB");
    // Read as a float, so a fraction survives, whereas runMinLen below is truncated: 2.7 becomes
    // 2.
    ncConfig_.backgroundSpeakerFix.runFrameCount = readFloat(fix, "runFrameCount");
    ncConfig_.backgroundSpeakerFix.runMinLen = readInt(fix, "runMinLen");
    ncConfig_.backgroundSpeakerFix.utteranceLen = readFloat(fix, "utteranceLen");
    ncConfig_.backgroundSpeakerFix.varWindMode = readBool(fix, "varWindMode");

    const json& clipFix = section(doc, "clipFix");
    ncConfig_.clipFix.apply = readBool(clipFix, "apply");
    ncConfig_.clipFix.point = readFloat(clipFix, "point");

    const json& pnc = section(doc, "pnc");
    ncConfig_.pnc.freezeLowEnThr = readFloat(pnc, "freezeLowEnThr");
    ncConfig_.pnc.freezeHighEnThr = readFloat(pnc, "freezeHighEnThr");
    ncConfig_.pnc.halfLifeInSec = readFloat(pnc, "halfLifeInSec");

    // An absent flag counts as false, and csdConfig is then not looked up at all, so a package
    // without this model may omit the section.
    ncConfig_.csdEnabled = readOptionalBool(doc, "csdEnabled");
    if (ncConfig_.csdEnabled) {
        const json& csd = section(doc, "csdConfig");
        readSideModel(csd, ncConfig_.csdConfig);
        // When the key is absent, rmPower keeps the value it already had. A key present with null
        // still throws.
        if (csd.contains("rmPower")) {
            ncConfig_.csdConfig.rmPower = readFloat(csd, "rmPower");
        }
    }

    ncConfig_.vadEnabled = readOptionalBool(doc, "vadEnabled");
    if (ncConfig_.vadEnabled) {
        readSideModel(section(doc, "vadConfig"), ncConfig_.vadConfig);
    }

    // From here on the values belong to the main model and come from the top level of the
    // document.
    readEnergyThresholdCut(doc, ncConfig_.energyThresholdCut);
    readRescaleRange(doc, ncConfig_.rescaleRange);
    readNormalization(doc, ncConfig_.normalizationParams);
    ncConfig_.workingSampleRate = readInt(doc, "workingSampleRate");
    ncConfig_.workingFrameDuration = readInt(doc, "workingFrameDuration");
    ncConfig_.step = readInt(doc, "step");
    ncConfig_.compressRate = readInt(doc, "compressRate");
    ncConfig_.lpsEps = readFloat(doc, "lpsEps");
    ncConfig_.frameCount = readInt(doc, "frameCount");
    ncConfig_.smoothRmModify = readBool(doc, "smoothRmModify");
    ncConfig_.highFreqSmooth = readBool(doc, "highFreqSmooth");
    ncConfig_.smoothCoef = readFloat(doc, "smoothCoef");
    ncConfig_.enableRmThreshold = readBool(doc, "enableRmThreshold");
    ncConfig_.rmThreshold = readFloat(doc, "rmThreshold");
}

// Needs the flags from readFpConfig(). The pointer of a disabled side network is left untouched,
// so check the flag before using it.
void NcConfigLoader::readInferConfig() {
    try {
        fillNetworkConfig(*ncInferConfig_, inferenceConfigNameNc, ncInferenceConfigFileName);
        if (ncConfig_.vadEnabled) {
            vadInferConfig_ = std::make_shared<NOLVO::INFER::ExecutableNetworkConfiguration>();
            fillNetworkConfig(*vadInferConfig_, inferenceConfigNameVad, vadInferenceConfigFileName);
        }
        if (ncConfig_.csdEnabled) {
            csdInferConfig_ = std::make_shared<NOLVO::INFER::ExecutableNetworkConfiguration>();
            fillNetworkConfig(*csdInferConfig_, inferenceConfigNameCsd, csdInferenceConfigFileName);
        }
    } catch (const std::exception& e) {
        throw NOLVO::COMMON::RhuFileReadFailureException(
            std::string("NcConfigLoader::readInferConfig: Error reading inference config: ") + e.what());
    }
}

// Combines two lookups: the inference entry supplies engine, device and thread count, while the
// file entry under it supplies the uid of the model bytes.
void NcConfigLoader::fillNetworkConfig(NOLVO::INFER::ExecutableNetworkConfiguration& target,
                                       const std::string& inferConfigName, const std::string& modelFileName) {
    const json cfg = configReader_->getInferenceConfigByName(inferConfigName);
    const json file = configReader_->getInferenceFileConfigByName(inferConfigName, modelFileName);
    const std::string uid = readString(file, "fileUid");
    target.engType = NOLVO::INFER::stringToEngineType(readString(cfg, "engType"));
    target.deviceToRun = NOLVO::INFER::stringToInferDevice(readString(cfg, "deviceToRun"));
    target.fileUid = uid;
    target.modelBlob = blobLoader_->getFileContent(uid);
    // A missing threadCount means one thread. A given number passes through readInt, so 4 stays 4
    // and 2.9 becomes 2.
    target.threadCount = cfg.contains("threadCount") ? readInt(cfg, "threadCount") : 1;
}

}  // namespace NOLVO::Audio::NoiseCancellation
