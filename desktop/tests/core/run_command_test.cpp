// Bounds on a running service command: the deadline, a cancellation from
// another thread, and what the command inherits of this process.

#include "supervisor/run_command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "test_support.h"

namespace nimbrel {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::TempDir;
using Clock = std::chrono::steady_clock;

SidecarCommand shell(const std::string& script) {
    return {"development", "/bin/sh", {"-c", script}, "/"};
}

// A hung command that has also started a process of its own; the file names both pids once they run.
std::string hung_script(const fs::path& pids) {
    return "sleep 60 & echo $$ $! > " + pids.string() + ".tmp; mv " + pids.string() + ".tmp " + pids.string() +
           "; wait";
}

// Running, not just a zombie nobody has reaped yet.
bool running(pid_t pid) {
    const std::string stat = test::read_file("/proc/" + std::to_string(pid) + "/stat");
    const auto paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
}

void expect_gone(const fs::path& pids) {
    std::istringstream in(test::read_file(pids));
    pid_t shell_pid = 0, background = 0;
    in >> shell_pid >> background;
    ASSERT_GT(background, 0) << "the command never wrote its pids";
    for (const pid_t pid : {shell_pid, background}) {
        // The background sleep is not our child: the signal reaches it a moment later.
        const auto until = Clock::now() + 5s;
        while (running(pid) && Clock::now() < until) std::this_thread::sleep_for(20ms);
        EXPECT_FALSE(running(pid)) << "pid " << pid << " still runs";
    }
}

TEST(RunCommandLimits, AHungCommandEndsAtItsDeadlineWithEverythingItStarted) {
    TempDir dir;
    const auto began = Clock::now();
    const auto run = run_command(shell(hung_script(dir / "pids")), RunLimits{.deadline = 2000ms});
    const auto took = Clock::now() - began;
    ASSERT_FALSE(run.has_value());
    EXPECT_EQ(run.error(), "the command did not finish within 2 seconds");
    EXPECT_GE(took, 2000ms);
    EXPECT_LT(took, 10s);
    expect_gone(dir / "pids");
}

TEST(RunCommandLimits, ACancellationFromAnotherThreadEndsTheCommandAtOnce) {
    TempDir dir;
    Cancellation cancellation;
    std::thread canceller([&] {
        const auto until = Clock::now() + 10s;
        while (!fs::exists(dir / "pids") && Clock::now() < until) std::this_thread::sleep_for(10ms);
        cancellation.cancel();
    });
    const auto run = run_command(shell(hung_script(dir / "pids")), RunLimits{.cancellation = &cancellation});
    const auto cancelled_at = Clock::now();
    canceller.join();
    ASSERT_FALSE(run.has_value());
    EXPECT_EQ(run.error(), kCancelledText);
    expect_gone(dir / "pids");
    // Cancelled stays cancelled: the next command does not even run its course.
    const auto again = run_command(shell("sleep 30"), RunLimits{.cancellation = &cancellation});
    EXPECT_EQ(again.error(), kCancelledText);
    EXPECT_LT(Clock::now() - cancelled_at, 5s);
}

TEST(RunCommandLimits, TheCommandInheritsNoDescriptorButTheStandardThree) {
    // As the toolkit leaves them: open without close-on-exec.
    const int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 3);
    const auto run = run_command(shell("ls /proc/$$/fd"), RunLimits{});
    ::close(leaked);
    ASSERT_TRUE(run.has_value()) << run.error();
    EXPECT_EQ(test::lines_of(run->stdout_bytes), (std::vector<std::string>{"0", "1", "2"}));
}

TEST(CancellationSleep, ReturnsEarlyOnceCancelled) {
    Cancellation cancellation;
    EXPECT_TRUE(cancellation.sleep_for(10ms));
    std::thread canceller([&] {
        std::this_thread::sleep_for(100ms);
        cancellation.cancel();
    });
    const auto began = Clock::now();
    EXPECT_FALSE(cancellation.sleep_for(20s));
    EXPECT_LT(Clock::now() - began, 5s);
    canceller.join();
    cancellation.cancel();  // a second cancel changes nothing
    EXPECT_TRUE(cancellation.cancelled());
}

}  // namespace
}  // namespace nimbrel
