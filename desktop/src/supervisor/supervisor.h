#pragma once

// The desktop application's single authority over the local runtime service:
// starts it for the HQ (reusing a compatible one, replacing an incompatible one),
// stops and restarts it, and reports its status. It holds no process handle; every
// reading goes to the runtime files and the port afresh. Not thread-safe: callers
// serialise every operation behind one lock.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "paths/paths.h"
#include "paths/result.h"
#include "supervisor/cancellation.h"
#include "supervisor/diagnostics.h"
#include "supervisor/launch_command.h"
#include "supervisor/probe.h"
#include "supervisor/stack_status.h"

namespace nimbrel {

inline constexpr std::chrono::milliseconds kReadyTimeout{10000};
inline constexpr std::chrono::milliseconds kReadyPause{150};

class Supervisor {
   public:
    // Resolves the HQ with default_hq(), made absolute against the working
    // directory, as is every HQ given to start(). Never fails.
    explicit Supervisor(ResourceDirLookup resources_dir = {});

    // A copy of the HQ being served.
    std::filesystem::path hq() const { return hq_; }
    const std::optional<std::string>& last_error() const { return last_error_; }

    // From now on, cancelling this ends the command an operation waits for
    // (killed and reaped) and its readiness wait, with kCancelledText.
    void cancel_with(std::shared_ptr<const Cancellation> cancellation) { cancellation_ = std::move(cancellation); }

    // One reading of the runtime files and, when a pid was read, the port. Never fails.
    StackStatus status_from_files(const std::filesystem::path& hq) const;
    // A reading, only when it shows the service alive.
    std::optional<StackStatus> current_status(const std::filesystem::path& hq) const;
    // The status for the supervisor's HQ.
    StackStatus status() const;
    // Polls until alive; "Nimbrel ZI Ver did not become ready." after 10 seconds.
    Result<void> wait_ready(const std::filesystem::path& hq) const;

    // Starts (or reuses) the service for the given HQ, or the current one. The
    // given HQ becomes the supervisor's HQ at once, even when the start fails.
    Result<StackStatus> start(std::optional<std::filesystem::path> hq = std::nullopt);
    Result<StackStatus> stop();
    // stop, then start for the current HQ; stop's error stops it there.
    Result<StackStatus> restart();

    Diagnostics diagnostics() const;
    // The UI's base URL, token and HQ; "Nimbrel ZI Ver token file was not created."
    // when the token file is missing or blank.
    Result<FrontendConfig> frontend_config() const;
    // The web view's initialisation script, or frontend_config()'s error.
    Result<std::string> frontend_config_script() const;

   private:
    // Runs a command and appends the run to desktop.log. A process that cannot be
    // created gives spawn_error followed by the platform's text.
    Result<CommandRun> run_and_log(const SidecarCommand& command, const char* spawn_error) const;

    ResourceDirLookup resources_dir_;
    std::filesystem::path hq_;
    std::optional<std::string> last_error_;
    std::shared_ptr<const Cancellation> cancellation_;
};

}  // namespace nimbrel
