/*
 * Checks the supervisor against a bundled fake service. The fixture points NIMBREL_HQ at a
 * temporary HQ whose path contains a space, and sends the debug log to a file. The fake records
 * each subcommand it receives and leaves port and pid files in the runtime directory. Status is
 * read from those files, and the port is contacted only when a pid file exists. Start reuses a
 * compatible service, or runs stop and then start, and polls until the port answers. Every command
 * run is appended to desktop.log as an entry, and the cases compare those entries, the debug lines
 * and the recorded calls exactly.
 */
#include "supervisor/supervisor.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <memory>
#include <thread>

#include "test_support.h"

namespace nimbrel {
namespace {

namespace fs = std::filesystem;
using test::FakeResources;
using test::FixtureOptions;
using test::LoopbackSocket;
using test::ScopedEnv;
using test::TempDir;
using Lines = std::vector<std::string>;

// Each case gets a fresh temporary directory, environment and fake resources.
class SupervisorTest : public ::testing::Test {
   protected:
    // The environment is set before any Supervisor is built, so hq resolution reads it. That is
    // what produces the "default_hq env" debug line.
    SupervisorTest() {
        env.set("NIMBREL_HQ", hq.string());
        env.set("NIMBREL_DESKTOP_DEBUG_LOG", (dir / "debug.log").string());
    }
    // Kills any service left running in the HQ, even when an assertion ended the case early.
    ~SupervisorTest() override { test::kill_service(hq); }

    // Built from the fake resources, so commands run in bundled mode.
    Supervisor supervisor() const { return Supervisor(resources.lookup()); }
    Lines debug_lines() const { return test::lines_of(test::read_file(dir / "debug.log")); }
    std::string desktop_log() const { return test::read_file(desktop_log_path(hq)); }
    // The subcommands the fake service received, in order.
    Lines calls() const { return test::fixture_calls(hq); }

    // The desktop.log entry the bundled fake service's run leaves, spelled out in full.
    std::string entry(const std::string& subcommand, const std::string& output, const std::string& error = "") const {
        // An entry starts with one JSON line holding mode, command, args and cwd. Start adds
        // --host and --source around --json. Stdout and stderr sections appear only when
        // non-empty.
        const std::string g = resources.generated().string();
        std::string args = "\"" + g + "/dist/cli.js\",\"" + subcommand + "\",\"--hq\",\"" + hq.string() + "\"";
        if (subcommand == "start") args += ",\"--host\",\"127.0.0.1\"";
        args += ",\"--json\"";
        if (subcommand == "start") args += ",\"--source\",\"" + g + "/zi-ver\"";
        std::string text = "{\"mode\":\"bundled\",\"command\":\"" + g + "/node/bin/node\",\"args\":[" + args +
                           "],\"cwd\":\"" + g + "\"}\n";
        if (!output.empty()) text += "stdout:\n" + output + "\n";
        if (!error.empty()) text += "stderr:\n" + error + "\n";
        return text;
    }
    // The debug line logged when the sidecar is launched, with its arguments quoted and separated
    // by a comma and space.
    std::string sidecar_line() const {
        const std::string g = resources.generated().string();
        return "sidecar " + g + "/node/bin/node [\"" + g + "/dist/cli.js\", \"start\", \"--hq\", \"" + hq.string() +
               "\", \"--host\", \"127.0.0.1\", \"--json\", \"--source\", \"" + g + "/zi-ver\"]";
    }

    TempDir dir;
    // The space checks that the path reaches the command as one argument.
    fs::path hq = dir / "my hq";
    ScopedEnv env;
    // By default the fake prints {"ok":true} on stdout.
    FakeResources resources{{"--fixture-stdout={\"ok\":true}"}};
};

// --- Status ------------------------------------------------------------------------------

TEST_F(SupervisorTest, ReadsStoppedWithDefaultsWhenNoFilesExist) {
    // Even without resources, the HQ still comes from NIMBREL_HQ.
    const Supervisor bare;  // no resources directory: development mode
    EXPECT_EQ(bare.hq(), hq);
    const nlohmann::ordered_json json = bare.status();
    const std::string r = hq.string() + "/runtime/";
    // `ordered_json` keeps the key order fixed. Without files, the port defaults to 4317, runtime
    // files are named zi-ver.* under runtime/, and pid and last_error are null.
    EXPECT_EQ(json.dump(), R"({"status":"stopped","hq":")" + hq.string() +
                               R"(","url":"http://127.0.0.1:4317","host":"127.0.0.1","port":4317,"alive":false,)"
                               R"("pid":null,"token_file":")" +
                               r + R"(zi-ver.token","port_file":")" + r + R"(zi-ver.port","pid_file":")" + r +
                               R"(zi-ver.pid","log_path":")" + r +
                               R"(zi-ver.log","sidecar_mode":"development","last_error":null})");
}

