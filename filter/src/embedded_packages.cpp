/*
 * Pairs each embedded model array with its size as a ModelPackage and picks the package that
 * belongs to a mode.
 */
#include "nolvo/filter/embedded_packages.h"

extern "C" {
extern const uint8_t nolvo_quor_pro_v1_data[];
extern const uint64_t nolvo_quor_pro_v1_size;
extern const uint8_t nolvo_quor_tel_v2_data[];
extern const uint64_t nolvo_quor_tel_v2_size;
}

namespace plugins_nolvo {

ModelPackage NOLVO_QUOR_PRO_V1() { return {nolvo_quor_pro_v1_data, static_cast<size_t>(nolvo_quor_pro_v1_size)}; }

ModelPackage NOLVO_QUOR_TEL_V2() { return {nolvo_quor_tel_v2_data, static_cast<size_t>(nolvo_quor_tel_v2_size)}; }

ModelPackage model_package_for(QuorMode mode) {
    // Any value other than VoiceIsolationTelephony falls through to the pro package.
    return mode == QuorMode::VoiceIsolationTelephony ? NOLVO_QUOR_TEL_V2() : NOLVO_QUOR_PRO_V1();
}

}  // namespace plugins_nolvo
