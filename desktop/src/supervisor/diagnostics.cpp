/*
 * Turns supervisor records into text: ordered JSON for the diagnostics document and the UI
 * configuration, desktop.log entries for service command runs, and the script that hands the
 * configuration to the page.
 */
#include "supervisor/diagnostics.h"

#include "paths/paths.h"
#include "paths/text.h"
#include "supervisor/json_text.h"

namespace nimbrel {

void to_json(nlohmann::ordered_json& json, const Diagnostics& diagnostics) {
    json = nlohmann::ordered_json{
        {"kind", diagnostics.kind}, {"status", diagnostics.status}, {"sidecar", diagnostics.sidecar}};
}

void to_json(nlohmann::ordered_json& json, const FrontendConfig& config) {
    json = nlohmann::ordered_json{
        {"api_base", config.api_base}, {"token", config.token}, {"hq", config.hq}, {"desktop", config.desktop}};
}

std::string desktop_log_entry(const SidecarCommand& command, std::string_view stdout_bytes,
                              std::string_view stderr_bytes) {
    std::string entry = compact_json(nlohmann::ordered_json(command));
    entry.push_back('\n');
    // Each capture is decoded lossily and always followed by a line feed, so the capture "ok\n"
    // gives "stdout:\nok\n\n".
    if (!stdout_bytes.empty()) entry += "stdout:\n" + utf8_lossy(stdout_bytes) + "\n";
    if (!stderr_bytes.empty()) entry += "stderr:\n" + utf8_lossy(stderr_bytes) + "\n";
    return entry;
}

Result<void> append_desktop_log(const std::filesystem::path& hq, const SidecarCommand& command,
                                std::string_view stdout_bytes, std::string_view stderr_bytes) {
    // append_file creates only the file, so the runtime directory is made first. If that fails,
    // its error is returned and nothing is written.
    if (auto created = create_runtime_dir(hq); !created) return created;
    return append_file(desktop_log_path(hq), desktop_log_entry(command, stdout_bytes, stderr_bytes));
}

std::string config_script(const FrontendConfig& config) {
    // Keys in ascending code-point order: apiBase, desktop, hq, token.
    const nlohmann::ordered_json object{
        {"apiBase", config.api_base}, {"desktop", config.desktop}, {"hq", config.hq}, {"token", config.token}};
    // Each value goes through compact_json, so quotes and backslashes in the token or the HQ come
    // out as JSON string escapes.
    return "window.__NIMBREL_DESKTOP_CONFIG__=" + compact_json(object) +
           ";window.__NIMBREL_API_BASE__=" + compact_json(nlohmann::ordered_json(config.api_base)) +
           ";window.__NIMBREL_TOKEN__=" + compact_json(nlohmann::ordered_json(config.token)) + ";";
}

}  // namespace nimbrel
