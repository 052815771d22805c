// The desktop shell's pieces that need no display: content serving from the
// embedded UI, the command grant and its access check, the poisoning lock and
// the command table's argument handling.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QUrl>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/app_state.h"
#include "lib/capability.h"
#include "lib/commands.h"
#include "lib/content.h"
#include "lib/download_policy.h"
#include "lib/link_policy.h"
#include "lib/navigation_policy.h"
#include "lib/platform.h"
#include "lib/poison_lock.h"
#include "lib/single_instance.h"
#include "supervisor/probe.h"

namespace nimbrel {
namespace {

// Reads the whole file as raw bytes so the comparison below is exact; a file that cannot be opened
// reads as an empty string.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Content, EveryEmbeddedFileIsTheBuiltFileByteForByte) {
    const char* dist = std::getenv("NIMBREL_UI_DIST");
    ASSERT_NE(dist, nullptr);
    size_t on_disk = 0;
    // Directories are only walked through; only regular files count toward on_disk, which is
    // compared with the embedded count at the end.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dist)) {
        if (!entry.is_regular_file()) continue;
        ++on_disk;
        const std::string key = "/" + std::filesystem::relative(entry.path(), dist).generic_string();
        const EmbeddedFile* file = find_embedded_file(key);
        ASSERT_NE(file, nullptr) << key;
        // Compression may not grow a file by 16 bytes or more. This leaves room for small overhead
        // on files that do not compress, such as already compressed fonts.
        EXPECT_LT(file->compressed_size, file->size + 16) << key;
        EXPECT_EQ(decompress(*file), read_file(entry.path())) << key;
    }
    // Together with the loop, equal counts mean the embedded set is exactly the built tree:
    // nothing is missing and nothing extra is embedded.
    EXPECT_EQ(embedded_ui_files().size(), on_disk);
}

// The root, the empty path, the extension-less "/index", unknown pages, a bare directory and a
// missing asset all fall back to "/index.html". The second loop then checks that each real
// embedded path is served as itself and never as the fallback.
TEST(Content, PathsResolveByTheFiveRulesInOrder) {
    // The fallback target must exist. Otherwise every case below would fail for an unrelated
    // reason.
    ASSERT_NE(find_embedded_file("/index.html"), nullptr);
    const struct {
        const char* request;
        const char* served;
    } cases[] = {
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/index.html", "/index.html"},
        {"/index", "/index.html"},
        {"/no/such/page", "/index.html"},
        {"/assets/", "/index.html"},
        {"/assets/missing.js", "/index.html"},
    };
    // EXPECT_STREQ compares the text, not the pointers, so the resolver may return any pointer to
    // an equal string.
    for (const auto& c : cases) EXPECT_STREQ(resolve_content(c.request).path, c.served) << c.request;
    for (const auto& file : embedded_ui_files()) EXPECT_STREQ(resolve_content(file.path).path, file.path);
}

// The extension is matched without regard to case (".SVG" gives svg). A name with no extension, or
// a dot only in a directory name as in "/dir.v2/file", gives application/octet-stream.
TEST(Content, MediaTypesFollowTheExtension) {
    EXPECT_EQ(media_type_for("/index.html"), "text/html;charset=utf-8");
    EXPECT_EQ(media_type_for("/assets/index-D9eV-KMz.js"), "text/javascript;charset=utf-8");
    EXPECT_EQ(media_type_for("/assets/index-BMtAXATu.css"), "text/css;charset=utf-8");
    EXPECT_EQ(media_type_for("/logo.SVG"), "image/svg+xml");
    EXPECT_EQ(media_type_for("/fonts/a.woff2"), "font/woff2");
    EXPECT_EQ(media_type_for("/LICENSE"), "application/octet-stream");
    EXPECT_EQ(media_type_for("/dir.v2/file"), "application/octet-stream");
    // An unknown path is served as the index page, and that page carries the HTML type, not the
    // type of the requested name.
    const Content page = serve_content("/anything");
    EXPECT_EQ(page.media_type, "text/html;charset=utf-8");
    EXPECT_EQ(page.path, "/index.html");
}

