// The native network kinds and the weight-file version strings naming them.
//
// The "Version" string inside a native weight file, not the package
// configuration, decides which gated-recurrent kind is built. Matching is
// exact (length and bytes, case-sensitive).
//
// Threading: the constants are built at load and only read afterwards.
#pragma once

#include <cstdint>
#include <string>

namespace NOLVO::INFER::GRU {

enum class NetworkType : int32_t {
    Unsupported = 0,
    GruLayerNorm = 1,      // "0.0.6", "VAD_0.0.2"
    GruLayerNormFp16 = 2,  // "0.0.6_fp16": no network kind
    GruMini = 3,           // "PNC_0.0.1"
    GruMiniLora = 4,       // "PNC_2.0.0"
    GruMiniFp16 = 5,       // "PNC_0.0.1_fp16": no network kind
    GruModify = 6,         // "0.0.5"
    GruModifyVad = 7,      // "VAD_0.0.1"
    GruSepDense = 8,       // "0.0.7"
};

extern const std::string kVersionGruLayerNorm;      // "0.0.6"
extern const std::string kVersionGruLayerNormVad;   // "VAD_0.0.2"
extern const std::string kVersionGruLayerNormFp16;  // "0.0.6_fp16"
extern const std::string kVersionGruMini;           // "PNC_0.0.1"
extern const std::string kVersionGruMiniLora;       // "PNC_2.0.0"
extern const std::string kVersionGruMiniFp16;       // "PNC_0.0.1_fp16"
extern const std::string kVersionGruModify;         // "0.0.5"
extern const std::string kVersionGruModifyVad;      // "VAD_0.0.1"
extern const std::string kVersionGruSepDense;       // "0.0.7"

// Versions of model families that have no native network kind; a weight file
// carrying one is refused as an unsupported version like any other string.
extern const std::string kVersionMel2Ppg;  // "MEL2PPG_1.0.0"
extern const std::string kVersionPpg2Mel;  // "PPG2MEL_1.0.0"
extern const std::string kVersionPpg2Ppg;  // "PPG2PPG_1.0.0"
extern const std::string kVersionPpg2Wav;  // "PPG2WAV_1.0.0"
extern const std::string kVersionVocoder;  // "Vocoder_1.0.0"

// The kind whose version string equals version exactly; Unsupported when none
// does.
NetworkType getGruNetworkType(const std::string& version);

// The kind's name ("GruMini", ...), for messages.
const char* networkTypeName(NetworkType type);

}  // namespace NOLVO::INFER::GRU
