// Version of the binding contract the generated host code checks at import.
#include "nolvo/filter/plugins_nolvo_ffi.h"

extern "C" uint32_t plugins_nolvo_ffi_contract_version(void) { return 30; }
