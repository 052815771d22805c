/*
 * Builds the service command for either the bundled runtime or the development checkout, derives
 * the PATH the child sees, and formats commands for messages and logs. sidecar_command picks the
 * mode through generated_sidecar_dir and then appends cli_args. with_node_named combines
 * desktop_path_value and find_in_path to name the Node.js a development start used. Every lookup
 * is repeated on each call.
 */
#include "supervisor/launch_command.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>

#include "paths/paths.h"
#include "paths/text.h"

#ifndef NIMBREL_DEV_ROOT
// This value is used when the build supplies no checkout root.
#define NIMBREL_DEV_ROOT "."
#endif

namespace nimbrel {
namespace fs = std::filesystem;

namespace {

// File metadata can be looked up, following symbolic links.
bool exists_following_links(const fs::path& path) {
    // stat follows symbolic links, so a dangling link counts as missing.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

void to_json(nlohmann::ordered_json& json, const SidecarCommand& command) {
    json = nlohmann::ordered_json{
        {"mode", command.mode}, {"command", command.command}, {"args", command.args}, {"cwd", command.cwd}};
}

std::filesystem::path dev_root() {
    const fs::path root(NIMBREL_DEV_ROOT);
    // A root defined as empty falls back to the current directory.
    return root.empty() ? fs::path(".") : root;
}

std::optional<std::filesystem::path> generated_sidecar_dir(const ResourceDirLookup& resources_dir) {
    // An empty lookup function and an unknown resources directory both lead to development mode.
    if (!resources_dir) return std::nullopt;
    const auto resources = resources_dir();
    if (!resources) return std::nullopt;
    fs::path candidate = *resources / "desktop" / "sidecar" / "generated";
    if (!exists_following_links(candidate / "dist" / "cli.js")) return std::nullopt;
    if (!exists_following_links(candidate / "node" / "bin" / "node")) return std::nullopt;
    return candidate;
}

SidecarCommand sidecar_command(const ResourceDirLookup& resources_dir, const fs::path& hq,
                               std::string_view subcommand) {
    if (const auto generated = generated_sidecar_dir(resources_dir)) {
        std::vector<std::string> args{path_text(*generated / "dist" / "cli.js")};
        // Only the bundled form passes a source, generated/zi-ver. The development form passes
        // none, so its start carries no --source.
        for (auto& arg : cli_args(subcommand, hq, *generated / "zi-ver")) args.push_back(std::move(arg));
        return {"bundled", path_text(*generated / "node" / "bin" / "node"), std::move(args), path_text(*generated)};
    }
    const fs::path root = dev_root();
    // Development mode runs the node found on PATH with tsx loaded, on the checkout's src/cli.ts,
    // with the checkout as working directory.
    std::vector<std::string> args{"--import", "tsx", path_text(root / "src" / "cli.ts")};
    for (auto& arg : cli_args(subcommand, hq, std::nullopt)) args.push_back(std::move(arg));
    return {"development", "node", std::move(args), path_text(root)};
}

std::vector<std::string> cli_args(std::string_view subcommand, const fs::path& hq,
                                  const std::optional<fs::path>& source) {
    std::vector<std::string> args{std::string(subcommand), "--hq", path_text(hq)};
    const bool start = subcommand == "start";
    if (start) {
        args.emplace_back("--host");
        args.emplace_back("127.0.0.1");
    }
    args.emplace_back("--json");
    if (start && source) {
        args.emplace_back("--source");
        args.push_back(path_text(*source));
    }
    return args;
}

std::string desktop_path_value() {
    return desktop_path_value(env_text("PATH"), home_dir());
}

std::string desktop_path_value(const std::optional<std::string>& inherited_path, const std::optional<fs::path>& home) {
    std::vector<std::string> pieces;
    // An unset PATH behaves like an empty one: the loop keeps no piece and only the candidates
    // remain.
    const std::string inherited = inherited_path.value_or("");
    std::string_view rest = inherited;
    for (;;) {
        const auto colon = rest.find(':');
        const std::string_view piece = rest.substr(0, colon);
        // Blank pieces are dropped, but kept pieces are not trimmed, and duplicates among the
        // inherited pieces stay.
        if (!is_blank(piece)) pieces.emplace_back(piece);
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }

    std::vector<std::string> candidates;
    if (home) {
        candidates.push_back(path_text(*home / ".npm-global" / "bin"));
        candidates.push_back(path_text(*home / ".local" / "bin"));
        candidates.push_back(path_text(*home / "bin"));
    }
    candidates.emplace_back("/opt/homebrew/bin");
    candidates.emplace_back("/usr/local/bin");
    for (auto& candidate : candidates) {
        // Candidates are compared as exact strings, so "/usr/local/bin/" does not hide
        // "/usr/local/bin". With PATH "/usr/bin::/usr/local/bin" and home /home/u, the result is
        // /usr/bin:/usr/local/bin:/home/u/.npm-global/bin:/home/u/.local/bin:/home/u/bin:/opt/homebrew/bin.
        if (std::find(pieces.begin(), pieces.end(), candidate) == pieces.end()) pieces.push_back(std::move(candidate));
    }

    std::string value;
    for (const auto& piece : pieces) {
        if (!value.empty()) value.push_back(':');
        value += piece;
    }
    return value;
}

std::string with_node_named(std::string message, const SidecarCommand& command) {
    return with_node_named(std::move(message), command, desktop_path_value());
}

std::string with_node_named(std::string message, const SidecarCommand& command, std::string_view path_value) {
    if (command.mode != "development") return message;
    const auto node = find_in_path(command.command, path_value, command.cwd);
    // An empty message gets no line feed, so the result then starts with "Node.js: ". A failed
    // lookup shows only the name and the PATH searched, not the lookup's own error text.
    if (!message.empty() && message.back() != '\n') message.push_back('\n');
    return message + "Node.js: " + (node ? *node : command.command + " not found on PATH " + std::string(path_value));
}

bool CommandRun::success() const {
    // A child ended by a signal counts as a failure here.
    return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0;
}

std::string quoted_list(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ", ";
        out.push_back('"');
        for (const char c : items[i]) {
            switch (c) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                case '\0':
                    out += "\\0";
                    break;
                default:
                    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                        char escaped[12];
                        std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned char>(c));
                        out += escaped;
                    } else {
                        out.push_back(c);
                    }
            }
        }
        out.push_back('"');
    }
    out.push_back(']');
    return out;
}

}  // namespace nimbrel
