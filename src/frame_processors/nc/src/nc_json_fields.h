// Typed reads of the frame-processor configuration document's values, with
// the conversion rules of the document format:
// - float fields take any number, and a boolean as 0 or 1;
// - signed integer fields take any number (a fraction truncated toward zero)
//   and a boolean as 0 or 1;
// - band limits (unsigned 64-bit) take numbers only;
// - bool fields take only booleans;
// - float vectors take an array whose elements convert like float fields.
// A key missing inside a section reads as null, which no conversion accepts.
// Errors are the JSON library's type errors (standard exceptions); the loader
// wraps them with its own prefix.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace NOLVO::Audio::NoiseCancellation::JsonFields {

using json = nlohmann::json;

// The value under key, or null when the object has no such key.
inline const json& member(const json& object, const char* key) {
    static const json kNull;
    if (!object.is_object()) {
        throw std::invalid_argument(std::string("expected an object around '") + key + "', but is " +
                                    object.type_name());
    }
    const auto it = object.find(key);
    return it == object.end() ? kNull : *it;
}

// A required section: must exist and be an object.
inline const json& section(const json& object, const char* key) {
    const json& value = object.at(key);
    if (!value.is_object()) {
        throw std::invalid_argument(std::string("section '") + key + "' must be an object, but is " +
                                    value.type_name());
    }
    return value;
}

[[noreturn]] inline void typeError(const char* expected, const json& value, const char* key) {
    throw std::invalid_argument(std::string("[json.exception.type_error.302] type must be ") + expected +
                                ", but is " + value.type_name() + " (key '" + key + "')");
}

[[noreturn]] inline void rangeError(const char* key) {
    throw std::out_of_range(std::string("value of '") + key + "' is out of range");
}

// A number or boolean as double; the library's own conversion would be
// undefined for values the target type cannot hold, so ranges are checked here.
inline double numberOrBool(const json& value, const char* key) {
    if (value.is_boolean()) {
        return value.get<bool>() ? 1.0 : 0.0;
    }
    if (!value.is_number()) {
        typeError("number", value, key);
    }
    return value.get<double>();
}

inline float readFloat(const json& object, const char* key) {
    const double value = numberOrBool(member(object, key), key);
    if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) {
        rangeError(key);
    }
    return static_cast<float>(value);
}

inline int32_t readInt(const json& object, const char* key) {
    const json& value = member(object, key);
    if (value.is_number_integer()) {
        const bool isUnsigned = value.is_number_unsigned();
        if (isUnsigned ? value.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())
                       : (value.get<int64_t>() > std::numeric_limits<int32_t>::max() ||
                          value.get<int64_t>() < std::numeric_limits<int32_t>::min())) {
            rangeError(key);
        }
        return static_cast<int32_t>(value.get<int64_t>());
    }
    const double truncated = std::trunc(numberOrBool(value, key));
    if (!(truncated >= std::numeric_limits<int32_t>::min() && truncated <= std::numeric_limits<int32_t>::max())) {
        rangeError(key);
    }
    return static_cast<int32_t>(truncated);
}

inline bool readBool(const json& object, const char* key) { return member(object, key).get<bool>(); }

inline uint64_t readBandLimit(const json& object, const char* key) {
    const json& value = member(object, key);
    if (!value.is_number()) {
        typeError("number", value, key);
    }
    if (value.is_number_unsigned()) {
        return value.get<uint64_t>();
    }
    if (value.is_number_integer()) {
        if (value.get<int64_t>() < 0) {
            rangeError(key);
        }
        return static_cast<uint64_t>(value.get<int64_t>());
    }
    const double truncated = std::trunc(value.get<double>());
    // 2^64 is exactly representable; anything from it upwards does not fit.
    if (!(truncated >= 0.0 && truncated < 18446744073709551616.0)) {
        rangeError(key);
    }
    return static_cast<uint64_t>(truncated);
}

inline std::vector<float> readFloatVector(const json& object, const char* key) {
    const json& value = member(object, key);
    if (!value.is_array()) {
        typeError("array", value, key);
    }
    std::vector<float> result;
    result.reserve(value.size());
    for (const json& element : value) {
        const double number = numberOrBool(element, key);
        if (std::isfinite(number) && std::fabs(number) > std::numeric_limits<float>::max()) {
            rangeError(key);
        }
        result.push_back(static_cast<float>(number));
    }
    return result;
}

// An optional boolean flag at the top level: false when absent.
inline bool readOptionalBool(const json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? false : it->get<bool>();
}

}  // namespace NOLVO::Audio::NoiseCancellation::JsonFields
