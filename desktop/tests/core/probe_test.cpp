/*
 * Checks the readiness probe piece by piece. `probe_request` builds a CORS preflight for the
 * snapshot endpoint, and `is_compatible_response` judges the raw reply. `tcp_connect` only opens a
 * connection, and `probe_compatible` sends the request and judges the answer. The last suite runs
 * a fake service in a temporary HQ and lets it answer in several ways, so the whole probe can be
 * checked over a real socket against what the service recorded receiving.
 */
#include "supervisor/probe.h"

#include <gtest/gtest.h>
#include <poll.h>

#include "test_support.h"

namespace nimbrel {
namespace {

namespace fs = std::filesystem;
using test::LoopbackSocket;
using test::TempDir;

// The preflight is pinned byte for byte. Host carries host:port, and Connection: close lets the
// reply end with the connection.
TEST(ProbeRequest, IsTheExactPreflight) {
    EXPECT_EQ(probe_request("127.0.0.1", 4317),
              "OPTIONS /api/snapshot HTTP/1.1\r\n"
              "Host: 127.0.0.1:4317\r\n"
              "Origin: nimbrel://localhost\r\n"
              "Access-Control-Request-Method: GET\r\n"
              "Access-Control-Request-Headers: x-nimbrel-token\r\n"
              "Connection: close\r\n"
              "\r\n");
}

// The status line must start with exactly "HTTP/1.1 204", so case counts there and a missing
// reason phrase is accepted. The header name and origin value match in any case, but a space must
// follow the colon. A wildcard or another origin fails, as do a truncated or empty reply. The
// blank line ending the headers is not required.
TEST(IsCompatibleResponse, Needs204And11AndOurOrigin) {
    const struct {
        std::string response;
        bool compatible;
    } cases[] = {
        {"HTTP/1.1 204 No Content\r\nAccess-Control-Allow-Origin: nimbrel://localhost\r\n\r\n", true},
        {"HTTP/1.1 204 No Content\r\naccess-control-allow-origin: nimbrel://localhost\r\nvary: Origin\r\n\r\n", true},
        {"HTTP/1.1 204 No Content\r\nACCESS-CONTROL-ALLOW-ORIGIN: NIMBREL://LOCALHOST\r\n\r\n", true},
        {"HTTP/1.1 204\r\nAccess-Control-Allow-Origin: nimbrel://localhost", true},
        {"HTTP/1.0 204 No Content\r\nAccess-Control-Allow-Origin: nimbrel://localhost\r\n\r\n", false},
        {"HTTP/1.1 200 OK\r\nAccess-Control-Allow-Origin: nimbrel://localhost\r\n\r\n", false},
        {"http/1.1 204 No Content\r\nAccess-Control-Allow-Origin: nimbrel://localhost\r\n\r\n", false},
        {"HTTP/1.1 204 No Content\r\nAccess-Control-Allow-Origin: http://localhost:5173\r\n\r\n", false},
        {"HTTP/1.1 204 No Content\r\nAccess-Control-Allow-Origin: *\r\n\r\n", false},
        {"HTTP/1.1 204 No Content\r\nAccess-Control-Allow-Origin:nimbrel://localhost\r\n\r\n", false},
        {"HTTP/1.1 204 No Content\r\n\r\n", false},
        {"HTTP/1.1 20", false},
        {"", false},
    };
    // Streaming the response into the failure message shows which case broke.
    for (const auto& c : cases) {
        EXPECT_EQ(is_compatible_response(c.response), c.compatible) << c.response;
    }
}

// Of the two sockets, only the one constructed with true accepts connections, so the other yields
// a port where a connection is refused.
TEST(TcpConnect, SucceedsOnlyWhereSomethingListens) {
    LoopbackSocket listening(true);
    LoopbackSocket refusing(false);
    EXPECT_TRUE(tcp_connect("127.0.0.1", listening.port(), kLivenessTimeout));
    EXPECT_FALSE(tcp_connect("127.0.0.1", refusing.port(), kLivenessTimeout));
    EXPECT_FALSE(tcp_connect("localhost", listening.port(), kLivenessTimeout));  // not a numeric address
    // Port 0 is rejected rather than attempted.
    EXPECT_FALSE(tcp_connect("127.0.0.1", 0, kLivenessTimeout));
}

// The accepted end reads end of file at once, which shows `tcp_connect` opens and closes without
// writing a byte.
TEST(TcpConnect, SendsNothing) {
    LoopbackSocket listening(true);
    ASSERT_TRUE(tcp_connect("127.0.0.1", listening.port(), kLivenessTimeout));
    // The connection already sits in the listen backlog after `tcp_connect` returns, so accept
    // does not block.
    const int accepted = ::accept(listening.fd(), nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    char byte;
    EXPECT_EQ(::read(accepted, &byte, 1), 0);  // end of file, no data
    ::close(accepted);
}

// A refused port and an unparsable host both yield false rather than an error.
TEST(ProbeCompatible, FailsFastWithoutAService) {
    LoopbackSocket refusing(false);
    EXPECT_FALSE(probe_compatible("127.0.0.1", refusing.port()));
    EXPECT_FALSE(probe_compatible("not an address", 4317));
}

// A fake service left running for the HQ, answering in the given way.
class ProbeAgainstService : public ::testing::TestWithParam<std::pair<std::string, bool>> {
   protected:
    // Stops whatever service the HQ still runs, so a failing case leaves no process behind.
    ~ProbeAgainstService() override { test::kill_service(hq.path()); }
    TempDir hq;
};

// The fixture writes every request it received to fixture-requests under the runtime directory.
// The port comes from the HQ's port file once the service is up.
TEST_P(ProbeAgainstService, JudgesTheAnswerAndSendsTheExactRequest) {
    const auto& [response, compatible] = GetParam();
    test::start_service_directly(hq.path(), {"--fixture-response=" + response});
    const std::uint16_t port = read_port(hq.path());

    EXPECT_EQ(probe_compatible("127.0.0.1", port), compatible);
    EXPECT_EQ(test::read_file(runtime_dir(hq.path()) / "fixture-requests"),
              "OPTIONS /api/snapshot HTTP/1.1\r\n"
              "Host: 127.0.0.1:" +
                  std::to_string(port) +
                  "\r\n"
                  "Origin: nimbrel://localhost\r\n"
                  "Access-Control-Request-Method: GET\r\n"
                  "Access-Control-Request-Headers: x-nimbrel-token\r\n"
                  "Connection: close\r\n"
                  "\r\n");
}

// Only "ok" is compatible. Each parameter also names the generated test through `test_name`.
INSTANTIATE_TEST_SUITE_P(Answers, ProbeAgainstService,
                         ::testing::Values(std::pair<std::string, bool>{"ok", true},
                                           std::pair<std::string, bool>{"http10", false},
                                           std::pair<std::string, bool>{"status200", false},
                                           std::pair<std::string, bool>{"other-origin", false},
                                           // a good answer on a connection held open past the read timeout
                                           std::pair<std::string, bool>{"hold", false}),
                         [](const auto& info) { return test::test_name(info.param.first); });

}  // namespace
}  // namespace nimbrel