TEST_F(SupervisorTest, DoesNotLookAtAPortWithoutAPidFile) {
    LoopbackSocket listening(true);
    // The port file alone supplies the port and the URL.
    test::write_file(port_file(hq), std::to_string(listening.port()) + "\n");
    const StackStatus status = supervisor().status();
    EXPECT_EQ(status.status, "stopped");
    EXPECT_FALSE(status.alive);
    EXPECT_EQ(status.pid, std::nullopt);
    EXPECT_EQ(status.port, listening.port());
    EXPECT_EQ(status.url, "http://127.0.0.1:" + std::to_string(listening.port()));
    EXPECT_EQ(status.sidecar_mode, "bundled");
    // A poll result of 0 means no connection is waiting on the listener, so status never
    // connected.
    pollfd pending{listening.fd(), POLLIN, 0};
    EXPECT_EQ(::poll(&pending, 1, 0), 0) << "a connection was attempted";
}

TEST_F(SupervisorTest, ReadsStoppedWhenThePidFileNamesNothingListening) {
    LoopbackSocket refusing(false);
    test::write_file(port_file(hq), std::to_string(refusing.port()));
    // Surrounding whitespace in the pid file is ignored.
    test::write_file(pid_file(hq), " 4242\n");
    const StackStatus status = supervisor().status();
    EXPECT_EQ(status.status, "stopped");
    EXPECT_FALSE(status.alive);
    // The pid is still reported while the service reads as stopped.
    EXPECT_EQ(status.pid, 4242u);
    // `current_status` yields nothing unless the service is running.
    EXPECT_EQ(supervisor().current_status(hq), std::nullopt);
}

TEST_F(SupervisorTest, ReadsRunningWhenThePidFileExistsAndThePortAnswers) {
    LoopbackSocket listening(true);
    // A leading "+" in the port file is still parsed as the port.
    test::write_file(port_file(hq), "+" + std::to_string(listening.port()));
    test::write_file(pid_file(hq), "99");
    const Supervisor s = supervisor();
    const StackStatus status = s.status();
    EXPECT_EQ(status.status, "running");
    EXPECT_TRUE(status.alive);
    EXPECT_EQ(status.pid, 99u);
    EXPECT_EQ(status.last_error, std::nullopt);
    // When running, `current_status` equals the full status.
    EXPECT_EQ(s.current_status(hq), status);
}

// --- Start -------------------------------------------------------------------------------

TEST_F(SupervisorTest, StartRunsTheStartCommandAndWaitsForThePort) {
    Supervisor s = supervisor();
    // The reported port and pid are those the service wrote to its files.
    const auto started = s.start();
    ASSERT_TRUE(started.has_value()) << started.error();
    EXPECT_EQ(started->status, "running");
    EXPECT_EQ(started->port, read_port(hq));
    EXPECT_EQ(started->pid, read_pid(hq));
    EXPECT_EQ(started->hq, hq.string());
    EXPECT_EQ(started->sidecar_mode, "bundled");

    EXPECT_EQ(calls(), Lines{"start"});
    EXPECT_EQ(desktop_log(), entry("start", "{\"ok\":true}"));
    // The HQ resolution, the start request, then the launch.
    EXPECT_EQ(debug_lines(),
              (Lines{"default_hq env " + hq.string(), "supervisor start " + hq.string(), sidecar_line()}));
}

TEST_F(SupervisorTest, StartTreatsAListenerWithoutAPidFileAsStopped) {
    // Something else holds the port the port file names; with no pid file it is not the service.
    LoopbackSocket listening(true);
    test::write_file(port_file(hq), std::to_string(listening.port()) + "\n");
    Supervisor s = supervisor();
    const auto started = s.start();
    ASSERT_TRUE(started.has_value()) << started.error();
    EXPECT_TRUE(started->alive);
    // The service was started on another port, leaving the listener alone.
    EXPECT_NE(started->port, listening.port());
    EXPECT_EQ(calls(), Lines{"start"});
    EXPECT_EQ(desktop_log(), entry("start", "{\"ok\":true}"));
    pollfd pending{listening.fd(), POLLIN, 0};
    EXPECT_EQ(::poll(&pending, 1, 0), 0) << "the listener was probed";
}

