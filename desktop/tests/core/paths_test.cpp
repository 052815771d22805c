/*
 * Tests the path and text helpers: Unicode-aware trimming, lossy UTF-8 conversion, the fixed names
 * of runtime files under an HQ, reading and parsing the pid and port files, creating the
 * owner-only runtime directory, choosing the HQ, the opt-in debug log, and checking that a target
 * stays inside the HQ. The DefaultHq fixture clears both HQ variables, points HOME into a
 * temporary tree and sends the debug log to a file there. Each of its tests can then check both
 * the chosen path and the single line logged for the source that won. EnsureInsideHq builds a tree
 * with links that point inward and outward to exercise resolution before containment.
 */
#include "paths/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "test_support.h"

namespace nimbrel {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;

// --- Text --------------------------------------------------------------------------

TEST(Trim, RemovesTheWholeUnicodeWhiteSpaceSet) {
    // Every Unicode White_Space character is stripped from both ends, including NEL, no-break and
    // ideographic spaces, while inner runs stay. Bytes that do not form a character are never
    // stripped, even next to spaces.
    const struct {
        std::string input;
        std::string expected;
    } cases[] = {
        {"  token \n", "token"},
        {"\t\r\n\v\ftoken\t\r\n\v\f", "token"},
        {"\u00A0token\u00A0", "token"},  // no-break space
        {"\u3000token\u3000", "token"},  // ideographic space
        {"\u0085\u1680\u2000\u200A\u2028\u2029\u202F\u205Ftoken", "token"},
        {"  inner  space  ", "inner  space"},
        {"\u200Btoken\u200B", "\u200Btoken\u200B"},  // zero width space is not white space
        {" \u00A0\u3000 ", ""},
        {"\xFF \xFE", "\xFF \xFE"},            // invalid bytes are never white space
        {"token \xE3\x80", "token \xE3\x80"},  // a cut-off sequence at the end stays
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trim(c.input), c.expected) << c.input;
    }
}

TEST(Utf8Lossy, ReplacesEachMaximalIllFormedSubpart) {
    // Each maximal ill-formed subpart becomes one U+FFFD. E2 82 is a valid but unfinished prefix,
    // so it becomes one replacement. C0 can start no sequence, ED cannot be followed by A0, and F4
    // cannot be followed by 90, so every byte there becomes its own replacement.
    const struct {
        std::string input;
        std::string expected;
    } cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80"},
        {"a\xFF"
         "b",
         "a\uFFFDb"},
        {"\xE2\x82", "\uFFFD"},  // truncated three-byte sequence: one replacement
        {"\xE2\x82z", "\uFFFDz"},
        {"\xC0\xAF", "\uFFFD\uFFFD"},                      // overlong encodings are two separate faults
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},            // a surrogate
        {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_lossy(c.input), c.expected) << c.input;
        // Whatever the input, the lossy output passes the validity check.
        EXPECT_TRUE(is_valid_utf8(utf8_lossy(c.input)));
    }
    EXPECT_FALSE(is_valid_utf8("a\xFF"));
}

TEST(PathText, ReplacesBytesThatAreNotUtf8) {
    // The same replacement is applied to the raw bytes of a path; valid multibyte text is kept.
    EXPECT_EQ(path_text(fs::path("/tmp/hq-\xFF/x")), "/tmp/hq-\uFFFD/x");
    EXPECT_EQ(path_text(fs::path("relative/\xE6\x97\xA5")), "relative/\xE6\x97\xA5");
}

// --- Runtime files -------------------------------------------------------------------

TEST(RuntimeFiles, LiveInTheHqRuntimeDirectory) {
    const fs::path hq = "/srv/hq";
    // Every runtime file sits in <hq>/runtime under a fixed name, and a relative HQ gives relative
    // paths.
    EXPECT_EQ(runtime_dir(hq), "/srv/hq/runtime");
    EXPECT_EQ(pid_file(hq), "/srv/hq/runtime/zi-ver.pid");
    EXPECT_EQ(port_file(hq), "/srv/hq/runtime/zi-ver.port");
    EXPECT_EQ(token_file(hq), "/srv/hq/runtime/zi-ver.token");
    EXPECT_EQ(hq_web_log(hq), "/srv/hq/runtime/zi-ver.log");
    EXPECT_EQ(desktop_log_path(hq), "/srv/hq/runtime/desktop.log");
    EXPECT_EQ(hq_web_log("rel"), "rel/runtime/zi-ver.log");
}

