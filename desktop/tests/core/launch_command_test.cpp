/*
 * Tests the sidecar launch layer: choosing between a bundled runtime and a development checkout,
 * building the argument list and its JSON form, composing the child's PATH, and running a command
 * while capturing both output streams. Mode and command tests build fake resource trees with
 * FakeResources or TempDir and compare the results as plain values. Run tests start /bin/sh
 * through the shell helper and use ScopedEnv to pin PATH and HOME, because the child's PATH and
 * its program lookup both derive from them. The only shared state is the atomic marker read by the
 * replacement poll, which one test sets before run_command and clears right after.
 */
#include "supervisor/launch_command.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <chrono>

#include "test_support.h"

namespace {
// While set, poll fails with ENOMEM once this file exists: the point where a
// command under test has started and told us its pid.
std::atomic<const char*> fail_poll_after_file{nullptr};
}  // namespace

// This program's poll stands in for the C library's (the core library links
// against it), so a test can make it fail mid-run.
extern "C" int poll(struct pollfd* fds, nfds_t count, int timeout) {
    using Poll = int (*)(struct pollfd*, nfds_t, int);
    // RTLD_NEXT skips this definition and finds the next poll in lookup order, the C library's;
    // the static is resolved once, on the first call.
    static const auto real = reinterpret_cast<Poll>(::dlsym(RTLD_NEXT, "poll"));
    // Loaded once so that the failure check and the timeout cap below see the same marker.
    const char* marker = fail_poll_after_file.load();
    // Failing only once the file exists means the child has already started and written its pid,
    // so the test can later prove that this exact process was killed and reaped.
    if (marker != nullptr && ::access(marker, F_OK) == 0) {
        // strerror turns ENOMEM into the "Cannot allocate memory" text that the test expects from
        // run_command.
        errno = ENOMEM;
        return -1;
    }
    // While a marker is set, waits are capped at 20 ms so that an infinite or long wait still
    // returns and the next call re-checks the file. For example, a timeout of -1 or 5000 becomes
    // 20, and a timeout of 10 stays 10.
    return real(fds, count, marker != nullptr && (timeout < 0 || timeout > 20) ? 20 : timeout);
}

