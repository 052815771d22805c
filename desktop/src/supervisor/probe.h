#pragma once

// Talking to the service's port: the liveness connection and the compatibility
// probe (a CORS preflight from the web view's origin).

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace nimbrel {

// The origin the embedded web view loads the UI from; the service must allow it.
inline constexpr std::string_view kWebViewOrigin = "nimbrel://localhost";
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
