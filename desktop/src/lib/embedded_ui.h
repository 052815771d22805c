#pragma once

// The UI build output compiled into the program: each file stored
// Brotli-compressed under its absolute path, e.g. "/index.html".

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nimbrel {

struct EmbeddedFile {
    const char* path;
    const unsigned char* compressed;
    std::size_t compressed_size;
    std::size_t size;  // of the file as built
};

// Every embedded file, sorted by path. Generated at build time.
std::span<const EmbeddedFile> embedded_ui_files();

// The file stored under exactly this path, if any.
const EmbeddedFile* find_embedded_file(std::string_view path);

// The file's bytes as built.
std::string decompress(const EmbeddedFile& file);

}  // namespace nimbrel