namespace nimbrel {
namespace {

namespace fs = std::filesystem;
using test::FakeResources;
using test::ScopedEnv;
using test::TempDir;
using Args = std::vector<std::string>;

// --- Choosing the mode ------------------------------------------------------------------

TEST(GeneratedSidecarDir, NeedsBothTheEntryScriptAndTheRuntime) {
    // An empty lookup function and one that finds no resource directory both mean there is no
    // generated sidecar.
    EXPECT_EQ(generated_sidecar_dir({}), std::nullopt);
    EXPECT_EQ(generated_sidecar_dir([] { return std::optional<fs::path>(); }), std::nullopt);

    // The complete fake holds both the entry script and the node runtime, so its generated
    // directory is returned.
    FakeResources complete;
    EXPECT_EQ(generated_sidecar_dir(complete.lookup()), complete.generated());

    TempDir only_script;
    test::write_file(only_script / "desktop/sidecar/generated/dist/cli.js", "");
    const ResourceDirLookup script_lookup = test::resources_at(only_script.path());
    EXPECT_EQ(generated_sidecar_dir(script_lookup), std::nullopt);
    // With only the script present, the command falls back to development mode and runs the bare
    // name "node".
    const SidecarCommand without_node = sidecar_command(script_lookup, "/srv/hq", "start");
    EXPECT_EQ(without_node.mode, "development");
    EXPECT_EQ(without_node.command, "node");

    TempDir only_node;
    test::write_file(only_node / "desktop/sidecar/generated/node/bin/node", "");
    const ResourceDirLookup node_lookup = test::resources_at(only_node.path());
    EXPECT_EQ(generated_sidecar_dir(node_lookup), std::nullopt);

    // Links are followed: a dangling one does not count, a directory does (nothing checks the kind).
    fs::remove(only_node / "desktop/sidecar/generated/node/bin/node");
    // A link to a missing target makes the runtime count as absent, even though the script now
    // exists.
    fs::create_symlink(only_node / "nowhere", only_node / "desktop/sidecar/generated/node/bin/node");
    test::write_file(only_node / "desktop/sidecar/generated/dist/cli.js", "");
    EXPECT_EQ(generated_sidecar_dir(node_lookup), std::nullopt);
    fs::remove(only_node / "desktop/sidecar/generated/node/bin/node");
    // A directory named node passes, because only existence is checked.
    fs::create_directories(only_node / "desktop/sidecar/generated/node/bin/node");
    EXPECT_EQ(generated_sidecar_dir(node_lookup), only_node / "desktop/sidecar/generated");
}

// The checkout root must be absolute and must hold desktop/CMakeLists.txt.
TEST(DevRoot, IsTheCheckoutHoldingTheDesktopProject) {
    EXPECT_TRUE(dev_root().is_absolute());
    EXPECT_TRUE(fs::exists(dev_root() / "desktop" / "CMakeLists.txt")) << dev_root();
}

// --- Building commands ----------------------------------------------------------------------

TEST(CliArgs, OnlyStartCarriesHostAndSource) {
    const fs::path hq = "/srv/hq";
    const struct {
        std::string subcommand;
        std::optional<fs::path> source;
        Args expected;
    } cases[] = {
        {"start",
         "/res/zi-ver",
         {"start", "--hq", "/srv/hq", "--host", "127.0.0.1", "--json", "--source", "/res/zi-ver"}},
        {"start", std::nullopt, {"start", "--hq", "/srv/hq", "--host", "127.0.0.1", "--json"}},
        {"stop", "/res/zi-ver", {"stop", "--hq", "/srv/hq", "--json"}},
        {"status", std::nullopt, {"status", "--hq", "/srv/hq", "--json"}},
        {"doctor", "/res/zi-ver", {"doctor", "--hq", "/srv/hq", "--json"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cli_args(c.subcommand, hq, c.source), c.expected) << c.subcommand;
    }
    // A relative HQ passes through unchanged, without being made absolute.
    EXPECT_EQ(cli_args("stop", "relative/hq", std::nullopt), (Args{"stop", "--hq", "relative/hq", "--json"}));
    // A byte that is not UTF-8 in the HQ path becomes U+FFFD in the argument text.
    EXPECT_EQ(cli_args("stop", "/srv/\xFF", std::nullopt), (Args{"stop", "--hq", "/srv/\uFFFD", "--json"}));
}

TEST(SidecarCommand, RunsTheShippedRuntimeWhenBundled) {
    FakeResources resources;
    const std::string g = resources.generated().string();
    const std::string cli = g + "/dist/cli.js";

    // In bundled mode the command is generated/node/bin/node, cli.js comes first in the arguments,
    // --source points at generated/zi-ver, and the working directory is the generated directory.
    const SidecarCommand start = sidecar_command(resources.lookup(), "/srv/hq", "start");
    EXPECT_EQ(start, (SidecarCommand{
                         "bundled",
                         g + "/node/bin/node",
                         {cli, "start", "--hq", "/srv/hq", "--host", "127.0.0.1", "--json", "--source", g + "/zi-ver"},
                         g}));
    const SidecarCommand stop = sidecar_command(resources.lookup(), "/srv/hq", "stop");
    EXPECT_EQ(stop.args, (Args{cli, "stop", "--hq", "/srv/hq", "--json"}));
    EXPECT_EQ(sidecar_command(resources.lookup(), "/srv/hq", "status").args,
              (Args{cli, "status", "--hq", "/srv/hq", "--json"}));
}

TEST(SidecarCommand, RunsNodeWithTsxInTheCheckoutOtherwise) {
    const std::string root = dev_root().string();
    // An empty lookup selects development mode: node --import tsx runs <root>/src/cli.ts with the
    // checkout root as the working directory.
    const SidecarCommand start = sidecar_command({}, "hq", "start");
    EXPECT_EQ(start, (SidecarCommand{"development",
                                     "node",
                                     {"--import", "tsx", root + "/src/cli.ts", "start", "--hq", "hq", "--host",
                                      "127.0.0.1", "--json"},
                                     root}));
}

TEST(WithNodeNamed, NamesTheNodeThatRanOnlyInDevelopmentMode) {
    TempDir dir;
    test::write_executable(dir / "pinned/node", "#!/bin/sh\n");
    const std::string pinned = (dir / "pinned").string();
    // In development mode a "Node.js:" line is added naming the node found on path_value, where
    // /nowhere is skipped, or saying that none was found on that PATH. A newline is inserted only
    // when the message lacks one. Bundled mode leaves the message as it is.
    const struct {
        SidecarCommand command;
        std::string path_value;
        std::string message;
        std::string expected;
    } cases[] = {
        {{"development", "node", {}, "/"},
         "/nowhere:" + pinned,
         "Nimbrel sidecar failed: boom\n",
         "Nimbrel sidecar failed: boom\nNode.js: " + pinned + "/node"},
        {{"development", "node", {}, "/"},
         "/nowhere",
         "Failed to start Nimbrel sidecar: No such file or directory",
         "Failed to start Nimbrel sidecar: No such file or directory\nNode.js: node not found on PATH /nowhere"},
        {{"bundled", "/opt/g/node/bin/node", {}, "/opt/g"},
         pinned,
         "Nimbrel sidecar failed: boom\n",
         "Nimbrel sidecar failed: boom\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(with_node_named(c.message, c.command, c.path_value), c.expected) << c.path_value;
    }
}

TEST(SidecarCommand, SerialisesItsFourMembersInOrder) {
    const std::string root = dev_root().string();
    // ordered_json keeps the members in the order mode, command, args, cwd, so dump() can be
    // compared as exact text.
    const nlohmann::ordered_json json = sidecar_command({}, "/srv/hq", "stop");
    EXPECT_EQ(json.dump(), R"({"mode":"development","command":"node","args":["--import","tsx",")" + root +
                               R"(/src/cli.ts","stop","--hq","/srv/hq","--json"],"cwd":")" + root + R"("})");
}

TEST(QuotedList, QuotesAndEscapesEachArgument) {
    // An empty list gives "[]". Each argument is double-quoted, quotes and backslashes are
    // escaped, newline and tab become \n and \t, and the items are joined by ", ".
    EXPECT_EQ(quoted_list({}), "[]");
    EXPECT_EQ(quoted_list({"start", "--hq", "/srv/my \"hq\"", "C:\\x", "a\nb\tc"}),
              R"(["start", "--hq", "/srv/my \"hq\"", "C:\\x", "a\nb\tc"])");
}