// The built-in grant covers only the window "main", is marked local, and names exactly nine
// commands. Each of them must also be known to the command table, so the grant names no command
// the host cannot run.
TEST(Capability, TheCompiledGrantCoversExactlyTheNineCommandsForMain) {
    const Capability& grant = app_capability();
    EXPECT_EQ(grant.windows, QStringList{"main"});
    EXPECT_TRUE(grant.local);
    EXPECT_EQ(grant.commands, (QSet<QString>{"desktop_status", "desktop_runtime_config", "start_nimbrel",
                                             "stop_nimbrel", "restart_nimbrel", "open_hq_folder", "open_runtime_log",
                                             "reveal_report", "copy_diagnostics"}));
    for (const auto& command : grant.commands) EXPECT_TRUE(is_known_command(command)) << command.toStdString();
}

TEST(Capability, AccessCheckByCommandWindowAndOrigin) {
    const Capability& grant = app_capability();
    const struct {
        const char* command;
        const char* window;
        const char* url;
        bool allowed;
    } cases[] = {
        {"desktop_status", "main", "nimbrel://localhost/index.html", true},
        {"desktop_status", "main", "nimbrel://localhost/", true},
        {"desktop_status", "main", "http://127.0.0.1:4317/", true},
        {"desktop_status", "main", "http://127.0.0.1:4317", true},
        {"desktop_status", "main", "http://127.0.0.1:9999/deep/path?q=1", true},
        {"desktop_status", "main", "http://localhost:5173/", true},
        {"desktop_status", "main", "http://127.0.0.1/", true},
        {"desktop_status", "main", "https://127.0.0.1:4317/", false},
        {"desktop_status", "main", "http://127.0.0.2:4317/", false},
        {"desktop_status", "main", "http://example.com/", false},
        {"desktop_status", "main", "http://127.0.0.1.example.com:4317/", false},
        {"desktop_status", "main", "http://localhost.evil:80/", false},
        {"desktop_status", "main", "nimbrel://other/index.html", false},
        {"desktop_status", "main", "file:///etc/passwd", false},
        {"desktop_status", "main", "about:blank", false},
        {"desktop_status", "window-1", "nimbrel://localhost/index.html", false},
        {"desktop_status", "", "nimbrel://localhost/index.html", false},
        {"plugin:notification|notify", "main", "nimbrel://localhost/index.html", false},
        {"Desktop_Status", "main", "nimbrel://localhost/index.html", false},
        {"reveal_report", "main", "http://localhost:1/", true},
    };
    // The command, window and URL are printed on failure, so a failing row can be found among the
    // twenty cases.
    for (const auto& c : cases) {
        EXPECT_EQ(access_allowed(grant, c.command, c.window, QUrl(c.url)), c.allowed)
            << c.command << " " << c.window << " " << c.url;
    }
}

TEST(Capability, TheGrantNarrowsToTheOneOriginTheWindowShows) {
    const Capability& grant = app_capability();
    const struct {
        const char* window_origin;
        const char* url;
        bool allowed;
    } cases[] = {
        // The embedded UI needs no remote page at all.
        {"nimbrel://localhost", "nimbrel://localhost/index.html", true},
        {"nimbrel://localhost", "http://127.0.0.1:4317/", false},
        // A development build's service: that origin alone, not another loopback port.
        {"http://127.0.0.1:5000", "http://127.0.0.1:5000/", true},
        {"http://127.0.0.1:5000", "http://127.0.0.1:5000/deep/path", true},
        {"http://127.0.0.1:5000", "http://127.0.0.1:4317/", false},
        {"http://127.0.0.1:5000", "http://localhost:5000/", false},
        // An origin the grant never covered gains nothing.
        {"http://example.com", "http://example.com/", false},
    };
    for (const auto& c : cases) {
        // Narrowing builds a new Capability, and the shared grant stays as compiled for the next
        // case.
        const Capability narrowed = narrowed_to_origin(grant, c.window_origin);
        EXPECT_EQ(access_allowed(narrowed, "desktop_status", "main", QUrl(c.url)), c.allowed)
            << c.window_origin << " " << c.url;
    }
}

