#pragma once

// The host commands the UI calls through the bridge. Each takes the AppState
// lock for its whole run and answers with JSON text or an error text.

#include <QString>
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

// Runs a command with its JSON argument object. Unknown names, missing or
// mistyped arguments fail without touching the supervisor.
CommandReply run_host_command(AppState* state, const QString& name, const std::string& args_json);

}  // namespace nimbrel