// --- The child's PATH ----------------------------------------------------------------------

TEST(DesktopPathValue, KeepsInheritedPiecesAndAppendsToolDirectories) {
    const std::optional<fs::path> home = fs::path("/home/ada");
    const std::string tools =
        "/home/ada/.npm-global/bin:/home/ada/.local/bin:/home/ada/bin:/opt/homebrew/bin:/usr/local/bin";
    // Empty and whitespace-only pieces are dropped, so "/usr/bin::/bin: " becomes "/usr/bin:/bin:"
    // plus the tools. Repeated inherited entries stay. A tool directory is appended only if the
    // exact same text is not already present, so "/usr/local/bin/" and " /usr/local/bin" do not
    // count as a match. Without a home directory only /opt/homebrew/bin and /usr/local/bin are
    // appended.
    const struct {
        std::optional<std::string> inherited;
        std::optional<fs::path> home;
        std::string expected;
    } cases[] = {
        {"/usr/bin::/bin: ", home, "/usr/bin:/bin:" + tools},
        {"/usr/local/bin:/usr/bin", home,
         "/usr/local/bin:/usr/bin:/home/ada/.npm-global/bin:/home/ada/.local/bin:/home/ada/bin:/opt/homebrew/bin"},
        {"/usr/local/bin/: /usr/local/bin", home, "/usr/local/bin/: /usr/local/bin:" + tools},
        {"/a:/a:/b:/a", home, "/a:/a:/b:/a:" + tools},
        {"/home/ada/bin", home,
         "/home/ada/bin:/home/ada/.npm-global/bin:/home/ada/.local/bin:/opt/homebrew/bin:/usr/local/bin"},
        {"", home, tools},
        {std::nullopt, std::nullopt, "/opt/homebrew/bin:/usr/local/bin"},
        {"/usr/bin", std::nullopt, "/usr/bin:/opt/homebrew/bin:/usr/local/bin"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(desktop_path_value(c.inherited, c.home), c.expected) << c.inherited.value_or("(unset)");
    }
}

TEST(DesktopPathValue, ReadsPathAndHomeFromTheEnvironment) {
    ScopedEnv env;
    // With no arguments, PATH and HOME are read from the process environment.
    env.set("PATH", "/usr/bin:/bin").set("HOME", "/home/ada");
    EXPECT_EQ(desktop_path_value(),
              "/usr/bin:/bin:/home/ada/.npm-global/bin:/home/ada/.local/bin:/home/ada/bin:"
              "/opt/homebrew/bin:/usr/local/bin");
    env.set("PATH", "/usr/bin:/bad-\xFF");  // not text: treated as unset
    // With PATH dropped, only the home and fixed tool directories remain.
    EXPECT_EQ(desktop_path_value(),
              "/home/ada/.npm-global/bin:/home/ada/.local/bin:/home/ada/bin:"
              "/opt/homebrew/bin:/usr/local/bin");
}

// --- Running a command -------------------------------------------------------------------------

SidecarCommand shell(const std::string& script, const fs::path& cwd = "/") {
    // Wraps a script as /bin/sh -c, with a working directory that defaults to the root.
    return {"development", "/bin/sh", {"-c", script}, cwd.string()};
}

TEST(RunCommand, CapturesOutputAndErrorWhole) {
    // Far more than a pipe holds, on both streams at once.
    const auto run =
        run_command(shell("i=0; while [ $i -lt 4000 ]; do echo out-$i; echo err-$i >&2; i=$((i+1)); done"));
    ASSERT_TRUE(run.has_value()) << run.error();
    EXPECT_TRUE(run->success());
    const auto out = test::lines_of(run->stdout_bytes);
    const auto err = test::lines_of(run->stderr_bytes);
    ASSERT_EQ(out.size(), 4000u);
    ASSERT_EQ(err.size(), 4000u);
    EXPECT_EQ(out.back(), "out-3999");
    EXPECT_EQ(err.front(), "err-0");
}

TEST(RunCommand, EndsWhenTheCommandExitsThoughItsBackgroundChildKeepsThePipes) {
    // Like a start command that leaves its server behind with the same output: the
    // run is over when the command exits, and everything the command wrote is kept.
    const auto began = std::chrono::steady_clock::now();
    // $! prints the background pid first, so the test can kill it. sleep 60 inherits both pipes,
    // so waiting for end-of-file would take a minute, while the time check below expects the run
    // to end at the shell's exit.
    const auto run = run_command(shell("sleep 60 & echo $!; echo started; echo warned >&2; exit 3"));
    const auto took = std::chrono::steady_clock::now() - began;
    ASSERT_TRUE(run.has_value()) << run.error();
    const auto out = test::lines_of(run->stdout_bytes);
    ASSERT_EQ(out.size(), 2u) << run->stdout_bytes;
    ::kill(std::stoi(out[0]), SIGTERM);
    EXPECT_EQ(out[1], "started");
    EXPECT_EQ(run->stderr_bytes, "warned\n");
    // A non-zero exit is not an error: the run still has a value, and wait_status holds exit code
    // 3.
    EXPECT_TRUE(WIFEXITED(run->wait_status) && WEXITSTATUS(run->wait_status) == 3);
    EXPECT_LT(took, std::chrono::seconds(30)) << "waited for the background child";
}

TEST(RunCommand, KillsAndReapsTheChildWhenPollFails) {
    TempDir dir;
    const fs::path pid_path = dir / "pid";
    const std::string marker = pid_path.string();
    // The pointer refers into marker, which lives until the end of the test, and it is cleared
    // before marker goes away.
    fail_poll_after_file = marker.c_str();
    const auto began = std::chrono::steady_clock::now();
    // The pid is written to a .tmp file and then moved into place, so the marker appears only with
    // its full content. exec keeps the same pid for sleep, so the file names the process that has
    // to be killed.
    const auto run =
        run_command(shell("echo $$ > " + marker + ".tmp; mv " + marker + ".tmp " + marker + "; exec sleep 60"));
    const auto took = std::chrono::steady_clock::now() - began;
    fail_poll_after_file = nullptr;
    ASSERT_FALSE(run.has_value());
    EXPECT_EQ(run.error(), "Cannot allocate memory");
    EXPECT_LT(took, std::chrono::seconds(30)) << "waited for the command to finish";
    const pid_t child = std::stoi(test::read_file(pid_path));
    // Signal 0 only probes the process. ESRCH means it no longer exists at all, not even as an
    // unreaped zombie.
    EXPECT_EQ(::kill(child, 0), -1) << "the child is still there, running or as a zombie";
    EXPECT_EQ(errno, ESRCH);
}

TEST(RunCommand, KeepsOutputWrittenRightBeforeExit) {
    // More than a pipe holds, the last of it written just before exit, with a
    // background child still holding both pipes.
    const auto run = run_command(
        shell("sleep 60 & p=$!; i=0; while [ $i -lt 3000 ]; do echo line-$i; i=$((i+1)); done; echo last >&2; "
              "echo $p >&2"));
    ASSERT_TRUE(run.has_value()) << run.error();
    const auto out = test::lines_of(run->stdout_bytes);
    const auto err = test::lines_of(run->stderr_bytes);
    ASSERT_EQ(err.size(), 2u);
    ::kill(std::stoi(err[1]), SIGTERM);
    EXPECT_EQ(err[0], "last");
    ASSERT_EQ(out.size(), 3000u);
    EXPECT_EQ(out.back(), "line-2999");
}

TEST(RunCommand, ClosesStandardInput) {
    // cat copies standard input. Because stdin is closed, it gets end-of-file at once and adds
    // nothing, so only "done" appears.
    const auto run = run_command(shell("cat; echo done"));
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->stdout_bytes, "done\n");
}