TEST_F(SupervisorTest, StartReturnsWhenTheStartCommandExitsThoughTheServiceKeepsItsPipes) {
    // The fake's service keeps the start command's output pipes open. Start must return when the
    // command exits, not when the pipes close.
    resources.set_options({"--fixture-start=serve-attached", "--fixture-stdout=starting"});
    Supervisor s = supervisor();
    const auto began = std::chrono::steady_clock::now();
    const auto started = s.start();
    ASSERT_TRUE(started.has_value()) << started.error();
    EXPECT_TRUE(started->alive);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30));
    EXPECT_EQ(desktop_log(), entry("start", "starting"));
}

TEST_F(SupervisorTest, StartKeepsPollingUntilTheServiceIsReady) {
    // The port answers only after 700 ms, so start must keep polling at least that long.
    resources.set_options({"--fixture-ready-after-ms=700"});
    Supervisor s = supervisor();
    const auto began = std::chrono::steady_clock::now();
    const auto started = s.start();
    ASSERT_TRUE(started.has_value()) << started.error();
    EXPECT_TRUE(started->alive);
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(700));
}

TEST_F(SupervisorTest, StartReusesACompatibleServiceWithoutRunningAnything) {
    // A compatible service is already running, started outside the supervisor.
    test::start_service_directly(hq, {});
    Supervisor s = supervisor();
    const StackStatus before = s.status_from_files(hq);
    ASSERT_TRUE(before.alive);

    const auto started = s.start();
    ASSERT_TRUE(started.has_value()) << started.error();
    // The same status is returned, with no command run and no desktop.log created. The debug log
    // records the reuse and its URL.
    EXPECT_EQ(*started, before);
    EXPECT_EQ(calls(), Lines{});
    EXPECT_FALSE(fs::exists(desktop_log_path(hq)));
    EXPECT_EQ(debug_lines(), (Lines{"default_hq env " + hq.string(), "supervisor start " + hq.string(),
                                    "supervisor reuse " + before.url}));
}

// The parameter is the fake's answer mode.
class ReplacesIncompatible : public SupervisorTest, public ::testing::WithParamInterface<std::string> {};

// Each incompatible answer leads to stop and then start, on a new port. The debug line names the
// old URL, and the fixture's record shows the probe request that judged it.
TEST_P(ReplacesIncompatible, StopsAndStartsAgain) {
    test::start_service_directly(hq, {"--fixture-response=" + GetParam()});
    const std::uint16_t old_port = read_port(hq);
    Supervisor s = supervisor();

    const auto started = s.start();
    ASSERT_TRUE(started.has_value()) << started.error();
    EXPECT_TRUE(started->alive);
    EXPECT_NE(started->port, old_port);
    EXPECT_EQ(calls(), (Lines{"stop", "start"}));
    EXPECT_EQ(desktop_log(), entry("stop", "{\"ok\":true}") + entry("start", "{\"ok\":true}"));
    EXPECT_EQ(
        debug_lines(),
        (Lines{"default_hq env " + hq.string(), "supervisor start " + hq.string(),
               "supervisor restart incompatible zi-ver http://127.0.0.1:" + std::to_string(old_port), sidecar_line()}));
    EXPECT_EQ(test::read_file(runtime_dir(hq) / "fixture-requests"), probe_request("127.0.0.1", old_port));
}

INSTANTIATE_TEST_SUITE_P(Answers, ReplacesIncompatible,
                         ::testing::Values("http10", "status200", "other-origin", "hold"),
                         [](const auto& info) { return test::test_name(info.param); });

TEST_F(SupervisorTest, StartReportsAFailedStartCommandWithItsError) {
    // The error is the prefix plus the command's stderr, and the log entry has only a stderr
    // section.
    resources.set_options({"--fixture-start=fail"});
    Supervisor s = supervisor();
    const auto started = s.start();
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error(), "Nimbrel sidecar failed: port 4317 is taken\n");
    EXPECT_EQ(desktop_log(), entry("start", "", "port 4317 is taken\n"));
}

TEST_F(SupervisorTest, StartGivesUpWhenThePortNeverOpens) {
    // The port never opens, so start waits out the full `kReadyTimeout` before failing.
    resources.set_options({"--fixture-start=never-ready"});
    Supervisor s = supervisor();
    const auto began = std::chrono::steady_clock::now();
    const auto started = s.start();
    const auto waited = std::chrono::steady_clock::now() - began;
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error(), "Nimbrel ZI Ver did not become ready.");
    EXPECT_GE(waited, kReadyTimeout);
    EXPECT_EQ(calls(), Lines{"start"});
}

