#pragma once

// Talking to the service's port: the liveness connection and the compatibility
// probe (a CORS preflight from the web view's origin).

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace nimbrel {

namespace detail {
// "scheme://host" from the two parts, at compile time.
template <std::size_t S, std::size_t H>
constexpr std::array<char, S + H + 2> origin_of(const char (&scheme)[S], const char (&host)[H]) {
    std::array<char, S + H + 2> out{};
    std::size_t i = 0;
    for (std::size_t k = 0; k + 1 < S; ++k) out[i++] = scheme[k];
    for (const char c : {':', '/', '/'}) out[i++] = c;
    for (std::size_t k = 0; k + 1 < H; ++k) out[i++] = host[k];
    return out;
}
}  // namespace detail

// The origin the embedded web view loads the UI from, spelled once for the
// shell (which serves it) and the probe (which sends it); the service must allow it.
inline constexpr char kWebViewScheme[] = "nimbrel";
inline constexpr char kWebViewHost[] = "localhost";
inline constexpr auto kWebViewOriginChars = detail::origin_of(kWebViewScheme, kWebViewHost);
inline constexpr std::string_view kWebViewOrigin{kWebViewOriginChars.data(), kWebViewOriginChars.size() - 1};
static_assert(kWebViewOrigin == "nimbrel://localhost");
// The service listens on loopback only.
inline constexpr std::string_view kServiceHost = "127.0.0.1";

inline constexpr std::chrono::milliseconds kLivenessTimeout{250};
inline constexpr std::chrono::milliseconds kProbeConnectTimeout{500};
inline constexpr std::chrono::milliseconds kProbeIoTimeout{700};

// Opens a TCP connection to host:port (a numeric IPv4 or IPv6 address) within
// the timeout and closes it at once without sending anything.
bool tcp_connect(std::string_view host, std::uint16_t port, std::chrono::milliseconds timeout);

// The exact preflight request the probe sends.
std::string probe_request(std::string_view host, std::uint16_t port);

// A "HTTP/1.1 204" response that allows the web view's origin.
bool is_compatible_response(std::string_view response);

// Sends the preflight and judges the whole response; any failure is "incompatible".
bool probe_compatible(std::string_view host, std::uint16_t port);

}  // namespace nimbrel