TEST(RunCommand, GivesTheChildOurEnvironmentWithPathReplaced) {
    TempDir cwd;
    ScopedEnv env;
    env.set("PATH", "/usr/bin:/bin").set("HOME", "/home/ada").set("NIMBREL_TEST_MARK", "kept \u00E9");
    // printf prints PATH, the marker variable and the working directory, separated by "|".
    const auto run = run_command(shell(R"sh(printf '%s|%s|%s' "$PATH" "$NIMBREL_TEST_MARK" "$(pwd)")sh", cwd.path()));
    ASSERT_TRUE(run.has_value());
    // PATH is replaced by desktop_path_value computed from the same environment. Other variables,
    // including non-ASCII values, pass through, and the child runs in the given directory.
    EXPECT_EQ(run->stdout_bytes, desktop_path_value() + "|kept \u00E9|" + cwd.path().string());
}

TEST(RunCommand, LooksUpABareNameThroughTheChildsPath) {
    TempDir home;
    ScopedEnv env;
    // Only the child's PATH (which gains ~/bin) holds the tool; ours does not.
    env.set("HOME", home.path().string()).set("PATH", "/usr/bin:/bin");
    // The fixture sits in $HOME/bin, which exists only on the child's PATH.
    test::write_executable(home / "bin/nimbrel-fixture-tool", "#!/bin/sh\necho \"tool ran in $(pwd) with $*\"\n");
    TempDir cwd;
    const auto run = run_command({"development", "nimbrel-fixture-tool", {"a", "b c"}, cwd.path().string()});
    ASSERT_TRUE(run.has_value()) << run.error();
    // Arguments are passed without shell splitting: "b c" stays one argument, and $* joins the
    // arguments with spaces.
    EXPECT_EQ(run->stdout_bytes, "tool ran in " + cwd.path().string() + " with a b c\n");

    // The program's own name stays the bare name it was given.
    const auto named = run_command({"development", "sh", {"-c", "echo $0"}, "/"});
    ASSERT_TRUE(named.has_value()) << named.error();
    EXPECT_EQ(named->stdout_bytes, "sh\n");

    const auto missing = run_command({"development", "nimbrel-no-such-tool", {}, "/"});
    ASSERT_FALSE(missing.has_value());
    // A name found on no PATH entry reports the ENOENT text.
    EXPECT_EQ(missing.error(), "No such file or directory");
}

