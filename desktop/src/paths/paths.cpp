/*
 * Finds the HQ directory and the files in its runtime directory, reads and writes them, and checks
 * that paths stay inside the HQ. The HQ is taken from NIMBREL_HQ, then VELMORA_HQ, then a --hq
 * argument read from /proc/self/cmdline, then home/.nimbrel, and last a relative .nimbrel. Runtime
 * files have fixed names under hq/runtime, which create_runtime_dir makes private to the user. Pid
 * and port values are read trimmed and parsed as unsigned decimals with an overflow check, and the
 * port falls back to kDefaultPort. Failures come back as empty optionals or Result errors.
 */
#include "paths/paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <system_error>

#include "paths/posix.h"

namespace nimbrel {
namespace fs = std::filesystem;

namespace {

// An environment variable that counts as an HQ: set, valid UTF-8 and not blank.
std::optional<std::string> env_hq(const char* name) {
    auto value = env_text(name);
    // A blank or non-UTF-8 value counts as unset, so the next source is tried.
    if (!value || is_blank(*value)) return std::nullopt;
    return value;
}

// Reads a whole file; nothing on any failure (a directory included).
std::optional<std::string> read_file(const fs::path& file) {
    const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return std::nullopt;
    return read_to_end(fd.get());
}

template <class Unsigned>
std::optional<Unsigned> parse_unsigned(std::string_view text) {
    // One leading plus is accepted, so a lone "+" becomes empty and is rejected, while "-1" fails
    // on its first character.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checking after every digit keeps the 64-bit sum from overflowing, because it never
        // exceeds the target's maximum before the next multiply. For a port, "70000" fails here at
        // the last digit, and the default port is used.
        if (value > std::numeric_limits<Unsigned>::max()) return std::nullopt;
    }
    return static_cast<Unsigned>(value);
}

}  // namespace

// --- HQ resolution --------------------------------------------------------------

std::filesystem::path default_hq() {
    return default_hq(process_args());
}

std::filesystem::path default_hq(const std::vector<std::string>& args) {
    if (auto value = env_hq("NIMBREL_HQ")) {
        debug_log("default_hq env " + *value);
        return fs::path(*value);
    }
    if (auto value = env_hq("VELMORA_HQ")) {
        debug_log("default_hq legacy env " + *value);
        return fs::path(*value);
    }
    if (auto value = hq_from_args(args)) {
        debug_log("default_hq arg " + utf8_lossy(*value));
        return fs::path(*value);
    }
    if (auto home = home_dir()) {
        fs::path hq = *home / ".nimbrel";
        debug_log("default_hq home " + path_text(hq));
        return hq;
    }
    // A relative path, resolved against the working directory when used.
    return fs::path(".nimbrel");
}

std::optional<std::string> hq_from_args(const std::vector<std::string>& args) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        // The first --hq followed by a non-blank value wins. For ["app","--hq","","--hq","/x"],
        // the blank value is skipped and "/x" is returned; a trailing --hq with no value is
        // ignored.
        if (args[i - 1] == "--hq" && !is_blank(args[i])) return args[i];
    }
    return std::nullopt;
}

Result<void> check_hq_args(const std::vector<std::string>& args) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        // Every --hq value is checked, not only the one hq_from_args would choose.
        if (args[i - 1] == "--hq" && !is_valid_utf8(args[i])) {
            return Error{"the --hq path is not valid UTF-8: " + utf8_lossy(args[i])};
        }
    }
    return {};
}

