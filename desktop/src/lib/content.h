#pragma once

// What the web view's own origin serves: the embedded UI, looked up by path
// with the page as the fallback for every path that names no file.

#include <string>
#include <string_view>

#include "lib/embedded_ui.h"

namespace nimbrel {

struct Content {
    std::string bytes;
    std::string media_type;
    std::string path;  // the embedded file that answered
};

// First match wins: a path ending in "/" gets "index.html"; the file under the
// path; under the path + ".html"; under the path + "/index.html"; "/index.html".
const EmbeddedFile& resolve_content(std::string_view path);

// The media type for a file name, from its extension.
std::string media_type_for(std::string_view path);

// The response for a request path on the app's own origin.
Content serve_content(std::string_view path);

}  // namespace nimbrel
