/*
 * Maps request paths on the app's own origin to embedded UI files and answers with their
 * decompressed bytes and a media type. serve_content resolves the path first, then takes the media
 * type from the resolved file's path, not the request's. A request that falls back to
 * "/index.html" is therefore typed as HTML.
 */
#include "lib/content.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <string>
#include <utility>

namespace nimbrel {

const EmbeddedFile& resolve_content(std::string_view request_path) {
    // An empty request path is treated as "/", so back() below never runs on an empty string.
    std::string path(request_path.empty() ? "/" : request_path);
    if (path.back() == '/') path += "index.html";
    // For example, "/docs" tries "/docs", "/docs.html", "/docs/index.html", then "/index.html".
    // "/docs/" first becomes "/docs/index.html".
    for (const std::string& candidate : {path, path + ".html", path + "/index.html", std::string("/index.html")}) {
        if (const EmbeddedFile* file = find_embedded_file(candidate)) return *file;
    }
    // The build refuses a UI without index.html, so this cannot be reached.
    std::abort();
}

std::string media_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kTypes{{
        {".html", "text/html;charset=utf-8"},
        {".js", "text/javascript;charset=utf-8"},
        {".mjs", "text/javascript;charset=utf-8"},
        {".css", "text/css;charset=utf-8"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".ico", "image/x-icon"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".ttf", "font/ttf"},
        {".txt", "text/plain;charset=utf-8"},
    }};
    // Only the part after the last slash is searched for a dot, so "/a.b/file" has no extension
    // and gets the octet-stream default.
    const auto slash = path.rfind('/');
    const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        const auto ext = name.substr(dot);
        for (const auto& [known, type] : kTypes) {
            // Each character of the extension is lowercased before comparing, so "/logo.PNG"
            // matches ".png", whose table entry is lowercase.
            if (ext.size() == known.size() &&
                std::equal(ext.begin(), ext.end(), known.begin(), [](char a, char b) { return std::tolower(a) == b; }))
                return std::string(type);
        }
    }
    return "application/octet-stream";
}

Content serve_content(std::string_view path) {
    const EmbeddedFile& file = resolve_content(path);
    return {decompress(file), media_type_for(file.path), file.path};
}

}  // namespace nimbrel
