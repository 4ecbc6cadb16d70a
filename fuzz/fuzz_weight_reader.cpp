// Feeds arbitrary bytes to the native weight file reader. Refusals must be
// standard exceptions (the runtime's exceptions derive from std::exception);
// a crash, a sanitizer report, a leak, an assertion, a hang or a huge
// allocation is a finding.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "nolvo/weights/weight.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> blob(data, data + size);
    try {
        const auto weight = NOLVO::INFER::createWeightFromModelBlob(blob);
        if (weight) {
            weight->getWeightVersion();
        }
    } catch (const std::exception&) {
    }
    return 0;
}
