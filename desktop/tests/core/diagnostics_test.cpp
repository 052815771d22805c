/*
 * Tests the desktop log entries, the web view's configuration script and the supervisor's outputs
 * against exact strings. The log and script cases call the formatters directly. The
 * SupervisorOutputs fixture points NIMBREL_HQ at a temporary directory and writes the runtime
 * files by hand. Where a live service is needed, it adds a listening loopback socket, so that
 * Supervisor reads them as it would a real service without starting one.
 */
#include "supervisor/diagnostics.h"

#include <gtest/gtest.h>

#include "supervisor/supervisor.h"
#include "test_support.h"

namespace nimbrel {
namespace {

namespace fs = std::filesystem;
using test::FakeResources;
using test::LoopbackSocket;
using test::ScopedEnv;
using test::TempDir;

// One command shared by the log tests. kStopLine is its expected JSON line with keys in mode,
// command, args, cwd order and a closing newline.
const SidecarCommand kStop{"bundled", "/app/node", {"/app/cli.js", "stop", "--hq", "/srv/hq", "--json"}, "/app"};
const std::string kStopLine =
    R"({"mode":"bundled","command":"/app/node","args":["/app/cli.js","stop","--hq","/srv/hq","--json"],"cwd":"/app"})"
    "\n";

// --- Desktop log ---------------------------------------------------------------------------

TEST(DesktopLogEntry, HoldsTheCommandAndOnlyTheNonEmptyBlocks) {
    // Each non-empty block is a header line, the text and one added newline, so "boom\n" ends as
    // "boom\n\n". A stray byte and a cut multi-byte sequence each become a single U+FFFD.
    const struct {
        std::string out;
        std::string err;
        std::string expected;
    } cases[] = {
        {"", "", kStopLine},
        {"", "boom\n", kStopLine + "stderr:\nboom\n\n"},
        {"{\"stopped\":true}", "", kStopLine + "stdout:\n{\"stopped\":true}\n"},
        {"out", "err", kStopLine + "stdout:\nout\nstderr:\nerr\n"},
        {"bad \xFF byte", "cut \xE2\x82", kStopLine + "stdout:\nbad \uFFFD byte\nstderr:\ncut \uFFFD\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(desktop_log_entry(kStop, c.out, c.err), c.expected) << c.out << "|" << c.err;
    }
}

TEST(DesktopLogEntry, EscapesTextsTheJsonWay) {
    const SidecarCommand odd{"development", "node", {"a\"b", "c\\d", "tab\there", "\x01", "caf\u00E9/x"}, "/r"};
    EXPECT_EQ(
        desktop_log_entry(odd, "", ""),
        R"({"mode":"development","command":"node","args":["a\"b","c\\d","tab\there","\u0001","café/x"],"cwd":"/r"})"
        "\n");
}

TEST(AppendDesktopLog, CreatesTheRuntimeDirectoryAndAppends) {
    TempDir dir;
    const fs::path hq = dir / "new/hq";
    // Neither new nor hq exists yet: the first append has to create hq/runtime, and the second
    // adds after the first entry.
    ASSERT_TRUE(append_desktop_log(hq, kStop, "", "").has_value());
    ASSERT_TRUE(append_desktop_log(hq, kStop, "bye\n", "").has_value());
    EXPECT_EQ(test::read_file(hq / "runtime/desktop.log"), kStopLine + kStopLine + "stdout:\nbye\n\n");
}

TEST(AppendDesktopLog, ReportsThePlatformText) {
    TempDir dir;
    // A directory where desktop.log should be, and an HQ under a plain file, force the two
    // failures whose platform texts are checked.
    fs::create_directories(dir / "hq/runtime/desktop.log");
    const auto is_directory = append_desktop_log(dir / "hq", kStop, "", "");
    ASSERT_FALSE(is_directory.has_value());
    EXPECT_EQ(is_directory.error(), "Is a directory");

    test::write_file(dir / "file", "");
    const auto not_directory = append_desktop_log(dir / "file/hq", kStop, "", "");
    ASSERT_FALSE(not_directory.has_value());
    EXPECT_EQ(not_directory.error(), "Not a directory");
}

// --- Configuration script -----------------------------------------------------------------------

TEST(ConfigScript, FillsTheTemplateWithSortedObjectAndLiterals) {
    const FrontendConfig config{"http://127.0.0.1:4321", "tok-123", "/srv/hq", true};
    // The object's keys come sorted (apiBase, desktop, hq, token), unlike FrontendConfig's own
    // JSON below, which keeps field order and snake_case names.
    EXPECT_EQ(config_script(config),
              R"(window.__NIMBREL_DESKTOP_CONFIG__={"apiBase":"http://127.0.0.1:4321","desktop":true,"hq":"/srv/hq",)"
              R"("token":"tok-123"};window.__NIMBREL_API_BASE__="http://127.0.0.1:4321";)"
              R"(window.__NIMBREL_TOKEN__="tok-123";)");
}

TEST(ConfigScript, EscapesQuotesAndBackslashes) {
    const FrontendConfig config{"http://127.0.0.1:4317", "a\"b\\c", "/srv/\"q\"\\hq\u00E9", true};
    EXPECT_EQ(config_script(config),
              R"(window.__NIMBREL_DESKTOP_CONFIG__={"apiBase":"http://127.0.0.1:4317","desktop":true,)"
              R"("hq":"/srv/\"q\"\\hqé","token":"a\"b\\c"};window.__NIMBREL_API_BASE__="http://127.0.0.1:4317";)"
              R"(window.__NIMBREL_TOKEN__="a\"b\\c";)");
}