std::vector<std::string> process_args() {
    std::vector<std::string> args;
    const auto cmdline = read_file("/proc/self/cmdline");
    if (!cmdline) return args;
    std::string_view rest = *cmdline;
    // Arguments are separated by NULs. "app\0--hq\0/x\0" gives three entries, because the final
    // NUL empties the rest and ends the loop. Without a final NUL, the last piece is taken whole.
    while (!rest.empty()) {
        const auto end = rest.find('\0');
        args.emplace_back(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return args;
}

std::optional<std::string> env_text(const char* name) {
    const char* value = std::getenv(name);
    // Invalid UTF-8 is treated like an unset variable.
    if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

std::optional<std::filesystem::path> home_dir() {
    // An empty HOME is skipped in favour of the password database entry.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return fs::path(home);
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it has no suggested size, and 16384 bytes are used then.
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && *found->pw_dir != '\0') {
        return fs::path(found->pw_dir);
    }
    return std::nullopt;
}

// --- Runtime files ----------------------------------------------------------------

std::filesystem::path runtime_dir(const fs::path& hq) {
    return hq / "runtime";
}
std::filesystem::path pid_file(const fs::path& hq) {
    return runtime_dir(hq) / "zi-ver.pid";
}
std::filesystem::path port_file(const fs::path& hq) {
    return runtime_dir(hq) / "zi-ver.port";
}
std::filesystem::path token_file(const fs::path& hq) {
    return runtime_dir(hq) / "zi-ver.token";
}
std::filesystem::path desktop_log_path(const fs::path& hq) {
    return runtime_dir(hq) / "desktop.log";
}
std::filesystem::path hq_web_log(const fs::path& hq) {
    return runtime_dir(hq) / "zi-ver.log";
}

Result<void> create_runtime_dir(const fs::path& hq) {
    std::error_code error;
    fs::create_directories(hq, error);
    if (error) return Error{error.message()};
    // Only this user may swap the port and token files the UI trusts, whatever
    // the umask; the HQ above it keeps the usual modes.
    if (::mkdir(runtime_dir(hq).c_str(), 0700) != 0 && errno != EEXIST) return errno_error(errno);
    // An existing file with the runtime name makes mkdir fail with EEXIST, so a separate directory
    // check is needed.
    if (!fs::is_directory(runtime_dir(hq), error)) return errno_error(ENOTDIR);
    return {};
}

Result<void> append_file(const fs::path& file, std::string_view bytes) {
    // The 0666 mode is narrowed by the umask.
    UniqueFd fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (!fd) return errno_error(errno);
    // Short writes advance through the bytes until all are written, and interrupted writes are
    // retried. The descriptor is then taken out of UniqueFd and closed by hand, so that the result
    // of close can be checked.
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno_error(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    // A late write error (a full disk over NFS, say) shows only at close.
    if (::close(fd.release()) != 0 && errno != EINTR) return errno_error(errno);
    return {};
}

std::optional<std::string> read_trimmed(const fs::path& file) {
    const auto content = read_file(file);
    if (!content || !is_valid_utf8(*content)) return std::nullopt;
    const std::string_view trimmed = trim(*content);
    // A file holding only whitespace counts as having no value.
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

std::optional<std::uint32_t> parse_pid(std::string_view text) {
    return parse_unsigned<std::uint32_t>(text);
}

std::uint16_t parse_port(const std::optional<std::string>& text) {
    if (!text) return kDefaultPort;
    // A missing or unparsable port file gives the default port.
    return parse_unsigned<std::uint16_t>(*text).value_or(kDefaultPort);
}

std::optional<std::uint32_t> read_pid(const fs::path& hq) {
    const auto text = read_trimmed(pid_file(hq));
    if (!text) return std::nullopt;
    return parse_pid(*text);
}

std::uint16_t read_port(const fs::path& hq) {
    return parse_port(read_trimmed(port_file(hq)));
}

// --- Debug log ----------------------------------------------------------------

void debug_log(std::string_view message) {
    // Logging happens only while this variable names a file. Each message is appended as its own
    // line, the file is opened anew each time, and write errors are dropped.
    const auto file = env_text("NIMBREL_DESKTOP_DEBUG_LOG");
    if (!file) return;
    std::string line(message);
    line.push_back('\n');
    (void)append_file(*file, line);
}

// --- Containment ----------------------------------------------------------------

Result<std::filesystem::path> ensure_inside_hq(const fs::path& hq, const fs::path& relative) {
    const fs::path joined = hq / relative;
    std::error_code error;
    // canonical needs both paths to exist, so a missing target is an error rather than a pass.
    const fs::path canonical_hq = fs::canonical(hq, error);
    if (error) return Error{error.message()};
    fs::path target = fs::canonical(joined, error);
    if (error) return Error{error.message()};
    // Component by component, so that "/x/hq-other" is not inside "/x/hq".
    const auto [hq_end, _] = std::mismatch(canonical_hq.begin(), canonical_hq.end(), target.begin(), target.end());
    // For the HQ /x/hq, the target /x/hq/a leaves the mismatch at the HQ's end and passes, and the
    // HQ itself also passes. The target /x/hq-other differs at its last component and is refused.
    if (hq_end != canonical_hq.end()) return Error{"Path is outside Nimbrel HQ."};
    return target;
}

}  // namespace nimbrel
