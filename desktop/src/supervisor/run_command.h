#pragma once

// Running one service command with bounds: a deadline after which the command
// is killed, and a cancellation that kills it at once. Either way the command's
// whole process group is ended and the command reaped before the call returns.

#include <chrono>

#include "paths/result.h"
#include "supervisor/cancellation.h"
#include "supervisor/launch_command.h"

namespace nimbrel {

// Longer than the service's own slowest command: a stop that waits for a start
// in progress, then for the service to end.
inline constexpr std::chrono::milliseconds kCommandDeadline{90000};

struct RunLimits {
    std::chrono::milliseconds deadline = kCommandDeadline;
    const Cancellation* cancellation = nullptr;  // none: only the deadline ends it early
};

// As run_command(command), within the limits. Past the deadline the error is
// "the command did not finish within N seconds"; cancelled, kCancelledText.
Result<CommandRun> run_command(const SidecarCommand& command, const RunLimits& limits);

}  // namespace nimbrel