TEST(ReadTrimmed, GivesTheTrimmedTextOrNothing) {
    TempDir dir;
    const struct {
        std::string content;
        std::optional<std::string> expected;
    } cases[] = {
        {"  abc-123 \n", "abc-123"}, {"\u3000tok en\u00A0\r\n", "tok en"},
        {"", std::nullopt},          {" \n\t\u3000", std::nullopt},
        {"tok\xFF", std::nullopt},  // not UTF-8
    };
    for (const auto& c : cases) {
        test::write_file(dir / "file", c.content);
        EXPECT_EQ(read_trimmed(dir / "file"), c.expected) << c.content;
    }
    EXPECT_EQ(read_trimmed(dir / "missing"), std::nullopt);
    // A path that cannot be read as a file, such as a directory, gives nothing instead of an
    // error.
    EXPECT_EQ(read_trimmed(dir.path()), std::nullopt);  // a directory cannot be read
}

TEST(ParsePid, AcceptsDecimalWithAnOptionalPlus) {
    const struct {
        std::string text;
        std::optional<std::uint32_t> expected;
    } cases[] = {
        {"1234", 1234},     {"+7", 7},   {"007", 7},   {"4294967295", 4294967295u},
        {"4294967296", {}}, {"-5", {}},  {"12a", {}},  {"+", {}},
        {"", {}},           {"1 2", {}}, {"0x10", {}}, {"++1", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_pid(c.text), c.expected) << c.text;
    }
}

TEST(ParsePort, FallsBackTo4317) {
    const struct {
        std::optional<std::string> text;
        std::uint16_t expected;
    } cases[] = {
        {"8080", 8080}, {"+8080", 8080}, {"65535", 65535},     {"65536", 4317},
        {"http", 4317}, {"-1", 4317},    {std::nullopt, 4317},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_port(c.text), c.expected) << c.text.value_or("(absent)");
    }
}

TEST(ReadPidAndPort, TrimTheFilesFirst) {
    TempDir hq;
    // With no files present there is no pid, and the port takes its fallback.
    EXPECT_EQ(read_pid(hq.path()), std::nullopt);
    EXPECT_EQ(read_port(hq.path()), 4317);

    // Whitespace around the numbers is trimmed before parsing, so " \t1234\n" gives 1234.
    test::write_file(pid_file(hq.path()), " \t1234\n");
    test::write_file(port_file(hq.path()), "\n+8080 \n");
    EXPECT_EQ(read_pid(hq.path()), 1234u);
    EXPECT_EQ(read_port(hq.path()), 8080);

    test::write_file(pid_file(hq.path()), "  \n");
    test::write_file(port_file(hq.path()), "");
    EXPECT_EQ(read_pid(hq.path()), std::nullopt);
    EXPECT_EQ(read_port(hq.path()), 4317);
}

TEST(CreateRuntimeDir, CreatesMissingParentsOrReportsThePlatformText) {
    TempDir dir;
    // Missing parents are created, and calling again on an existing directory still succeeds.
    ASSERT_TRUE(create_runtime_dir(dir / "a/b/hq").has_value());
    EXPECT_TRUE(fs::is_directory(dir / "a/b/hq/runtime"));
    EXPECT_TRUE(create_runtime_dir(dir / "a/b/hq").has_value());  // already there

    test::write_file(dir / "file", "x");
    // A regular file in the path makes creation fail with the ENOTDIR text.
    const auto blocked = create_runtime_dir(dir / "file/hq");
    ASSERT_FALSE(blocked.has_value());
    EXPECT_EQ(blocked.error(), "Not a directory");
}

