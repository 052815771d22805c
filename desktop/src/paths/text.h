#pragma once

// Text helpers shared by the core: UTF-8 checks, lossy decoding and Unicode trimming.

#include <filesystem>
#include <string>
#include <string_view>

namespace nimbrel {

// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 text, each ill-formed sequence replaced by U+FFFD (one per
// maximal ill-formed subpart, the usual lossy decoding).
std::string utf8_lossy(std::string_view bytes);

// The text form of a path: its bytes decoded with utf8_lossy.
std::string path_text(const std::filesystem::path& path);

// True for the code points with the Unicode White_Space property.
bool is_unicode_white_space(char32_t code_point);

// Removes leading and trailing Unicode white space from valid UTF-8 text.
// Bytes that are not valid UTF-8 are never treated as white space.
std::string_view trim(std::string_view text);

// True when the text is empty after trim().
bool is_blank(std::string_view text);

}  // namespace nimbrel