TEST(RunCommand, SkipsPathEntriesThatCannotRunTheName) {
    TempDir home;
    TempDir first;
    ScopedEnv env;
    env.set("HOME", home.path().string()).set("PATH", first.path().string());
    // The first entry holds the name only as a plain file and as a directory; ~/bin holds the tool.
    test::write_file(first / "nimbrel-fixture-tool", "#!/bin/sh\necho wrong\n");
    fs::create_directories(first / "nimbrel-fixture-dir");
    test::write_executable(home / "bin/nimbrel-fixture-tool", "#!/bin/sh\necho right\n");
    const auto run = run_command({"development", "nimbrel-fixture-tool", {}, "/"});
    ASSERT_TRUE(run.has_value()) << run.error();
    EXPECT_EQ(run->stdout_bytes, "right\n");

    // Found only where it cannot be run: the platform says so instead of "not found".
    const struct {
        std::string name;
        std::string error;
    } cases[] = {
        {"nimbrel-fixture-tool", "Permission denied"},
        {"nimbrel-fixture-dir", "Permission denied"},
        {"nimbrel-no-such-tool", "No such file or directory"},
    };
    // After removal, the name exists only where it cannot be run.
    fs::remove(home / "bin/nimbrel-fixture-tool");
    for (const auto& c : cases) {
        const auto failed = run_command({"development", c.name, {}, "/"});
        ASSERT_FALSE(failed.has_value()) << c.name;
        EXPECT_EQ(failed.error(), c.error) << c.name;
    }
}

