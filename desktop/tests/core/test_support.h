#pragma once

// Helpers shared by the core tests: temporary directories, environment guards,
// a resources directory whose bundled "node" is the fake service, and sockets.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "paths/paths.h"
#include "supervisor/launch_command.h"

namespace nimbrel::test {

namespace fs = std::filesystem;

// A fresh directory under the system's temporary directory, removed at the end.
class TempDir {
   public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "nimbrel-core-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
        path_ = fs::canonical(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return path_; }
    fs::path operator/(const fs::path& child) const { return path_ / child; }

   private:
    fs::path path_;
};

// Sets or unsets environment variables and restores them at the end.
class ScopedEnv {
   public:
    ScopedEnv& set(const std::string& name, const std::string& value) {
        remember(name);
        ::setenv(name.c_str(), value.c_str(), 1);
        return *this;
    }
    ScopedEnv& unset(const std::string& name) {
        remember(name);
        ::unsetenv(name.c_str());
        return *this;
    }
    ~ScopedEnv() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }

   private:
    void remember(const std::string& name) {
        if (saved_.count(name)) return;
        const char* value = std::getenv(name.c_str());
        saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

inline void write_executable(const fs::path& path, const std::string& content) {
    write_file(path, content);
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A fixture answer's name as a test name: GoogleTest allows no "-" there.
inline std::string test_name(std::string answer) {
    answer.erase(std::remove(answer.begin(), answer.end(), '-'), answer.end());
    return answer;
}

// Options handed to the fake service, e.g. {"--fixture-start=fail"}.
using FixtureOptions = std::vector<std::string>;

// A wrapper script that runs the fake service with the given options and every argument.
inline std::string fixture_script(const FixtureOptions& options) {
    std::string script = "#!/bin/sh\nexec '" NIMBREL_FAKE_SERVICE "'";
    for (const auto& option : options) script += " '" + option + "'";
    return script + " \"$@\"\n";
}

// A resources directory lookup that always answers this directory.
inline ResourceDirLookup resources_at(const fs::path& dir) {
    return [dir] { return std::optional<fs::path>(dir); };
}

// An application resources directory holding a complete generated runtime whose
// node/bin/node is the fake service.
class FakeResources {
   public:
    explicit FakeResources(const FixtureOptions& options = {}) { set_options(options); }

    void set_options(const FixtureOptions& options) {
        write_file(generated() / "dist" / "cli.js", "// entry script stand-in\n");
        fs::create_directories(generated() / "zi-ver");
        write_executable(node(), fixture_script(options));
    }

    fs::path root() const { return dir_.path(); }
    fs::path generated() const { return dir_ / "desktop/sidecar/generated"; }
    fs::path node() const { return generated() / "node/bin/node"; }
    ResourceDirLookup lookup() const { return resources_at(root()); }

   private:
    TempDir dir_;
};

// The subcommands the fake service ran for an HQ, in order.
inline std::vector<std::string> fixture_calls(const fs::path& hq) {
    return lines_of(read_file(runtime_dir(hq) / "fixture-calls"));
}

// Stops whatever served process the HQ's pid file names (test clean-up).
inline void kill_service(const fs::path& hq) {
    if (const auto pid = read_pid(hq)) ::kill(static_cast<pid_t>(*pid), SIGTERM);
}

// Runs the fake service's "start" directly, as if a service had been left running.
inline void start_service_directly(const fs::path& hq, const FixtureOptions& options) {
    SidecarCommand command{"bundled", NIMBREL_FAKE_SERVICE, options, fs::temp_directory_path().string()};
    for (const auto& arg : std::vector<std::string>{"start", "--hq", hq.string()}) command.args.push_back(arg);
    const auto run = run_command(command);
    if (!run || !run->success()) throw std::runtime_error("fake service did not start");
    // The fixture's own call record would otherwise count as a supervisor run.
    fs::remove(runtime_dir(hq) / "fixture-calls");
}

// A loopback TCP socket bound to a free port; listening only when asked. A bound
// socket that does not listen keeps the port taken and refuses connections.
class LoopbackSocket {
   public:
    explicit LoopbackSocket(bool listening) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        if (listening) ::listen(fd_, 16);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackSocket() { ::close(fd_); }
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    int fd() const { return fd_; }
    std::uint16_t port() const { return port_; }

   private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace nimbrel::test
