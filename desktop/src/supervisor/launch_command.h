#pragma once

// How the service's command-line program is invoked: bundled runtime or
// development checkout, the argument list, the child's PATH, and running it.

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "paths/result.h"

namespace nimbrel {

// Asks the application for its resources directory; nothing when it cannot say.
// An empty function means "no resources directory". Tests inject their own.
using ResourceDirLookup = std::function<std::optional<std::filesystem::path>()>;

// One service command. Field order is also the JSON key order.
struct SidecarCommand {
    std::string mode;     // "bundled" or "development"
    std::string command;  // absolute path, or the bare name "node" in development mode
    std::vector<std::string> args;
    std::string cwd;

    bool operator==(const SidecarCommand&) const = default;
};

// {"mode":..,"command":..,"args":[..],"cwd":..} in that order.
void to_json(nlohmann::ordered_json& json, const SidecarCommand& command);

// The source checkout this program was built from (its desktop project's parent).
std::filesystem::path dev_root();

// resources/desktop/sidecar/generated when both dist/cli.js and node/bin/node
// can be looked up in it; nothing otherwise. Looked up afresh on every call.
std::optional<std::filesystem::path> generated_sidecar_dir(const ResourceDirLookup& resources_dir);

// The command for a subcommand ("start", "stop", "status", ...). Never fails.
SidecarCommand sidecar_command(const ResourceDirLookup& resources_dir, const std::filesystem::path& hq,
                               std::string_view subcommand);

// SUB --hq HQ [--host 127.0.0.1] --json [--source SRC]; host and source only for "start".
std::vector<std::string> cli_args(std::string_view subcommand, const std::filesystem::path& hq,
                                  const std::optional<std::filesystem::path>& source);

// The PATH for the child: the inherited non-blank pieces, then ~/.npm-global/bin,
// ~/.local/bin, ~/bin, /opt/homebrew/bin and /usr/local/bin where not already present.
std::string desktop_path_value();
std::string desktop_path_value(const std::optional<std::string>& inherited_path,
                               const std::optional<std::filesystem::path>& home);

// The program a bare name stands for, looked up through path_value as run_command does: the
// name to exec, or the platform's text ("No such file or directory", "Permission denied").
Result<std::string> find_in_path(const std::string& name, std::string_view path_value,
                                 const std::filesystem::path& cwd);

// A failed start's message, followed in development mode by the Node.js that ran it, the one
// program there that the machine's PATH decides (which Node.js the checkout's modules suit).
std::string with_node_named(std::string message, const SidecarCommand& command);
std::string with_node_named(std::string message, const SidecarCommand& command, std::string_view path_value);

// A completed run of a command.
struct CommandRun {
    int wait_status = 0;  // as reported by waitpid
    std::string stdout_bytes;
    std::string stderr_bytes;

    // A normal exit with code 0.
    bool success() const;
};

// Runs the command to completion: standard input at end of file, output and error
// captured whole, the parent's environment with PATH replaced by
// desktop_path_value(). A bare program name is looked up through that PATH.
// The error is the platform's text for a process that could not be created.
Result<CommandRun> run_command(const SidecarCommand& command);

// ["a", "b \"c\""]: a bracketed list of quoted, backslash-escaped strings, as
// the debug log shows argument lists.
std::string quoted_list(const std::vector<std::string>& items);

}  // namespace nimbrel