TEST(FrontendConfigJson, KeepsItsKeyOrder) {
    const nlohmann::ordered_json json = FrontendConfig{"http://127.0.0.1:4317", "t", "/h", true};
    EXPECT_EQ(json.dump(), R"({"api_base":"http://127.0.0.1:4317","token":"t","hq":"/h","desktop":true})");
}

// --- Through the supervisor ------------------------------------------------------------------------

class SupervisorOutputs : public ::testing::Test {
   protected:
    // The tests below expect the supervisor's HQ to be this temporary hq directory.
    SupervisorOutputs() { env.set("NIMBREL_HQ", hq.string()).unset("NIMBREL_DESKTOP_DEBUG_LOG"); }
    TempDir dir;
    fs::path hq = dir / "hq";
    ScopedEnv env;
};

TEST_F(SupervisorOutputs, FrontendConfigTrimsTheTokenAndWorksWhileStopped) {
    test::write_file(token_file(hq), "secret-token\n");
    const Supervisor s;
    auto config = s.frontend_config();
    ASSERT_TRUE(config.has_value()) << config.error();
    // With no port file the URL falls back to port 4317, and the config comes back although
    // nothing is alive.
    EXPECT_EQ(*config, (FrontendConfig{"http://127.0.0.1:4317", "secret-token", hq.string(), true}));

    // The port file is read on each call, so the same supervisor picks up 5050.
    test::write_file(port_file(hq), "5050");
    config = s.frontend_config();
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(config->api_base, "http://127.0.0.1:5050");
}

TEST_F(SupervisorOutputs, FrontendConfigNeedsATokenEvenWhenAlive) {
    // A listening loopback socket plus any pid file makes the reading alive, since only the port
    // is connected to.
    LoopbackSocket listening(true);
    test::write_file(port_file(hq), std::to_string(listening.port()));
    test::write_file(pid_file(hq), "1");
    const Supervisor s;
    ASSERT_TRUE(s.status().alive);
    // Empty, ASCII whitespace and an ideographic space all count as a missing token, for the
    // config and the script alike.
    for (const std::string content : {"", " \n\t", "\u3000"}) {
        test::write_file(token_file(hq), content);
        const auto config = s.frontend_config();
        ASSERT_FALSE(config.has_value());
        EXPECT_EQ(config.error(), "Nimbrel ZI Ver token file was not created.");
        const auto script = s.frontend_config_script();
        ASSERT_FALSE(script.has_value());
        EXPECT_EQ(script.error(), "Nimbrel ZI Ver token file was not created.");
    }
    fs::remove(token_file(hq));
    EXPECT_EQ(s.frontend_config().error(), "Nimbrel ZI Ver token file was not created.");
}

TEST_F(SupervisorOutputs, FrontendConfigScriptUsesTheCurrentReading) {
    // Outer spaces are trimmed, but the inner quote is kept and escaped both in the object and in
    // the token literal.
    test::write_file(token_file(hq), "  tok\"en \n");
    test::write_file(port_file(hq), "4400");
    const Supervisor s;
    const auto script = s.frontend_config_script();
    ASSERT_TRUE(script.has_value()) << script.error();
    EXPECT_EQ(*script, R"(window.__NIMBREL_DESKTOP_CONFIG__={"apiBase":"http://127.0.0.1:4400","desktop":true,"hq":")" +
                           hq.string() +
                           R"(","token":"tok\"en"};window.__NIMBREL_API_BASE__="http://127.0.0.1:4400";)"
                           R"(window.__NIMBREL_TOKEN__="tok\"en";)");
}

TEST_F(SupervisorOutputs, DiagnosticsCarryStatusAndTheStatusCommand) {
    const Supervisor development;
    const nlohmann::ordered_json dev_json = development.diagnostics();
    EXPECT_EQ(dev_json["kind"], "nimbrel.desktop.diagnostics.v1");
    EXPECT_EQ(dev_json["status"], nlohmann::ordered_json(development.status()));
    // Without resources the sidecar is the development command, which runs src/cli.ts under
    // dev_root through tsx.
    EXPECT_EQ(dev_json["sidecar"]["args"],
              nlohmann::ordered_json(
                  {"--import", "tsx", (dev_root() / "src/cli.ts").string(), "status", "--hq", hq.string(), "--json"}));
    std::vector<std::string> keys;
    for (const auto& [key, value] : dev_json.items()) keys.push_back(key);
    // The diagnostics JSON keeps kind, status, sidecar in that order.
    EXPECT_EQ(keys, (std::vector<std::string>{"kind", "status", "sidecar"}));

    FakeResources resources;
    // With FakeResources the mode is bundled, and the command runs dist/cli.js with the fake node,
    // from the generated directory.
    const Supervisor bundled(resources.lookup());
    const Diagnostics diagnostics = bundled.diagnostics();
    EXPECT_EQ(diagnostics.status.sidecar_mode, "bundled");
    EXPECT_EQ(
        diagnostics.sidecar,
        (SidecarCommand{"bundled",
                        resources.node().string(),
                        {(resources.generated() / "dist/cli.js").string(), "status", "--hq", hq.string(), "--json"},
                        resources.generated().string()}));
    EXPECT_FALSE(fs::exists(runtime_dir(hq) / "fixture-calls"));  // built, never run
}

}  // namespace
}  // namespace nimbrel
