#pragma once

// What the person asks of the service (from the page or the tray): start,
// restart and stop under the AppState lock. The watcher hears of it first,
// and after a start the page is handed the service's new configuration.

#include <filesystem>
#include <optional>

#include "paths/result.h"
#include "supervisor/stack_status.h"

namespace nimbrel {

struct AppState;

// Each gives nothing when the lock is poisoned.
std::optional<Result<StackStatus>> person_start(AppState& state, std::optional<std::filesystem::path> hq);
std::optional<Result<StackStatus>> person_restart(AppState& state);
std::optional<Result<StackStatus>> person_stop(AppState& state);

}  // namespace nimbrel