TEST(Downloads, OnlyObjectUrlsOfTheUisOwnOriginAreAccepted) {
    const struct {
        const char* url;
        bool accepted;
    } cases[] = {
        {"blob:nimbrel://localhost/5f1c2a9e-0000-4000-8000-000000000001", true},
        {"blob:http://127.0.0.1:4317/5f1c2a9e-0000-4000-8000-000000000001", false},
        {"blob:null/5f1c2a9e-0000-4000-8000-000000000001", false},
        {"blob:nimbrel://other/5f1c2a9e", false},
        {"nimbrel://localhost/index.html", false},
        {"http://127.0.0.1:4317/api/documents/x/download", false},
        {"data:text/plain,x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_own_blob_url(QUrl(c.url)), c.accepted) << c.url;
}

TEST(Navigation, TheWindowLoadsTheOriginTheCompatibilityProbeSends) {
    // The service allows exactly the probe's origin; a window on any other
    // could not reach it, and the probe would call a compatible service foreign.
    EXPECT_EQ(own_origin().toStdString(), kWebViewOrigin);
    // The URL the main window opens must itself count as the own origin; otherwise the window
    // could not keep its first page.
    EXPECT_TRUE(is_own_origin(main_window_url()));
}

// For the main frame, the own origin loads whatever its path, query or fragment, but a different
// host or an added port is refused. http and https addresses, loopback included, are sent to the
// outside opener. Other schemes, a URL with no host and an empty URL are refused.
TEST(Navigation, TheMainFrameStaysOnTheOwnOriginAndWebAddressesLeave) {
    const struct {
        const char* url;
        bool main_frame;
        Navigation verdict;
    } cases[] = {
        {"nimbrel://localhost/index.html", true, Navigation::load},
        {"nimbrel://localhost/settings?x=1#y", true, Navigation::load},
        {"nimbrel://other/index.html", true, Navigation::refuse},
        {"nimbrel://localhost:8080/", true, Navigation::refuse},
        {"http://127.0.0.1:4317/", true, Navigation::open_outside},
        {"http://localhost:5173/", true, Navigation::open_outside},
        {"https://example.com/a", true, Navigation::open_outside},
        {"file:///etc/passwd", true, Navigation::refuse},
        {"data:text/html,<p>x</p>", true, Navigation::refuse},
        {"javascript:alert(1)", true, Navigation::refuse},
        {"about:blank", true, Navigation::refuse},
        {"http:///no-host", true, Navigation::refuse},
        {"", true, Navigation::refuse},
        // Frames get neither the bridge nor the configuration; they load as the page asks.
        {"http://127.0.0.2:9/frame", false, Navigation::load},
    };
    // The URL is printed with each failure so a wrong verdict names its case.
    for (const auto& c : cases) EXPECT_EQ(judge_navigation(QUrl(c.url), c.main_frame), c.verdict) << c.url;
}

// A permission that no definition provides makes parsing fail with the error text checked below. A
// permission definition that carries a deny list is also rejected.
TEST(Capability, AnUnknownPermissionOrADenyListIsRejected) {
    Capability grant;
    QString error;
    // The empty list of definitions means no permission exists, so "nope" cannot resolve.
    EXPECT_FALSE(parse_capability(R"({"windows":["main"],"permissions":["nope"]})", {}, &grant, &error));
    EXPECT_EQ(error, "capability: unknown permission nope");
    EXPECT_FALSE(parse_capability(R"({"permissions":["p"]})",
                                  {R"({"identifier":"p","commands":{"allow":["a"],"deny":["b"]}})"}, &grant, &error));
}

// lock() gives an optional-like guard, and **guard reaches the value. A scope that ends normally
// leaves the lock usable. If a holder leaves by an exception, the lock is marked poisoned and
// every later lock() returns an empty guard.
TEST(PoisonLock, AHolderLeavingByAnExceptionPoisonsItForEveryLaterTaker) {
    PoisonLock<int> lock(1);
    {
        auto guard = lock.lock();
        ASSERT_TRUE(guard);
        **guard = 2;
    }
    EXPECT_FALSE(lock.is_poisoned());
    EXPECT_THROW(
        {
            auto guard = lock.lock();
            **guard = 3;
            throw std::runtime_error("boom");
        },
        std::runtime_error);
    EXPECT_TRUE(lock.is_poisoned());
    // The second call shows that poisoning lasts: it is not cleared by one refused taker.
    EXPECT_FALSE(lock.lock().has_value());
    EXPECT_FALSE(lock.lock().has_value());
}

// when_supervisor_free runs work at once when no background restart is marked. Otherwise it queues
// the work. Clearing the mark runs the queue in call order until some work marks a restart again;
// the rest then waits for the next clear.
TEST(AppState, WorkWaitsForABackgroundRestartAndRunsAfterItInCallOrder) {
    ::setenv("NIMBREL_HQ", "/nonexistent-nimbrel-hq", 1);
    AppState state{Supervisor()};
    std::vector<std::string> ran;
    state.when_supervisor_free([&] { ran.push_back("now"); });
    EXPECT_EQ(ran, std::vector<std::string>{"now"});

    state.set_background_work(true);
    state.when_supervisor_free([&] {
        ran.push_back("first");
        // This work sets off another restart: what came after it waits again.
        state.set_background_work(true);
    });
    state.when_supervisor_free([&] { ran.push_back("second"); });
    // Only "now" has run; "first" and "second" are both queued.
    EXPECT_EQ(ran.size(), 1u);
    state.set_background_work(false);
    // "first" ran, and its own set_background_work(true) held "second" back.
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "first"}));
    state.when_supervisor_free([&] { ran.push_back("third"); });
    // This clear drains "second", then "third", which was queued after it.
    state.set_background_work(false);
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "first", "second", "third"}));
}