TEST(CreateRuntimeDir, KeepsTheRuntimeDirectoryToItsOwnerWhateverTheUmask) {
    TempDir dir;
    // Under umask 0 a newly created directory would be 0777. The umask is restored right away so
    // later tests are not affected.
    const mode_t previous = ::umask(0);
    const auto created = create_runtime_dir(dir / "hq");
    ::umask(previous);
    ASSERT_TRUE(created.has_value()) << created.error();
    struct stat runtime {};
    struct stat hq {};
    ASSERT_EQ(::stat((dir / "hq/runtime").c_str(), &runtime), 0);
    ASSERT_EQ(::stat((dir / "hq").c_str(), &hq), 0);
    EXPECT_EQ(runtime.st_mode & 07777, 0700u);
    // Only the runtime directory is limited to its owner. The HQ made along the way follows the
    // umask, which here gives 0777.
    EXPECT_EQ(hq.st_mode & 07777, 0777u) << "the HQ itself keeps the usual mode";
}

// --- HQ resolution --------------------------------------------------------------------

TEST(CheckHqArgs, RefusesAnHqValueThatIsNotUtf8) {
    using Args = std::vector<std::string>;
    // Only values that follow --hq are checked, so a bare argument that is not UTF-8 passes.
    EXPECT_TRUE(check_hq_args(Args{"nimbrel", "--hq", "/work/h\u00E9"}).has_value());
    EXPECT_TRUE(check_hq_args(Args{"nimbrel", "/bad-\xFF"}).has_value()) << "not after --hq";
    // Every --hq value is checked, not just the first, and the error shows the lossy form of the
    // bad one.
    const auto refused = check_hq_args(Args{"nimbrel", "--hq", "/work/hq", "--hq", "/bad-\xFF"});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "the --hq path is not valid UTF-8: /bad-\uFFFD");
}

TEST(HqFromArgs, WalksTheArgumentsPairwise) {
    using Args = std::vector<std::string>;
    // The first --hq followed by a non-blank value wins, and that value is returned untrimmed.
    // Blank values are skipped. Only the exact "--hq" spelling counts, and a trailing --hq with no
    // value gives nothing.
    const struct {
        Args args;
        std::optional<std::string> expected;
    } cases[] = {
        {{"nimbrel", "--hq", "/work/hq"}, "/work/hq"},
        {{"nimbrel", "--hq", "  /work/hq  "}, "  /work/hq  "},  // untrimmed
        {{"nimbrel", "--hq", "", "--hq", "/second"}, "/second"},
        {{"nimbrel", "--hq", " \t", "--hq", "/second"}, "/second"},
        {{"nimbrel", "--hq", "/first", "--hq", "/second"}, "/first"},
        {{"nimbrel", "--verbose", "--hq", "rel/hq"}, "rel/hq"},
        {{"nimbrel", "--hq"}, std::nullopt},
        {{"nimbrel", "--hq=/work/hq"}, std::nullopt},
        {{"nimbrel", "--HQ", "/work/hq"}, std::nullopt},
        {{"nimbrel", "-hq", "/work/hq"}, std::nullopt},
        {{"nimbrel", "/work/hq", "--hq"}, std::nullopt},
        {{"nimbrel"}, std::nullopt},
        {{}, std::nullopt},
        {{"nimbrel", "--hq", "/bad-\xFF"}, "/bad-\xFF"},  // bytes that are not text do not stop the walk
    };
    for (const auto& c : cases) {
        std::string shown;
        // Brackets make empty and space-only arguments visible in failure messages.
        for (const auto& arg : c.args) shown += "[" + arg + "]";
        EXPECT_EQ(hq_from_args(c.args), c.expected) << shown;
    }
}

class DefaultHq : public ::testing::Test {
   protected:
    // Clearing both HQ variables and redirecting HOME and the debug log keeps the developer's own
    // environment out of the result.
    void SetUp() override {
        env.unset("NIMBREL_HQ").unset("VELMORA_HQ");
        env.set("HOME", (dir / "home").string());
        env.set("NIMBREL_DESKTOP_DEBUG_LOG", (dir / "debug.log").string());
    }
    std::vector<std::string> debug_lines() const { return test::lines_of(test::read_file(dir / "debug.log")); }

    TempDir dir;
    ScopedEnv env;
};

