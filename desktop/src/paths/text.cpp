/*
 * Decodes UTF-8 one sequence at a time and builds validation, lossy conversion and Unicode
 * white-space trimming on that one decoder. decode_one reads from the front and decode_last finds
 * and decodes the sequence at the back, so trim can strip both ends without copying.
 */
#include "paths/text.h"

#include <cstdint>

namespace nimbrel {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct Decoded {
    char32_t code_point;
    std::size_t length;  // bytes consumed; 0 never happens
    bool valid;
};

// Decodes one sequence at the start of `bytes`. An ill-formed sequence consumes
// its maximal well-formed prefix (at least one byte), so that lossy decoding
// emits one replacement per maximal ill-formed subpart.
Decoded decode_one(std::string_view bytes) {
    // Requires non-empty bytes, because byte(0) is read unchecked; every caller loops only while
    // its view is not empty.
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80) return {lead, 1, true};

    std::size_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    char32_t value = 0;
    // Leads 0xC0, 0xC1 and 0xF5 upward never start a sequence, which rules out overlong two-byte
    // forms; 0xE0 and 0xF0 raise the second byte's floor for the same reason.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return {0, 1, false};
    }

    for (std::size_t i = 1; i < length; ++i) {
        // A broken sequence consumes only the bytes checked so far. For C3 28, the 0x28 fails at i
        // == 1, so one byte is consumed and 0x28 is decoded next as itself.
        if (i >= bytes.size()) return {0, i, false};
        const std::uint8_t next = byte(i);
        const std::uint8_t min = i == 1 ? low : 0x80;
        const std::uint8_t max = i == 1 ? high : 0xBF;
        if (next < min || next > max) return {0, i, false};
        value = (value << 6) | (next & 0x3F);
    }
    return {value, length, true};
}

// Decodes the code point that ends the text; invalid when the text does not end
// with a well-formed sequence.
Decoded decode_last(std::string_view text) {
    // Requires non-empty text. It steps back over at most three continuation bytes, so for text
    // ending E3 80 80 the start lands on E3.
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80 && text.size() - start < 4) --start;
    Decoded decoded = decode_one(text.substr(start));
    // A stray continuation byte, as in "a\x80", decodes as one byte out of two, so it is invalid
    // and ends trimming.
    if (decoded.length != text.size() - start) decoded.valid = false;
    return decoded;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    while (!bytes.empty()) {
        const Decoded decoded = decode_one(bytes);
        if (!decoded.valid) return false;
        bytes.remove_prefix(decoded.length);
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string text;
    // Only a hint, since a replacement can be longer than the ill-formed bytes it stands for.
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        const Decoded decoded = decode_one(bytes);
        if (decoded.valid) {
            text.append(bytes.substr(0, decoded.length));
        } else {
            text.append(kReplacement);
        }
        bytes.remove_prefix(decoded.length);
    }
    return text;
}

std::string path_text(const std::filesystem::path& path) {
    return utf8_lossy(path.native());
}

bool is_unicode_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Returns a view into the caller's text, so the result must not outlive that text.
std::string_view trim(std::string_view text) {
    while (!text.empty()) {
        const Decoded first = decode_one(text);
        if (!first.valid || !is_unicode_white_space(first.code_point)) break;
        text.remove_prefix(first.length);
    }
    while (!text.empty()) {
        const Decoded last = decode_last(text);
        if (!last.valid || !is_unicode_white_space(last.code_point)) break;
        text.remove_suffix(last.length);
    }
    return text;
}

bool is_blank(std::string_view text) {
    return trim(text).empty();
}

}  // namespace nimbrel
