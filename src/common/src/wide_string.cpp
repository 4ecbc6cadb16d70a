/*
 * Converts between UTF-8 and wide strings of one code point per element, throwing filesystem_error
 * on input that is not valid. Both directions apply the same scalar value check, so neither can
 * produce text that the other refuses.
 */
#include "nolvo/common/wide_string.h"

#include <filesystem>
#include <system_error>

namespace NOLVO::COMMON {

static_assert(sizeof(wchar_t) == 4, "wide strings are expected to hold UTF-32 code points");

namespace {

[[noreturn]] void refuse() {
    throw std::filesystem::filesystem_error("Cannot convert character sequence",
                                            std::make_error_code(std::errc::illegal_byte_sequence));
}

// Surrogates, 0xD800 to 0xDFFF, are reserved for UTF-16 pairs and are not characters by
// themselves.
bool isScalarValue(uint32_t cp) { return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); }

// Expects a scalar value that the caller has checked. Example: 0xE9 gives 0xC0 | 3 = 0xC3, then
// 0x80 | 0x29 = 0xA9.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one sequence starting at text[i]; advances i past it.
uint32_t decodeUtf8(const std::string& text, size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t extra;
    uint32_t cp;
    // Smallest code point that needs this length. The bytes C0 AF decode to 0x2F, which is below
    // 0x80, and are refused as overlong.
    uint32_t minimum;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, cp = lead & 0x07, minimum = 0x10000;
    } else {
        refuse();
    }
    // i is inside the text, so the subtraction cannot wrap. A lone C3 needs 1 more byte, has 0
    // left and is refused before anything is read past the end.
    if (extra > text.size() - i - 1) {
        refuse();
    }
    for (size_t k = 1; k <= extra; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
            refuse();
        }
        cp = (cp << 6) | (next & 0x3F);
    }
    // Overlong forms would let two spellings name one path.
    if (cp < minimum || !isScalarValue(cp)) {
        refuse();
    }
    // i moves only after the whole sequence is accepted.
    i += extra + 1;
    return cp;
}

}  // namespace

std::string wideToUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t ch : text) {
        const auto cp = static_cast<uint32_t>(ch);
        if (!isScalarValue(cp)) {
            refuse();
        }
        appendUtf8(out, cp);
    }
    return out;
}

std::wstring utf8ToWide(const std::string& text) {
    std::wstring out;
    // A code point takes at least one byte, so the byte count is an upper bound.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        out += static_cast<wchar_t>(decodeUtf8(text, i));
    }
    return out;
}

}  // namespace NOLVO::COMMON
