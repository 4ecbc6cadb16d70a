// UTF-8 to the 32-bit wide strings the runtime takes for paths. Written here
// rather than through std::wstring_convert, which is deprecated and throws on
// malformed input where a path should degrade to replacement characters.
#include <cwchar>

#include "nolvo/filter/nc_session.h"

namespace nolvo_audio_sdk_sys {
namespace {

static_assert(sizeof(wchar_t) == 4, "the runtime's wide strings hold one 32-bit character per scalar value");

constexpr char32_t kReplacement = 0xFFFD;

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes one scalar value at text[pos]; advances pos past it, or past the
// maximal ill-formed prefix (at least one byte) and returns U+FFFD.
char32_t decode_one(std::string_view text, size_t& pos) {
    const auto lead = static_cast<unsigned char>(text[pos++]);
    if (lead < 0x80) {
        return lead;
    }
    size_t extra = 0;
    char32_t value = 0;
    // Bounds of the second byte rule out overlongs, surrogates and values above U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1, value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2, value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3, value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return kReplacement;
    }
    for (size_t i = 0; i < extra; ++i) {
        if (pos >= text.size()) {
            return kReplacement;
        }
        const auto byte = static_cast<unsigned char>(text[pos]);
        const bool in_range = i == 0 ? (byte >= low && byte <= high) : is_continuation(byte);
        if (!in_range) {
            return kReplacement;
        }
        value = (value << 6) | (byte & 0x3F);
        ++pos;
    }
    return value;
}

}  // namespace

std::wstring make_wide_model_path(std::string_view utf8) {
    std::wstring wide;
    wide.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        wide.push_back(static_cast<wchar_t>(decode_one(utf8, pos)));
    }
    return wide;
}

}  // namespace nolvo_audio_sdk_sys
