/*
 * Maps a model's version string to the network type that runs it, and a type to a printable name.
 * Matching is exact, so a string with a different suffix or letter case is unsupported.
 */
#include "nolvo/infer/gru/gru_network_type.h"

namespace NOLVO::INFER::GRU {

const std::string kVersionGruLayerNorm = "0.0.6";
const std::string kVersionGruLayerNormVad = "VAD_0.0.2";
const std::string kVersionGruLayerNormFp16 = "0.0.6_fp16";
const std::string kVersionGruMini = "PNC_0.0.1";
const std::string kVersionGruMiniLora = "PNC_2.0.0";
const std::string kVersionGruMiniFp16 = "PNC_0.0.1_fp16";
const std::string kVersionGruModify = "0.0.5";
const std::string kVersionGruModifyVad = "VAD_0.0.1";
const std::string kVersionGruSepDense = "0.0.7";

// These versions have no branch in getGruNetworkType, which therefore answers Unsupported for
// them.
const std::string kVersionMel2Ppg = "MEL2PPG_1.0.0";
const std::string kVersionPpg2Mel = "PPG2MEL_1.0.0";
const std::string kVersionPpg2Ppg = "PPG2PPG_1.0.0";
const std::string kVersionPpg2Wav = "PPG2WAV_1.0.0";
const std::string kVersionVocoder = "Vocoder_1.0.0";

// A new version needs both a constant and a branch here; a new type also needs a case in
// networkTypeName.
NetworkType getGruNetworkType(const std::string& version) {
    if (version == kVersionGruLayerNorm || version == kVersionGruLayerNormVad) return NetworkType::GruLayerNorm;
    if (version == kVersionGruLayerNormFp16) return NetworkType::GruLayerNormFp16;
    if (version == kVersionGruMini) return NetworkType::GruMini;
    if (version == kVersionGruMiniLora) return NetworkType::GruMiniLora;
    if (version == kVersionGruMiniFp16) return NetworkType::GruMiniFp16;
    if (version == kVersionGruModify) return NetworkType::GruModify;
    if (version == kVersionGruModifyVad) return NetworkType::GruModifyVad;
    if (version == kVersionGruSepDense) return NetworkType::GruSepDense;
    return NetworkType::Unsupported;
}

const char* networkTypeName(NetworkType type) {
    // Without a default case, a compiler can warn when an enumerator is missing.
    switch (type) {
        case NetworkType::Unsupported: return "Unsupported";
        case NetworkType::GruLayerNorm: return "GruLayerNorm";
        case NetworkType::GruLayerNormFp16: return "GruLayerNormFp16";
        case NetworkType::GruMini: return "GruMini";
        case NetworkType::GruMiniLora: return "GruMiniLora";
        case NetworkType::GruMiniFp16: return "GruMiniFp16";
        case NetworkType::GruModify: return "GruModify";
        case NetworkType::GruModifyVad: return "GruModifyVad";
        case NetworkType::GruSepDense: return "GruSepDense";
    }
    // Reached for a value outside the listed enumerators, such as one cast from an integer.
    return "Unknown";
}

}  // namespace NOLVO::INFER::GRU
