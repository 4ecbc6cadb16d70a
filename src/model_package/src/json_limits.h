// Strict, bounded parsing of the JSON ranges inside a package.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace NOLVO::ZopReader::detail {

// Package documents nest a handful of levels; the bound keeps hostile input
// from building values whose recursive copy or comparison exhausts the stack.
constexpr int kMaxJsonDepth = 256;

// Parses [first, last) as exactly one JSON value (whitespace around it at most,
// no comments) nested at most kMaxJsonDepth levels deep, throwing the
// library's error text, or a depth error.
inline nlohmann::json parseStrictJson(const uint8_t* first, const uint8_t* last) {
    const nlohmann::json::parser_callback_t limitDepth = [](int depth, nlohmann::json::parse_event_t event,
                                                            nlohmann::json&) {
        if (depth >= kMaxJsonDepth && (event == nlohmann::json::parse_event_t::object_start ||
                                      event == nlohmann::json::parse_event_t::array_start)) {
            throw std::length_error("JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
        }
        return true;
    };
    return nlohmann::json::parse(first, last, limitDepth, /*allow_exceptions=*/true, /*ignore_comments=*/false);
}

}  // namespace NOLVO::ZopReader::detail
