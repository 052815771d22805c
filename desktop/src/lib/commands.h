#pragma once

// The host commands the UI calls through the bridge. Each takes the AppState
// lock for its whole run and answers with JSON text or an error text. Start,
// restart and stop run on the watcher's worker thread and answer once done.

#include <QString>
#include <functional>
#include <string>

namespace nimbrel {

struct AppState;

// The outcome of one command: `json` on success (the result as JSON text), else `error`.
struct CommandReply {
    bool ok = false;
    std::string json;
    std::string error;
};

// The names of the commands this table handles.
bool is_known_command(const QString& name);

using CommandDone = std::function<void(const CommandReply&)>;

// Runs a command with its JSON argument object and calls done once, now or,
// for start, restart and stop with a watcher, when the worker has finished.
// Unknown names, missing or mistyped arguments fail without touching the supervisor.
void dispatch_host_command(AppState* state, const QString& name, const std::string& args_json, CommandDone done);

// As dispatch_host_command, answering at once: for a state without a watcher.
CommandReply run_host_command(AppState* state, const QString& name, const std::string& args_json);

}  // namespace nimbrel