TEST_F(DefaultHq, UsesNimbrelHqUntrimmed) {
    env.set("NIMBREL_HQ", "  /srv/my hq  ");
    env.set("VELMORA_HQ", "/srv/legacy");
    // NIMBREL_HQ beats the legacy variable and --hq, and is used exactly as set, surrounding
    // spaces included.
    EXPECT_EQ(default_hq({"nimbrel", "--hq", "/from/arg"}), fs::path("  /srv/my hq  "));
    EXPECT_EQ(debug_lines(), std::vector<std::string>{"default_hq env   /srv/my hq  "});
}

TEST_F(DefaultHq, SkipsABlankNimbrelHqForTheLegacyName) {
    env.set("NIMBREL_HQ", " \t\u3000 ");
    env.set("VELMORA_HQ", "/srv/legacy");
    // A value that trims to empty is skipped, which lets VELMORA_HQ win, and the log says so with
    // the "legacy env" tag.
    EXPECT_EQ(default_hq({"nimbrel"}), fs::path("/srv/legacy"));
    EXPECT_EQ(debug_lines(), std::vector<std::string>{"default_hq legacy env /srv/legacy"});
}

TEST_F(DefaultHq, SkipsAnEnvironmentValueThatIsNotUtf8) {
    env.set("NIMBREL_HQ", "/srv/\xFF");
    env.set("VELMORA_HQ", "");
    // A value that is not UTF-8 is skipped, an empty legacy value is skipped as well, and the --hq
    // argument is used.
    EXPECT_EQ(default_hq({"nimbrel", "--hq", "/from/arg"}), fs::path("/from/arg"));
    EXPECT_EQ(debug_lines(), std::vector<std::string>{"default_hq arg /from/arg"});
}

TEST_F(DefaultHq, FallsBackToTheHomeDirectory) {
    // With "--hq=" ignored and a trailing --hq lacking a value, no argument applies, so the result
    // is $HOME/.nimbrel.
    EXPECT_EQ(default_hq({"nimbrel", "--hq=/ignored", "--hq"}), dir / "home/.nimbrel");
    EXPECT_EQ(debug_lines(), std::vector<std::string>{"default_hq home " + (dir / "home/.nimbrel").string()});
}

TEST_F(DefaultHq, ReadsTheProcessArguments) {
    // process_args reads this process's own arguments, so the first one names the test binary.
    const auto args = process_args();
    ASSERT_FALSE(args.empty());
    EXPECT_NE(args.front().find("core_paths_test"), std::string::npos);
    EXPECT_EQ(default_hq(), dir / "home/.nimbrel");  // this test program runs without --hq
}

TEST_F(DefaultHq, IsTheRelativeNimbrelWithoutAHomeDirectory) {
    // Only root can switch to an arbitrary user id.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to become a user without a password entry";
    // A child process without HOME, running as a user id that has no password entry.
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipe_fds[0]);
        ::unsetenv("HOME");
        ::unsetenv("NIMBREL_DESKTOP_DEBUG_LOG");
        // Exiting with 2 when setuid fails makes the parent's status assertion fail instead of
        // testing as root.
        if (::setuid(54321) != 0) ::_exit(2);
        // If a home directory is still found, the child reports that instead of a path, so the
        // comparison below fails.
        const std::string result = home_dir() ? "home found" : default_hq({"nimbrel"}).string();
        (void)!::write(pipe_fds[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string result;
    char buffer[256];
    // Reads until end-of-file, which comes when the child exits and its write end closes.
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) result.append(buffer, n);
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Without any home directory, the fallback is the relative ".nimbrel".
    EXPECT_EQ(result, ".nimbrel");
}

// --- Debug log -----------------------------------------------------------------------

TEST(DebugLog, AppendsOneLinePerMessage) {
    TempDir dir;
    ScopedEnv env;
    env.set("NIMBREL_DESKTOP_DEBUG_LOG", (dir / "debug.log").string());
    // Each call appends its message followed by one newline.
    debug_log("first line");
    debug_log("second \u00E9");
    EXPECT_EQ(test::read_file(dir / "debug.log"), "first line\nsecond \u00E9\n");
}

