/*
 * Implements the Supervisor by reading the runtime files and the port on every call.
 * status_from_files builds one StackStatus, and current_status and status choose between an alive
 * reading and a fresh one. start, stop and restart run sidecar commands through run_and_log, which
 * passes the shared cancellation on and appends each run to desktop.log. start reuses a live
 * service only when the compatibility probe passes and otherwise stops it first. It then runs the
 * start command and polls with wait_ready until the port answers.
 */
#include "supervisor/supervisor.h"

#include <thread>

#include "supervisor/run_command.h"

namespace nimbrel {
namespace fs = std::filesystem;

namespace {

// An absent value is JSON null.
template <class T>
nlohmann::ordered_json or_null(const std::optional<T>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

// The HQ against this program's working directory: the service runs in
// another one, and both must mean the same folder. Left as it is when the
// working directory cannot be read.
fs::path anchored(const fs::path& hq) {
    std::error_code error;
    // The error_code overload reports an unreadable working directory instead of throwing, which
    // keeps the constructor from failing.
    fs::path absolute = fs::absolute(hq, error);
    return error ? hq : absolute;
}

}  // namespace

void to_json(nlohmann::ordered_json& json, const StackStatus& status) {
    json = nlohmann::ordered_json{
        {"status", status.status},
        {"hq", status.hq},
        {"url", status.url},
        {"host", status.host},
        {"port", status.port},
        {"alive", status.alive},
        {"pid", or_null(status.pid)},
        {"token_file", status.token_file},
        {"port_file", status.port_file},
        {"pid_file", status.pid_file},
        {"log_path", status.log_path},
        {"sidecar_mode", status.sidecar_mode},
        {"last_error", or_null(status.last_error)},
    };
}

Supervisor::Supervisor(ResourceDirLookup resources_dir)
    : resources_dir_(std::move(resources_dir)), hq_(anchored(default_hq())) {}

StackStatus Supervisor::status_from_files(const fs::path& hq) const {
    StackStatus status;
    status.port = read_port(hq);
    status.host = std::string(kServiceHost);
    status.pid = read_pid(hq);
    // A port that answers without a pid file is somebody else's; it is not looked at.
    status.alive = status.pid.has_value() && tcp_connect(status.host, status.port, kLivenessTimeout);
    status.status = status.alive ? "running" : "stopped";
    status.hq = path_text(hq);
    status.url = "http://" + status.host + ":" + std::to_string(status.port);
    status.token_file = path_text(token_file(hq));
    status.port_file = path_text(port_file(hq));
    status.pid_file = path_text(pid_file(hq));
    status.log_path = path_text(hq_web_log(hq));
    // Bundled when generated_sidecar_dir yields a value for the resource lookup, else development,
    // whatever command actually ran.
    status.sidecar_mode = generated_sidecar_dir(resources_dir_) ? "bundled" : "development";
    status.last_error = last_error_;
    return status;
}

std::optional<StackStatus> Supervisor::current_status(const fs::path& hq) const {
    StackStatus status = status_from_files(hq);
    if (!status.alive) return std::nullopt;
    return status;
}

StackStatus Supervisor::status() const {
    // When the first reading shows the service dead, a second full reading is taken and returned,
    // so both the files and the port are read again.
    if (auto alive = current_status(hq_)) return std::move(*alive);
    return status_from_files(hq_);
}

Result<void> Supervisor::wait_ready(const fs::path& hq) const {
    const auto started = std::chrono::steady_clock::now();
    for (;;) {
        if (status_from_files(hq).alive) return {};
        // With a cancellation, a false from sleep_for ends the wait with kCancelledText. Without
        // one, the comma expression sleeps and yields false, so the wait can only time out. The
        // pause comes before the time check, so the last reading happens just under 10 s in.
        if (cancellation_ ? !cancellation_->sleep_for(kReadyPause)
                          : (std::this_thread::sleep_for(kReadyPause), false)) {
            return Error{kCancelledText};
        }
        if (std::chrono::steady_clock::now() - started >= kReadyTimeout) {
            return Error{"Nimbrel ZI Ver did not become ready."};
        }
    }
}

Result<CommandRun> Supervisor::run_and_log(const SidecarCommand& command, const char* spawn_error) const {
    // The raw pointer borrowed here stays valid because cancellation_ keeps its own reference for
    // the whole run. A null pointer leaves only the deadline.
    auto run = run_command(command, RunLimits{.cancellation = cancellation_.get()});
    if (!run) return Error{spawn_error + run.error()};
    // Every run that produced a process is logged, even one with a failing exit status. A failure
    // to log replaces the run's result with that error.
    if (auto logged = append_desktop_log(hq_, command, run->stdout_bytes, run->stderr_bytes); !logged) {
        return Error{logged.error()};
    }
    return run;
}

Result<StackStatus> Supervisor::start(std::optional<fs::path> hq) {
    if (hq) hq_ = anchored(*hq);  // kept even when this start fails
    debug_log("supervisor start " + path_text(hq_));
    if (auto created = create_runtime_dir(hq_); !created) return Error{created.error()};

    const StackStatus before = status_from_files(hq_);
    if (before.alive) {
        // A live service is reused only when the preflight from the web view's origin passes.
        // Otherwise it is stopped, and the start below replaces it.
        if (probe_compatible(before.host, before.port)) {
            debug_log("supervisor reuse " + before.url);
            return before;
        }
        debug_log("supervisor restart incompatible zi-ver " + before.url);
        // The stop's own exit status does not matter: the start below decides.
        const auto stopped =
            run_and_log(sidecar_command(resources_dir_, hq_, "stop"), "Failed to stop incompatible Nimbrel sidecar: ");
        if (!stopped) return Error{stopped.error()};
    }

    const SidecarCommand command = sidecar_command(resources_dir_, hq_, "start");
    debug_log("sidecar " + command.command + " " + quoted_list(command.args));
    const auto run = run_and_log(command, "Failed to start Nimbrel sidecar: ");
    if (!run) return Error{with_node_named(run.error(), command)};
    // A nonzero exit puts the sidecar's stderr, passed through utf8_lossy, into the error.
    if (!run->success())
        return Error{with_node_named("Nimbrel sidecar failed: " + utf8_lossy(run->stderr_bytes), command)};

    if (auto ready = wait_ready(hq_); !ready) return Error{ready.error()};
    // wait_ready saw it alive, but this reading checks once more. A service that ended in between
    // gives the error below.
    if (auto alive = current_status(hq_)) return std::move(*alive);
    return Error{"Nimbrel started but status files were not created."};
}

Result<StackStatus> Supervisor::stop() {
    const auto run = run_and_log(sidecar_command(resources_dir_, hq_, "stop"), "Failed to stop Nimbrel sidecar: ");
    if (!run) return Error{run.error()};
    // On success the status is read afresh, so it shows stopped once the service is gone.
    if (!run->success()) return Error{"Nimbrel stop failed: " + utf8_lossy(run->stderr_bytes)};
    return status();
}

Result<StackStatus> Supervisor::restart() {
    // stop's error is returned as it is, and start never runs. A successful stop's status is
    // discarded.
    if (auto stopped = stop(); !stopped) return stopped;
    return start();
}

Diagnostics Supervisor::diagnostics() const {
    // The status command is only built here, never run.
    return Diagnostics{.status = status(), .sidecar = sidecar_command(resources_dir_, hq_, "status")};
}

Result<FrontendConfig> Supervisor::frontend_config() const {
    const StackStatus current = status();
    auto token = read_trimmed(token_file(hq_));
    // A missing token file and one that trims to nothing both give this error, whether or not the
    // service is alive; the URL comes from the port file either way.
    if (!token) return Error{"Nimbrel ZI Ver token file was not created."};
    return FrontendConfig{current.url, std::move(*token), current.hq, true};
}

Result<std::string> Supervisor::frontend_config_script() const {
    auto config = frontend_config();
    if (!config) return Error{config.error()};
    return config_script(*config);
}

}  // namespace nimbrel