TEST_F(SupervisorTest, ACancelledStartStopsWaitingForReadinessAtOnce) {
    resources.set_options({"--fixture-start=never-ready"});
    Supervisor s = supervisor();
    // Shared so the canceller thread and the supervisor hold the same token.
    const auto cancellation = std::make_shared<Cancellation>();
    s.cancel_with(cancellation);
    std::thread canceller([&] {
        // Well into the readiness wait: the start command has run by then.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        cancellation->cancel();
    });
    const auto began = std::chrono::steady_clock::now();
    const auto started = s.start();
    const auto waited = std::chrono::steady_clock::now() - began;
    canceller.join();
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error(), kCancelledText);
    // Cancelled at 1.5 s, start returns well before half the readiness timeout.
    EXPECT_LT(waited, kReadyTimeout / 2);
    EXPECT_EQ(calls(), Lines{"start"});
}

TEST_F(SupervisorTest, StartNoticesAServiceGoneRightAfterItWasReady) {
    // The port answers once and the service is then gone, so reading its files after readiness
    // fails.
    resources.set_options({"--fixture-start=serve-once"});
    Supervisor s = supervisor();
    const auto started = s.start();
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error(), "Nimbrel started but status files were not created.");
}

// `start(path)` switches the HQ even when the start fails.
TEST_F(SupervisorTest, StartKeepsTheNewHqAfterAFailure) {
    resources.set_options({"--fixture-start=fail"});
    Supervisor s = supervisor();
    const fs::path other = dir / "other hq";
    ASSERT_FALSE(s.start(other).has_value());
    EXPECT_EQ(s.hq(), other);
    EXPECT_EQ(test::fixture_calls(other), Lines{"start"});
    EXPECT_TRUE(fs::exists(desktop_log_path(other)));

    const fs::path blocked = dir / "a-file" / "hq";
    // A regular file where a parent directory belongs makes creating the HQ fail with "Not a
    // directory". The HQ is switched anyway, and status reports it.
    test::write_file(dir / "a-file", "");
    const auto not_created = s.start(blocked);
    ASSERT_FALSE(not_created.has_value());
    EXPECT_EQ(not_created.error(), "Not a directory");
    EXPECT_EQ(s.hq(), blocked);
    EXPECT_EQ(s.status().hq, blocked.string());
}

TEST_F(SupervisorTest, ARelativeHqMeansTheFolderUnderThisProgramsWorkingDirectory) {
    // The service runs in its own working directory; the HQ must not move with it.
    const fs::path was = fs::current_path();
    // A relative NIMBREL_HQ is resolved against the working directory when the Supervisor is
    // built.
    fs::current_path(dir.path());
    env.set("NIMBREL_HQ", "rel hq");
    Supervisor s = supervisor();
    fs::current_path(was);
    const fs::path relative = dir / "rel hq";
    const fs::path given = dir / "given";
    EXPECT_EQ(s.hq(), relative);

    fs::current_path(dir.path());
    const auto started = s.start();
    // A relative path passed to start is resolved against the working directory at that call.
    const auto moved = s.start(fs::path("given"));
    fs::current_path(was);
    // The pid is read, and both services killed, before the ASSERTs. An early return would
    // otherwise leave them running.
    const bool served_there = read_pid(relative).has_value();
    test::kill_service(relative);
    test::kill_service(given);
    ASSERT_TRUE(started.has_value()) << started.error();
    EXPECT_EQ(started->hq, relative.string());
    EXPECT_TRUE(served_there);
    ASSERT_TRUE(moved.has_value()) << moved.error();
    EXPECT_EQ(s.hq(), given);
    EXPECT_EQ(test::fixture_calls(given), Lines{"start"});
}

TEST_F(SupervisorTest, StartReportsADesktopLogThatCannotBeWritten) {
    // The command runs first, and appending its entry then fails with the OS error text.
    fs::create_directories(desktop_log_path(hq));  // a directory where the log file belongs
    Supervisor s = supervisor();
    const auto started = s.start();
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error(), "Is a directory");
    EXPECT_EQ(calls(), Lines{"start"});  // the command did run
}

TEST_F(SupervisorTest, StartReportsACommandThatCannotBeLaunched) {
    // Without execute permission the launch itself fails, so no desktop.log entry is written.
    fs::permissions(resources.node(), fs::perms::owner_read | fs::perms::owner_write);
    Supervisor s = supervisor();
    const auto started = s.start();
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error(), "Failed to start Nimbrel sidecar: Permission denied");
    EXPECT_FALSE(fs::exists(desktop_log_path(hq)));
}