// Each case fails while its arguments are checked. Wrong type, missing key, non-object arguments
// and an unknown name each give an error containing the listed part.
TEST(Commands, ArgumentErrorsNeverReachTheSupervisor) {
    // No state at all: a call that got past its arguments would fail differently.
    const struct {
        const char* command;
        const char* args;
        const char* error_part;
    } cases[] = {
        {"reveal_report", "{}", "missing required key path"},
        {"reveal_report", R"({"path":3})", "expected a string"},
        {"start_nimbrel", R"({"hq":true})", "expected a string or null"},
        {"desktop_status", "[1]", "expected an object"},
        {"no_such_command", "{}", "not found"},
    };
    for (const auto& c : cases) {
        // A null state would make any call that got past argument checking fail differently, so a
        // matching error proves the check came first.
        const CommandReply reply = run_host_command(nullptr, c.command, c.args);
        EXPECT_FALSE(reply.ok) << c.command;
        EXPECT_NE(reply.error.find(c.error_part), std::string::npos) << c.command << ": " << reply.error;
    }
}

// Throwing while the supervisor guard is held poisons it. After that, each command that reaches
// the lock fails with one fixed message instead of running.
TEST(Commands, APoisonedLockFailsEveryCommandWithItsText) {
    ::setenv("NIMBREL_HQ", "/nonexistent-nimbrel-hq", 1);
    AppState state{Supervisor()};
    EXPECT_THROW(
        {
            auto guard = state.supervisor.lock();
            throw std::runtime_error("a command failed inside");
        },
        std::runtime_error);
    for (const char* command : {"desktop_status", "desktop_runtime_config", "start_nimbrel", "stop_nimbrel",
                                "restart_nimbrel", "open_hq_folder", "open_runtime_log", "copy_diagnostics"}) {
        const CommandReply reply = run_host_command(&state, command, "{}");
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.error, "poisoned lock: another task failed inside") << command;
    }
    // reveal_report is given a valid path. With "{}" it would stop at its missing-key error before
    // reaching the lock.
    const CommandReply reply = run_host_command(&state, "reveal_report", R"({"path":"x"})");
    EXPECT_EQ(reply.error, "poisoned lock: another task failed inside");
}

