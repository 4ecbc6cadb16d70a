#include "nolvo/containers/any_map.h"

namespace NOLVO::Containers {

std::string AnyMap::missingValueMessage(const std::string& key) {
    // No blank between the key and "doesn't exists": callers match this text.
    return "ERROR DATA With Key: " + key + "doesn't exists";
}

}  // namespace NOLVO::Containers
