#pragma once

// The service's status as one reading of the runtime files and its port.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace nimbrel {

// Field order is also the JSON key order.
struct StackStatus {
    std::string status;  // "running" when alive, else "stopped"
    std::string hq;
    std::string url;   // http://127.0.0.1:PORT
    std::string host;  // always "127.0.0.1"
    std::uint16_t port = 0;
    bool alive = false;
    std::optional<std::uint32_t> pid;
    std::string token_file;
    std::string port_file;
    std::string pid_file;
    std::string log_path;
    std::string sidecar_mode;  // "bundled" or "development"
    std::optional<std::string> last_error;

    bool operator==(const StackStatus&) const = default;
};

void to_json(nlohmann::ordered_json& json, const StackStatus& status);

}  // namespace nimbrel