// A PATH whose xdg-open runs the given script, for as long as the test lasts.
class FakeOpener {
   public:
    // Creates a fresh directory, writes an xdg-open script there, and puts the directory first on
    // PATH so it shadows any real xdg-open. The destructor restores PATH and deletes the
    // directory.
    explicit FakeOpener(const std::string& script) {
        char pattern[] = "/tmp/nimbrel-opener-XXXXXX";
        dir_ = ::mkdtemp(pattern);
        std::ofstream(dir_ / "xdg-open") << "#!/bin/sh\n" << script << "\n";
        std::filesystem::permissions(dir_ / "xdg-open", std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        // An unset PATH is saved as empty, so on restore PATH becomes an empty string rather than
        // unset.
        saved_path_ = path ? path : "";
        ::setenv("PATH", (dir_.string() + ":" + saved_path_).c_str(), 1);
    }
    ~FakeOpener() {
        ::setenv("PATH", saved_path_.c_str(), 1);
        std::filesystem::remove_all(dir_);
    }

   private:
    std::filesystem::path dir_;
    std::string saved_path_;
};

// open_with_default_app waits at most kOpenerWaitMs. An opener still running then counts as
// success, shown by an empty QString. The lower bound allows 100 ms of timer slack. The upper
// bound shows it did not wait for the 30-second sleep.
TEST(Opener, AnOpenerStillRunningAfterTheBoundedWaitCountsAsOpened) {
    // xdg-open running the editor in the foreground, as on desktops it does not know.
    FakeOpener opener("exec sleep 30");
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(open_with_default_app("/tmp"), QString());
    const auto took = std::chrono::steady_clock::now() - began;
    EXPECT_GE(took, std::chrono::milliseconds(kOpenerWaitMs - 100));
    EXPECT_LT(took, std::chrono::seconds(10)) << "waited for the opened application";
}

TEST(Opener, AnEarlyFailureIsTheCommandsError) {
    FakeOpener opener("echo \"no handler for $1\" >&2; exit 4");
    // The error joins a fixed prefix, the exit status and the opener's stderr. The URL form passes
    // the encoded text, so the space arrives as %20.
    EXPECT_EQ(open_with_default_app("/tmp/x"),
              QString("xdg-open did not finish successfully: exit status 4: no handler for /tmp/x"));
    EXPECT_EQ(open_url_with_default_app(QUrl("https://example.com/a b")),
              QString("xdg-open did not finish successfully: exit status 4: no handler for https://example.com/a%20b"));
}

// A socket address holds 107 path characters (Linux sun_path is 108 bytes including the null).
// longest is "/" plus 93 "a" characters, 94 in all; adding "/desktop.sock" (13) gives exactly 107,
// which still fits beside the lock.
TEST(SingleInstance, TheSocketSitsBesideTheLockWhileItsPathFitsASocketAddress) {
    const std::filesystem::path runtime = "/home/someone/.nimbrel/runtime";
    EXPECT_EQ(instance_socket_path(runtime, "/run/user/1000"), runtime / "desktop.sock");
    const std::filesystem::path longest = "/" + std::string(107 - std::string("//desktop.sock").size(), 'a');
    EXPECT_EQ(instance_socket_path(longest, "/run/user/1000"), longest / "desktop.sock");
    EXPECT_EQ((longest / "desktop.sock").native().size(), 107u);
}

// Past that limit, the socket moves to the user's runtime directory under a hashed name. The name
// is the same for the same path, differs between paths and fits in 107 characters. A missing or
// empty runtime directory falls back to /tmp with the same file name.
TEST(SingleInstance, ALongRuntimePathGetsOneHashedSocketInTheUsersRuntimeDirectory) {
    const std::filesystem::path one = "/" + std::string(120, 'a') + "/runtime";
    const std::filesystem::path other = "/" + std::string(120, 'b') + "/runtime";
    const auto socket = instance_socket_path(one, "/run/user/1000");
    EXPECT_EQ(socket.parent_path(), "/run/user/1000");
    EXPECT_EQ(socket, instance_socket_path(one, "/run/user/1000"));
    EXPECT_NE(socket, instance_socket_path(other, "/run/user/1000"));
    EXPECT_LE(socket.native().size(), 107u);
    EXPECT_EQ(instance_socket_path(one, std::nullopt).parent_path(), "/tmp");
    EXPECT_EQ(instance_socket_path(one, "").parent_path(), "/tmp");
    EXPECT_EQ(instance_socket_path(one, std::nullopt).filename(), socket.filename());
}

// Only http and https addresses with a host, and mailto with an address, open outside; the scheme
// is matched without regard to case. A bare "mailto:", a hostless http URL and all other schemes
// stay inside.
TEST(LinkPolicy, OnlyWebAndMailAddressesOpenOutside) {
    const struct {
        const char* url;
        bool outside;
    } cases[] = {
        {"https://example.com/a?b=1#c", true},
        {"http://127.0.0.1:4317/", true},
        {"mailto:someone@example.com", true},
        {"HTTPS://EXAMPLE.COM/", true},
        {"mailto:", false},
        {"http:///no-host", false},
        {"file:///etc/passwd", false},
        {"nimbrel://localhost/index.html", false},
        {"javascript:alert(1)", false},
        {"data:text/html,<p>x</p>", false},
        {"about:blank", false},
        {"ftp://example.com/x", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(opens_outside(QUrl(c.url)), c.outside) << c.url;
}

}  // namespace
}  // namespace nimbrel
