// The model packages compiled into the library's read-only data, one per
// mode. The filter layer never looks inside them: it hands the bytes whole to
// the runtime. The views stay valid for the life of the process and may be
// read from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "nolvo/filter/nolvo_quor_filter_settings.h"

namespace plugins_nolvo {

struct ModelPackage {
    const uint8_t* data;
    size_t size;
};

// General voice isolation.
ModelPackage NOLVO_QUOR_PRO_V1();
// Telephone-band voice isolation.
ModelPackage NOLVO_QUOR_TEL_V2();

ModelPackage model_package_for(QuorMode mode);

}  // namespace plugins_nolvo
