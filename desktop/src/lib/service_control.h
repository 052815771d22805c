#pragma once

// What the person asks of the service (from the page or the tray): start,
// restart and stop, run on the watcher's worker thread under the AppState
// lock so that the window keeps answering. The watcher hears of it first, and
// after a start the page is handed the service's new configuration. Call them
// once the supervisor is free (AppState::when_supervisor_free).

#include <filesystem>
#include <functional>
#include <optional>

#include "paths/result.h"
#include "supervisor/stack_status.h"

namespace nimbrel {

struct AppState;

// Called on the main thread with the outcome; nothing means a poisoned lock.
using PersonDone = std::function<void(std::optional<Result<StackStatus>>)>;

// Without a watcher (tests) each runs at once on the calling thread.
void person_start(AppState& state, std::optional<std::filesystem::path> hq, PersonDone done);
void person_restart(AppState& state, PersonDone done);
void person_stop(AppState& state, PersonDone done);

}  // namespace nimbrel
