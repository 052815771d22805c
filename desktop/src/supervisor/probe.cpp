/*
 * Checks whether something listening on a numeric address answers like the service. It sends a
 * CORS preflight for the web view's origin and inspects the reply. tcp_connect and
 * probe_compatible both go through socket_address and connect_within. probe_compatible then sets
 * timeouts, sends with send_all, reads until the peer closes and tests the text. Any failure
 * yields false.
 */
#include "supervisor/probe.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "paths/posix.h"
#include "paths/text.h"

namespace nimbrel {
namespace {

struct Address {
    // Large enough for either address family; length records how much of it is used.
    sockaddr_storage storage{};
    socklen_t length = 0;
};

// A numeric IPv4 or IPv6 address and a port; nothing when the host is not one.
std::optional<Address> socket_address(std::string_view host, std::uint16_t port) {
    const std::string text(host);
    Address address;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address.storage);
    // Only numeric text is accepted and no name is resolved, so "localhost" yields nothing and
    // both probes report false.
    if (::inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        address.length = sizeof(sockaddr_in);
        return address;
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address.storage);
    if (::inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        address.length = sizeof(sockaddr_in6);
        return address;
    }
    return std::nullopt;
}

// Connects within the timeout; the socket is blocking again on success.
bool connect_within(UniqueFd& socket, const Address& address, std::chrono::milliseconds timeout) {
    socket.reset(::socket(address.storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket) return false;
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address.storage), address.length) != 0) {
        if (errno != EINPROGRESS) return false;
        pollfd pending{socket.get(), POLLOUT, 0};
        // The remaining time is recomputed on each pass, so a poll cut short by a signal does not
        // extend the total wait. A negative remainder polls once without waiting.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            const int ready = ::poll(&pending, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
            if (ready > 0) break;
            if (ready == 0 || errno != EINTR) return false;
        }
        int error = 0;
        socklen_t size = sizeof error;
        // Writability only shows that the attempt finished; SO_ERROR tells whether it succeeded.
        if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return false;
    }
    const int flags = ::fcntl(socket.get(), F_GETFL);
    // Blocking mode is restored so that later sends and reads wait, bounded by the timeouts the
    // caller sets afterwards.
    return flags >= 0 && ::fcntl(socket.get(), F_SETFL, flags & ~O_NONBLOCK) == 0;
}

void set_timeout(int fd, int option, std::chrono::milliseconds timeout) {
    timeval value{};
    // Splits milliseconds for timeval, so 1500 ms gives 1 s and 500000 µs.
    value.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    value.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    (void)::setsockopt(fd, SOL_SOCKET, option, &value, sizeof value);  // failure is ignored
}

bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE, and short
        // sends loop on the rest.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

bool tcp_connect(std::string_view host, std::uint16_t port, std::chrono::milliseconds timeout) {
    const auto address = socket_address(host, port);
    if (!address) return false;
    UniqueFd socket;
    return connect_within(socket, *address, timeout);
}

std::string probe_request(std::string_view host, std::uint16_t port) {
    std::string request = "OPTIONS /api/snapshot HTTP/1.1\r\n";
    request += "Host: " + std::string(host) + ":" + std::to_string(port) + "\r\n";
    request += "Origin: " + std::string(kWebViewOrigin) + "\r\n";
    request += "Access-Control-Request-Method: GET\r\n";
    request += "Access-Control-Request-Headers: x-nimbrel-token\r\n";
    // Asks the server to close after replying, which lets read_to_end reach end of file.
    request += "Connection: close\r\n";
    request += "\r\n";
    return request;
}

bool is_compatible_response(std::string_view response) {
    // The status line must start with HTTP/1.1 204. The header is then searched in an
    // ASCII-lowercased copy of the whole reply, body included, so its name matches in any case.
    if (response.size() < 12 || response.substr(0, 12) != "HTTP/1.1 204") return false;
    std::string lower(response);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower.find("access-control-allow-origin: " + std::string(kWebViewOrigin)) != std::string::npos;
}

bool probe_compatible(std::string_view host, std::uint16_t port) {
    const auto address = socket_address(host, port);
    if (!address) return false;
    UniqueFd socket;
    if (!connect_within(socket, *address, kProbeConnectTimeout)) return false;
    set_timeout(socket.get(), SO_RCVTIMEO, kProbeIoTimeout);
    set_timeout(socket.get(), SO_SNDTIMEO, kProbeIoTimeout);
    if (!send_all(socket.get(), probe_request(host, port))) return false;
    const auto response = read_to_end(socket.get());
    // A receive timeout makes read_to_end return nothing, and a reply that is not valid UTF-8
    // counts as incompatible.
    if (!response || !is_valid_utf8(*response)) return false;
    return is_compatible_response(*response);
}

}  // namespace nimbrel
