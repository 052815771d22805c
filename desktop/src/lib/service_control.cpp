/*
 * Runs start, restart and stop for the person. The operation runs on the watcher's worker when the
 * state has one, and at once under the supervisor lock otherwise. After a successful start or
 * restart the page receives the new configuration, and only then does done get the outcome.
 */
#include "lib/service_control.h"

#include <utility>

#include "lib/app_state.h"
#include "lib/service_watcher.h"
#include "lib/window.h"

namespace nimbrel {
namespace {

// Runs the operation where the watcher runs its own (or here, without one),
// then, for a start that succeeded, hands the page the new configuration.
void run_for_person(AppState& state, bool starts, ServiceWatcher::Operation operation, PersonDone done) {
    // finish captures state by reference, so the state must outlive the worker's run. It takes a
    // fresh supervisor lock to hand the page the configuration.
    auto finish = [&state, starts, done = std::move(done)](std::optional<Result<StackStatus>> outcome) {
        // starts is true for start and restart only. A failed or empty outcome skips the
        // hand-over.
        if (starts && outcome && *outcome) {
            if (auto guard = state.supervisor.lock()) hand_page_new_config(**guard);
        }
        done(std::move(outcome));
    };
    if (state.watcher != nullptr) {
        // The watcher is told of the person's start or stop before the operation is queued on its
        // worker.
        starts ? state.watcher->person_started() : state.watcher->person_stopped();
        state.watcher->run_on_worker(std::move(operation), std::move(finish));
        return;
    }
    std::optional<Result<StackStatus>> outcome;
    // A poisoned lock leaves the outcome empty, and finish passes that on to done unchanged.
    if (auto guard = state.supervisor.lock()) outcome = operation(**guard);
    finish(std::move(outcome));
}

}  // namespace

void person_start(AppState& state, std::optional<std::filesystem::path> hq, PersonDone done) {
    run_for_person(
        state, true, [hq = std::move(hq)](Supervisor& s) { return s.start(hq); }, std::move(done));
}

void person_restart(AppState& state, PersonDone done) {
    run_for_person(
        state, true, [](Supervisor& s) { return s.restart(); }, std::move(done));
}

void person_stop(AppState& state, PersonDone done) {
    run_for_person(
        state, false, [](Supervisor& s) { return s.stop(); }, std::move(done));
}

}  // namespace nimbrel
