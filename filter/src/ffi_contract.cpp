#include <cstdint>

// Version of the binding contract the generated host code checks at import.
extern "C" __attribute__((visibility("default"))) uint32_t plugins_nolvo_ffi_contract_version() {
    return 30;
}