TEST(DebugLog, WritesNothingWhenDisabledOrUnwritable) {
    TempDir dir;
    ScopedEnv env;
    env.unset("NIMBREL_DESKTOP_DEBUG_LOG");
    const fs::path previous = fs::current_path();
    // Running from the empty temporary directory shows that nothing is written there when logging
    // is off.
    fs::current_path(dir.path());
    debug_log("nowhere");
    fs::current_path(previous);
    EXPECT_TRUE(fs::is_empty(dir.path()));

    env.set("NIMBREL_DESKTOP_DEBUG_LOG", (dir / "missing-dir/debug.log").string());
    // A log path whose directory is missing is skipped without an error, and nothing is created.
    debug_log("skipped silently");
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// --- Containment -----------------------------------------------------------------------

class EnsureInsideHq : public ::testing::Test {
   protected:
    void SetUp() override {
        // The tree holds an HQ with a nested file, a file outside it, and a sibling whose name
        // starts with "hq". Inside the HQ, link-out points outside and link-in points back in,
        // while hq-alias is a link to the HQ itself.
        fs::create_directories(dir / "hq/reports/2024");
        test::write_file(dir / "hq/reports/2024/summary.md", "# Summary\n");
        test::write_file(dir / "outside.md", "secret\n");
        test::write_file(dir / "hq-sibling/notes.md", "sibling\n");
        fs::create_symlink(dir / "outside.md", dir / "hq/link-out");
        fs::create_symlink(dir / "hq/reports", dir / "hq/link-in");
        fs::create_symlink(dir / "hq", dir / "hq-alias");
    }
    TempDir dir;
};

TEST_F(EnsureInsideHq, AcceptsTargetsInsideTheHq) {
    const fs::path summary = dir / "hq/reports/2024/summary.md";
    // Results are the resolved paths: "." and ".." are collapsed, links are followed, and an HQ
    // reached through an alias still holds the target.
    const struct {
        fs::path hq;
        fs::path relative;
        fs::path expected;
    } cases[] = {
        {dir / "hq", "reports/2024/summary.md", summary},
        {dir / "hq", "reports/../reports/./2024/summary.md", summary},
        {dir / "hq", ".", dir / "hq"},
        {dir / "hq", "link-in/2024/summary.md", summary},        // a link that stays inside
        {dir / "hq", summary, summary},                          // absolute and inside
        {dir / "hq-alias", "reports/2024/summary.md", summary},  // the HQ itself through a link
    };
    for (const auto& c : cases) {
        const auto result = ensure_inside_hq(c.hq, c.relative);
        ASSERT_TRUE(result.has_value()) << c.relative << ": " << result.error();
        EXPECT_EQ(*result, c.expected) << c.relative;
    }
}

TEST_F(EnsureInsideHq, RefusesTargetsOutsideTheHq) {
    // Containment is checked on resolved path components, so the "hq-sibling" prefix does not
    // pass, and neither do links that lead out. A missing target or HQ reports ENOENT even where
    // it would lie outside, because resolution fails before containment is checked.
    const struct {
        fs::path hq;
        fs::path relative;
        std::string error;
    } cases[] = {
        {dir / "hq", "../outside.md", "Path is outside Nimbrel HQ."},
        {dir / "hq", "reports/../../outside.md", "Path is outside Nimbrel HQ."},
        {dir / "hq", "link-out", "Path is outside Nimbrel HQ."},
        {dir / "hq", "../hq-sibling/notes.md", "Path is outside Nimbrel HQ."},  // shares the name prefix
        {dir / "hq", dir / "outside.md", "Path is outside Nimbrel HQ."},
        {dir / "hq", "..", "Path is outside Nimbrel HQ."},
        {dir / "hq", "../missing.md", "No such file or directory"},
        {dir / "hq", "reports/missing.md", "No such file or directory"},
        {dir / "no-hq", ".", "No such file or directory"},
    };
    for (const auto& c : cases) {
        const auto result = ensure_inside_hq(c.hq, c.relative);
        ASSERT_FALSE(result.has_value()) << c.relative;
        EXPECT_EQ(result.error(), c.error) << c.relative;
    }
}

}  // namespace
}  // namespace nimbrel
