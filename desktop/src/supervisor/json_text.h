#pragma once

// JSON as the compact text the desktop log, the page's scripts and the
// bridge's replies carry.

#include <nlohmann/json.hpp>
#include <string>

namespace nimbrel {

// Compact JSON text. A byte that is not UTF-8 becomes U+FFFD rather than an
// exception, so a stray byte in a path or a capture never fails the caller.
template <class Json>
std::string compact_json(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace nimbrel
