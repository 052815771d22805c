#pragma once

// What the supervisor hands out besides status: the desktop log of service
// command runs, the diagnostics document and the UI's configuration.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "paths/result.h"
#include "supervisor/launch_command.h"
#include "supervisor/stack_status.h"

namespace nimbrel {

inline constexpr std::string_view kDiagnosticsKind = "nimbrel.desktop.diagnostics.v1";

// Field order is also the JSON key order.
struct Diagnostics {
    std::string kind{kDiagnosticsKind};
    StackStatus status;
    SidecarCommand sidecar;  // the "status" command, built but never run
};

// Field order is also the JSON key order: api_base, token, hq, desktop.
struct FrontendConfig {
    std::string api_base;
    std::string token;
    std::string hq;
    bool desktop = true;

    bool operator==(const FrontendConfig&) const = default;
};

void to_json(nlohmann::ordered_json& json, const Diagnostics& diagnostics);
void to_json(nlohmann::ordered_json& json, const FrontendConfig& config);

// One desktop.log entry: the command as compact JSON and a line feed, then
// "stdout:\n...\n" and "stderr:\n...\n" blocks for non-empty captures.
std::string desktop_log_entry(const SidecarCommand& command, std::string_view stdout_bytes,
                              std::string_view stderr_bytes);

// Appends one entry to hq/runtime/desktop.log, creating the directory and file
// as needed. The error is the platform's text.
Result<void> append_desktop_log(const std::filesystem::path& hq, const SidecarCommand& command,
                                std::string_view stdout_bytes, std::string_view stderr_bytes);

// window.__NIMBREL_DESKTOP_CONFIG__={...};window.__NIMBREL_API_BASE__="...";window.__NIMBREL_TOKEN__="...";
std::string config_script(const FrontendConfig& config);

}  // namespace nimbrel
