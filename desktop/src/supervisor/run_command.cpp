// Running one service command to completion with posix_spawn: no fork of a
// possibly multi-threaded application, and exec failures come back as errors.

#include "supervisor/run_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "paths/posix.h"

extern char** environ;

namespace nimbrel {
namespace fs = std::filesystem;

// A bare program name is looked up through the PATH the child will get, not ours.
// Returns the name to exec (relative entries stay relative: the child resolves
// them after changing to cwd), or the platform's text as the usual lookup gives
// it: "Permission denied" when some entry holds the name but it cannot be run,
// else "No such file or directory".
Result<std::string> find_in_path(const std::string& name, std::string_view path_value, const fs::path& cwd) {
    bool denied = false;
    for (;;) {
        const auto colon = path_value.find(':');
        std::string dir(path_value.substr(0, colon));
        if (dir.empty()) dir = ".";
        const std::string candidate = dir + "/" + name;
        const fs::path seen_from_here = fs::path(dir).is_absolute() ? fs::path(candidate) : cwd / candidate;
        struct stat info {};
        if (::stat(seen_from_here.c_str(), &info) == 0) {
            if (S_ISREG(info.st_mode) && ::access(seen_from_here.c_str(), X_OK) == 0) return candidate;
            denied = true;
        }
        if (colon == std::string_view::npos) return errno_error(denied ? EACCES : ENOENT);
        path_value.remove_prefix(colon + 1);
    }
}

namespace {

struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

// Reads whatever is queued in a pipe right now, without waiting for more.
void read_queued(int fd, std::string& sink) {
    int queued = 0;
    if (::ioctl(fd, FIONREAD, &queued) != 0) return;
    char buffer[65536];
    while (queued > 0) {
        const ssize_t n = ::read(fd, buffer, std::min<std::size_t>(sizeof buffer, static_cast<std::size_t>(queued)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        sink.append(buffer, static_cast<std::size_t>(n));
        queued -= static_cast<int>(n);
    }
}

// Ends a child the capture gave up on, with whatever it started in its
// process group, so that no zombie is left behind. Safe by pid: an unreaped
// child's pid (and so its group's id) cannot have been reused.
void kill_and_reap(pid_t pid) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Captures both pipes while the child runs and reaps it. The run ends when the
// child exits, not when its pipes close: a background process it leaves behind
// (the service's own start puts one there) may hold them open for as long as it
// lives. Everything the child wrote is in the pipes by the time it has exited,
// so it is all read. A failing poll or waitpid, the deadline or a cancellation
// kills and reaps the child and gives an error.
Result<int> capture_until_exit(pid_t pid, int out_fd, int err_fd, std::string& out, std::string& err,
                               const RunLimits& limits) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limits.deadline;
    // The child's exit wakes poll through a pidfd; without one (kernels before
    // 5.3) poll wakes in short slices to ask waitpid.
    const UniqueFd exit_fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    const int cancel_fd = limits.cancellation != nullptr ? limits.cancellation->fd() : -1;
    pollfd fds[4] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}, {exit_fd.get(), POLLIN, 0}, {cancel_fd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    char buffer[65536];
    int wait_status = 0;
    for (;;) {
        // Never a blocking wait, even with both pipes at end of file: the
        // deadline and a cancellation still have to be heard.
        const pid_t reaped = ::waitpid(pid, &wait_status, WNOHANG);
        if (reaped == pid) break;
        if (reaped < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            // ECHILD: someone else has reaped it already; there is nothing left to end.
            if (error != ECHILD) kill_and_reap(pid);
            return errno_error(error);
        }
        if (limits.cancellation != nullptr && limits.cancellation->cancelled()) {
            kill_and_reap(pid);
            return Error{kCancelledText};
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            kill_and_reap(pid);
            return Error{"the command did not finish within " + std::to_string(limits.deadline.count() / 1000) +
                         " seconds"};
        }
        const int wait_ms = static_cast<int>(exit_fd ? left : std::min<long long>(left, 20));
        if (::poll(fds, 4, wait_ms) < 0) {
            if (errno == EINTR) continue;  // revents are stale: a read now could block
            const int error = errno;
            kill_and_reap(pid);
            return errno_error(error);
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;  // poll ignores negative descriptors
            }
        }
    }
    for (int i = 0; i < 2; ++i) {
        if (fds[i].fd >= 0) read_queued(fds[i].fd, *sinks[i]);
    }
    return wait_status;
}

}  // namespace

Result<CommandRun> run_command(const SidecarCommand& command) {
    return run_command(command, RunLimits{});
}

Result<CommandRun> run_command(const SidecarCommand& command, const RunLimits& limits) {
    const std::string path_value = desktop_path_value();

    std::string program = command.command;
    if (program.find('/') == std::string::npos) {
        auto found = find_in_path(program, path_value, command.cwd);
        if (!found) return Error{found.error()};
        program = std::move(*found);
    }

    std::vector<std::string> environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "PATH=", 5) != 0) environment.emplace_back(*entry);
    }
    environment.push_back("PATH=" + path_value);
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    // The program sees its name as given ("node"), as with the usual PATH lookup.
    std::vector<std::string> arguments{command.command};
    arguments.insert(arguments.end(), command.args.begin(), command.args.end());
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    int out_pipe[2];
    int err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) return errno_error(errno);
    UniqueFd out_read(out_pipe[0]), out_write(out_pipe[1]);
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) return errno_error(errno);
    UniqueFd err_read(err_pipe[0]), err_write(err_pipe[1]);

    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, out_write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, err_write.get(), STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&setup.actions, command.cwd.c_str());
    // Nothing of this process reaches the service but the three standard
    // streams: not the web engine's shared memory, not a socket the toolkit opened.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
    // The child starts with every signal unblocked and at its default action,
    // whatever this process (or the calling thread) has set up.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setsigdefault(&setup.attributes, &all);
    // A group of its own, so that a command given up on ends with everything it started.
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    pid_t pid = 0;
    const int spawn_error =
        ::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(), envp.data());
    if (spawn_error != 0) return errno_error(spawn_error);

    out_write.reset();
    err_write.reset();
    CommandRun run;
    const auto status =
        capture_until_exit(pid, out_read.get(), err_read.get(), run.stdout_bytes, run.stderr_bytes, limits);
    if (!status) return Error{status.error()};
    run.wait_status = *status;
    return run;
}

}  // namespace nimbrel