TEST_F(SupervisorTest, StartReportsAnIncompatibleServiceThatCannotBeStopped) {
    test::start_service_directly(hq, {"--fixture-response=http10"});
    // The incompatible service stays, but node now names a missing interpreter. Stopping it cannot
    // launch, and the error names the stop.
    test::write_executable(resources.node(), "#!/nonexistent/interpreter\n");
    Supervisor s = supervisor();
    const auto started = s.start();
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error(), "Failed to stop incompatible Nimbrel sidecar: No such file or directory");
}

TEST_F(SupervisorTest, StartRunsNodeThroughTheChildsPathInDevelopmentMode) {
    TempDir home;
    // PATH names only a nonexistent directory, yet the node under $HOME/bin/node is the one run.
    env.set("HOME", home.path().string()).set("PATH", "/nonexistent-bin");
    test::write_executable(home / "bin/node", test::fixture_script({}));
    Supervisor s;  // no resources directory
    const auto started = s.start();
    ASSERT_TRUE(started.has_value()) << started.error();
    EXPECT_EQ(started->sidecar_mode, "development");
    const std::string root = dev_root().string();
    // Development mode runs src/cli.ts through `--import tsx` from the development root, and
    // passes no --source.
    EXPECT_EQ(test::read_file(runtime_dir(hq) / "fixture-start.args"),
              "--import\ntsx\n" + root + "/src/cli.ts\nstart\n--hq\n" + hq.string() + "\n--host\n127.0.0.1\n--json\n");
    EXPECT_EQ(test::read_file(runtime_dir(hq) / "fixture-start.cwd"), root);
}

// --- Stop and restart -------------------------------------------------------------------------

TEST_F(SupervisorTest, StopRunsTheStopCommandAndReadsTheStatus) {
    // After stop, status reads stopped. Both entries accumulate in one desktop.log.
    Supervisor s = supervisor();
    ASSERT_TRUE(s.start().has_value());
    const auto stopped = s.stop();
    ASSERT_TRUE(stopped.has_value()) << stopped.error();
    EXPECT_EQ(stopped->status, "stopped");
    EXPECT_EQ(calls(), (Lines{"start", "stop"}));
    EXPECT_EQ(desktop_log(), entry("start", "{\"ok\":true}") + entry("stop", "{\"ok\":true}"));
}

TEST_F(SupervisorTest, StopAndRestartReportAFailingStopWithoutStarting) {
    resources.set_options({"--fixture-stop=fail"});
    Supervisor s = supervisor();
    const auto stopped = s.stop();
    ASSERT_FALSE(stopped.has_value());
    // The error carries the stop command's stderr.
    EXPECT_EQ(stopped.error(), "Nimbrel stop failed: stop refused: service busy\n");
    EXPECT_EQ(desktop_log(), entry("stop", "", "stop refused: service busy\n"));

    // Restart reports the same failure and never runs start, so only two stops are recorded.
    const auto restarted = s.restart();
    ASSERT_FALSE(restarted.has_value());
    EXPECT_EQ(restarted.error(), "Nimbrel stop failed: stop refused: service busy\n");
    EXPECT_EQ(calls(), (Lines{"stop", "stop"}));
}

TEST_F(SupervisorTest, StopReportsACommandThatCannotBeLaunched) {
    // A stop that cannot launch gets its own prefix.
    fs::permissions(resources.node(), fs::perms::owner_read | fs::perms::owner_write);
    Supervisor s = supervisor();
    const auto stopped = s.stop();
    ASSERT_FALSE(stopped.has_value());
    EXPECT_EQ(stopped.error(), "Failed to stop Nimbrel sidecar: Permission denied");
}

TEST_F(SupervisorTest, RestartStopsThenStartsAFreshService) {
    Supervisor s = supervisor();
    const auto first = s.start();
    ASSERT_TRUE(first.has_value()) << first.error();
    const auto restarted = s.restart();
    ASSERT_TRUE(restarted.has_value()) << restarted.error();
    EXPECT_TRUE(restarted->alive);
    // A new pid shows the old service really ended and a fresh one started.
    EXPECT_NE(restarted->pid, first->pid);
    EXPECT_EQ(calls(), (Lines{"start", "stop", "start"}));
    EXPECT_EQ(desktop_log(),
              entry("start", "{\"ok\":true}") + entry("stop", "{\"ok\":true}") + entry("start", "{\"ok\":true}"));
}

}  // namespace
}  // namespace nimbrel