TEST(RunCommand, ReportsExitStatusAndSignals) {
    // Only exit status 0 is success. Exit 1, exit 255 and death by SIGTERM all count as failure.
    const struct {
        std::string script;
        bool success;
    } cases[] = {
        {"exit 0", true},
        {"exit 1", false},
        {"exit 255", false},
        {"kill -TERM $$", false},
    };
    for (const auto& c : cases) {
        const auto run = run_command(shell(c.script));
        ASSERT_TRUE(run.has_value()) << c.script;
        EXPECT_EQ(run->success(), c.success) << c.script;
    }
    // A SIGKILL death is reported through wait_status as a signal, not as an exit.
    const auto killed = run_command(shell("kill -KILL $$"));
    ASSERT_TRUE(killed.has_value());
    EXPECT_TRUE(WIFSIGNALED(killed->wait_status));
}

TEST(RunCommand, ReportsAProcessThatCannotBeCreated) {
    TempDir dir;
    test::write_file(dir / "not-executable", "#!/bin/sh\n");
    test::write_executable(dir / "bad-interpreter", "#!/nonexistent/interpreter\n");
    const struct {
        SidecarCommand command;
        std::string error;
    } cases[] = {
        {{"bundled", (dir / "missing").string(), {}, "/"}, "No such file or directory"},
        {{"bundled", (dir / "not-executable").string(), {}, "/"}, "Permission denied"},
        {{"bundled", (dir / "bad-interpreter").string(), {}, "/"}, "No such file or directory"},
        {{"bundled", "/bin/sh", {"-c", "true"}, (dir / "no-such-cwd").string()}, "No such file or directory"},
    };
    for (const auto& c : cases) {
        const auto run = run_command(c.command);
        ASSERT_FALSE(run.has_value()) << c.command.command;
        EXPECT_EQ(run.error(), c.error) << c.command.command;
    }
}

}  // namespace
}  // namespace nimbrel
