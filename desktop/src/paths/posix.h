#pragma once

// Small POSIX helpers the core's units share: an owned file descriptor, reading
// one to its end, and the platform's text for an errno value.

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>

#include "paths/result.h"

namespace nimbrel {

// Closes the descriptor it owns when it goes out of scope.
class UniqueFd {
   public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Gives up ownership without closing.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

   private:
    int fd_;
};

// Reads a file or socket until end of file; nothing on any read error (a
// socket's receive timeout included).
inline std::optional<std::string> read_to_end(int fd) {
    std::string content;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            content.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            return content;
        } else if (errno != EINTR) {
            return std::nullopt;
        }
    }
}

// The platform's message for an errno value, e.g. "No such file or directory".
inline std::string errno_text(int error) {
    return std::system_category().message(error);
}
inline Error errno_error(int error) {
    return Error{errno_text(error)};
}

}  // namespace nimbrel
