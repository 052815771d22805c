/*
 * Checks the restart policy as a small state machine driven by the caller. `on_death` returns a
 * Decision of nothing, try_after with a delay, or give_up. Before a due try, the caller asks
 * `should_try` with whether the pid file exists and whether the service is still dead. It then
 * reports `try_started`, followed by `try_succeeded` or `try_failed`, which returns the next
 * Decision. Modes move among watching, waiting, trying and resting. The cases pin the doubling
 * backoff, the budget of tries within five minutes, and how stops by the service or the person
 * override restarts.
 */
#include "supervisor/restart_policy.h"

#include <gtest/gtest.h>

#include <vector>

namespace nimbrel {
namespace {

using namespace std::chrono_literals;
using Mode = RestartPolicy::Mode;
using Decision = RestartPolicy::Decision;

// A default time point used only as a base for offsets.
const RestartPolicy::TimePoint t0{};

// Returns an AssertionResult so that a mismatch prints the actual kind and delay.
testing::AssertionResult tries_after(const Decision& decision, std::chrono::milliseconds delay) {
    if (decision.kind == Decision::try_after && decision.delay == delay) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "kind " << decision.kind << ", delay " << decision.delay.count() << " ms";
}

// A death noticed at `at`, and its first try run and ended as given.
Decision die_and_try(RestartPolicy& policy, RestartPolicy::TimePoint at, bool succeeds) {
    // A decision that is not try_after, or a try the policy declines, is returned as is.
    const Decision decision = policy.on_death(at);
    if (decision.kind != Decision::try_after || !policy.should_try(true, true)) return decision;
    // The try starts exactly when the delay expires.
    policy.try_started(at + decision.delay);
    if (succeeds) {
        policy.try_succeeded();
        // A default Decision, whose kind the callers expect to be nothing.
        return {};
    }
    return policy.try_failed(at + decision.delay, true);
}

// Trace: the death at 0 gives 1 s and the policy waits. A failure at 1 s gives 2 s, and a failure
// at 3 s gives 4 s. The try at 7 s fails and gives give_up, and the policy rests.
TEST(RestartPolicy, ADeathGetsTriesAfterOneTwoAndFourSecondsThenOneNoticeAndRest) {
    RestartPolicy policy;
    EXPECT_TRUE(tries_after(policy.on_death(t0), 1s));
    EXPECT_EQ(policy.mode(), Mode::waiting);
    // The waits that follow the first and second failed tries.
    const std::chrono::milliseconds delays[] = {2s, 4s};
    auto now = t0 + 1s;
    for (const auto delay : delays) {
        ASSERT_TRUE(policy.should_try(true, true));
        policy.try_started(now);
        EXPECT_EQ(policy.mode(), Mode::trying);
        EXPECT_TRUE(tries_after(policy.try_failed(now, true), delay));
        now += delay;
    }
    ASSERT_TRUE(policy.should_try(true, true));
    policy.try_started(now);
    EXPECT_EQ(policy.try_failed(now, true).kind, Decision::give_up);
    EXPECT_EQ(policy.mode(), Mode::resting);
    // While resting, a later death schedules nothing.
    EXPECT_EQ(policy.on_death(now + 10s).kind, Decision::nothing);
}

// Three successful tries, at 1 s, 1 min 1 s and 2 min 1 s, fill the five-minute budget. So the
// death at 3 min gives up without scheduling a try.
TEST(RestartPolicy, ADeathAfterThreeGoodRestartsInFiveMinutesGivesUpAtOnce) {
    RestartPolicy policy;
    for (const auto at : {t0, t0 + 1min, t0 + 2min}) {
        EXPECT_EQ(die_and_try(policy, at, true).kind, Decision::nothing);
        EXPECT_EQ(policy.mode(), Mode::watching);
    }
    EXPECT_EQ(policy.on_death(t0 + 3min).kind, Decision::give_up);
    EXPECT_EQ(policy.mode(), Mode::resting);
}

TEST(RestartPolicy, TriesOlderThanFiveMinutesNoLongerCount) {
    RestartPolicy policy;
    for (const auto at : {t0, t0 + 1min, t0 + 2min}) die_and_try(policy, at, true);
    // The first try (at 1 s) has left the window; two remain in it, so one more may run.
    EXPECT_TRUE(tries_after(policy.on_death(t0 + 5min + 2s), 1s));
    // This try at 5 min 3 s is the third inside the window, with those at 1 min 1 s and 2 min 1 s.
    // Its failure therefore exhausts the budget instead of backing off to 2 s.
    ASSERT_TRUE(policy.should_try(true, true));
    policy.try_started(t0 + 5min + 3s);
    EXPECT_EQ(policy.try_failed(t0 + 5min + 3s, true).kind, Decision::give_up);
}

// The backoff belongs to one death. The first death waits 1 s, fails, and waits 2 s. The second
// death, 30 s after the recovery, starts again at 1 s.
TEST(RestartPolicy, TheBackoffDoublesWithinOneDeathAndStartsAgainAtOneSecondForTheNext) {
    // Each row: the death's moment, then whether each try of it succeeds; the
    // waits before its tries, in order.
    const struct {
        const char* situation;
        std::vector<bool> outcomes;
        std::vector<std::chrono::milliseconds> waits;
    } deaths[] = {
        {"first death, back at the second try", {false, true}, {1s, 2s}},
        {"second death, back at once", {true}, {1s}},
    };
    RestartPolicy policy;
    auto now = t0;
    for (const auto& death : deaths) {
        Decision decision = policy.on_death(now);
        // Only a failed try yields a new decision. Each row ends on a success, so the loop never
        // reads a stale decision.
        for (std::size_t i = 0; i < death.outcomes.size(); ++i) {
            ASSERT_TRUE(tries_after(decision, death.waits[i])) << death.situation << ", try " << i + 1;
            now += decision.delay;
            ASSERT_TRUE(policy.should_try(true, true));
            policy.try_started(now);
            if (death.outcomes[i]) {
                policy.try_succeeded();
            } else {
                decision = policy.try_failed(now, true);
            }
        }
        // A successful try returns the policy to watching.
        EXPECT_EQ(policy.mode(), Mode::watching) << death.situation;
        // Spaces the next death away from the last recovery.
        now += 30s;
    }
}

// `should_try` takes the pid file's presence and whether the port is still dead. Declining the try
// drops it and returns the policy to watching, while accepting keeps it waiting.
TEST(RestartPolicy, TheTryStandsDownForAServiceStoppedOnPurposeOrBackAlready) {
    const struct {
        const char* situation;
        bool pid_file;
        bool dead;
        bool tries;
    } cases[] = {
        {"pid file removed: stopped on purpose", false, true, false},
        {"pid file there, port answers: back already", true, false, false},
        {"pid file there, still dead", true, true, true},
    };
    for (const auto& c : cases) {
        RestartPolicy policy;
        policy.on_death(t0);
        EXPECT_EQ(policy.should_try(c.pid_file, c.dead), c.tries) << c.situation;
        EXPECT_EQ(policy.mode(), c.tries ? Mode::waiting : Mode::watching) << c.situation;
    }
}

// The second argument of `try_failed` tells whether the failed try left a pid file. Given true, a
// later missing pid file is read as a deliberate stop. Given false, the missing file is put down
// to the try, and the next try still runs.
TEST(RestartPolicy, AStopAfterAFailedTryIsRespectedUnlessTheTryItselfRemovedThePidFile) {
    RestartPolicy kept;
    kept.on_death(t0);
    kept.should_try(true, true);
    kept.try_started(t0 + 1s);
    kept.try_failed(t0 + 1s, true);
    // The service's own stop command removed the pid file the failed try left.
    EXPECT_FALSE(kept.should_try(false, true));
    EXPECT_EQ(kept.mode(), Mode::watching);

    RestartPolicy removed;
    removed.on_death(t0);
    removed.should_try(true, true);
    removed.try_started(t0 + 1s);
    removed.try_failed(t0 + 1s, false);
    EXPECT_TRUE(removed.should_try(false, true));
}

// `person_stopped` cancels the pending try. After a give_up, `person_started` returns the policy
// to watching and clears the budget. That is why a death at 4 min, with three restarts still
// inside five minutes, again gets a 1 s try.
TEST(RestartPolicy, ThePersonStoppingDropsADueTryAndStartingRenewsTheBudget) {
    RestartPolicy policy;
    policy.on_death(t0);
    policy.person_stopped();
    EXPECT_EQ(policy.mode(), Mode::watching);
    EXPECT_FALSE(policy.should_try(true, true));

    for (const auto at : {t0, t0 + 1min, t0 + 2min}) die_and_try(policy, at, true);
    EXPECT_EQ(policy.on_death(t0 + 3min).kind, Decision::give_up);
    policy.person_started();
    EXPECT_EQ(policy.mode(), Mode::watching);
    EXPECT_TRUE(tries_after(policy.on_death(t0 + 4min), 1s));
}

}  // namespace
}  // namespace nimbrel
