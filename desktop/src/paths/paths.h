#pragma once

// The HQ and its runtime files: choosing the HQ at start-up, where each runtime
// file lives and how it is read, the opt-in debug log, and keeping user paths
// inside the HQ. Synchronous file-system and environment work, no state.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "paths/result.h"
#include "paths/text.h"

namespace nimbrel {

// The port assumed when zi-ver.port is absent or invalid.
inline constexpr std::uint16_t kDefaultPort = 4317;

// --- HQ resolution --------------------------------------------------------

// The HQ for this process: NIMBREL_HQ, then VELMORA_HQ, then a "--hq PATH" pair
// in the process's own arguments, then ~/.nimbrel, then the relative ".nimbrel".
// Writes one "default_hq ..." line to the debug log. Never fails.
std::filesystem::path default_hq();

// The same, with the argument list given (program path first) instead of the
// process's own. The environment and home directory are still read.
std::filesystem::path default_hq(const std::vector<std::string>& args);

// The first "--hq" pair whose value is not blank, untrimmed; nothing otherwise.
std::optional<std::string> hq_from_args(const std::vector<std::string>& args);

// Fails for a "--hq" value that is not valid UTF-8, as NIMBREL_HQ would be
// refused: such a path cannot be handed on as text without becoming another.
Result<void> check_hq_args(const std::vector<std::string>& args);

// The process's own arguments, program path first (read from /proc/self/cmdline).
std::vector<std::string> process_args();

// An environment variable's value when it is set and valid UTF-8; nothing otherwise.
std::optional<std::string> env_text(const char* name);

// The current user's home directory: $HOME when set and non-empty, else the
// password database entry; nothing when neither gives one.
std::optional<std::filesystem::path> home_dir();

// --- Runtime files ----------------------------------------------------------

std::filesystem::path runtime_dir(const std::filesystem::path& hq);       // hq/runtime
std::filesystem::path pid_file(const std::filesystem::path& hq);          // hq/runtime/zi-ver.pid
std::filesystem::path port_file(const std::filesystem::path& hq);         // hq/runtime/zi-ver.port
std::filesystem::path token_file(const std::filesystem::path& hq);        // hq/runtime/zi-ver.token
std::filesystem::path desktop_log_path(const std::filesystem::path& hq);  // hq/runtime/desktop.log

// The service's own log, hq/runtime/zi-ver.log. Pure path arithmetic.
std::filesystem::path hq_web_log(const std::filesystem::path& hq);

// Creates hq/runtime with every missing parent: the parents with mode 0777
// before the umask, runtime itself with 0700.
Result<void> create_runtime_dir(const std::filesystem::path& hq);

// Appends the bytes to the file, creating it when missing (mode 0666 before the
// umask). The error is the platform's text; bytes already written stay.
Result<void> append_file(const std::filesystem::path& file, std::string_view bytes);

// A whole file as UTF-8 text, trimmed. Nothing when the read fails, the bytes
// are not UTF-8, or the trimmed text is empty.
std::optional<std::string> read_trimmed(const std::filesystem::path& file);

// Decimal unsigned 32-bit process id with an optional leading "+"; nothing else.
std::optional<std::uint32_t> parse_pid(std::string_view text);

// Decimal unsigned 16-bit port with an optional leading "+"; kDefaultPort when
// absent or invalid.
std::uint16_t parse_port(const std::optional<std::string>& text);

std::optional<std::uint32_t> read_pid(const std::filesystem::path& hq);
std::uint16_t read_port(const std::filesystem::path& hq);

// --- Debug log ----------------------------------------------------------------

// Appends the message and a line feed to the file named by
// NIMBREL_DESKTOP_DEBUG_LOG, when that variable is set. Never fails, never reports.
void debug_log(std::string_view message);

// --- Containment ----------------------------------------------------------------

// The canonical absolute path of hq/relative when it lies inside the HQ (the HQ
// itself included), else "Path is outside Nimbrel HQ.", or the platform's error
// text when either path cannot be canonicalised.
Result<std::filesystem::path> ensure_inside_hq(const std::filesystem::path& hq, const std::filesystem::path& relative);

}  // namespace nimbrel
