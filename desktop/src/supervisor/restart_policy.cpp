/*
 * Carries out the restart rules as a state machine over mode_. on_death and try_failed both go
 * through next_try, which first drops tries that have left the window and then either rests or
 * schedules the next delay. should_try, try_started and the success or failure calls then move a
 * due try from waiting through trying and back to watching. The person's own start clears the
 * window's tries, and both of the person's calls clear the flag about our own removed pid file.
 */
#include "supervisor/restart_policy.h"

#include <algorithm>

namespace nimbrel {

void RestartPolicy::forget_old_tries(TimePoint now) {
    while (!tries_.empty() && tries_.front() <= now - kTryWindow) tries_.pop_front();
}

RestartPolicy::Decision RestartPolicy::next_try(TimePoint now) {
    forget_old_tries(now);
    // With three tries in the window the watcher rests; on_death then returns nothing until
    // person_started puts it back to watching.
    if (static_cast<int>(tries_.size()) >= kTriesPerWindow) {
        mode_ = Mode::resting;
        return {Decision::give_up};
    }
    mode_ = Mode::waiting;
    // The wait doubles with each try of this death: 0 tries gives 1000 ms, 1 gives 2000 ms, 2
    // gives 4000 ms.
    return {Decision::try_after, kFirstTryDelay * (1 << tries_this_death_)};
}

RestartPolicy::Decision RestartPolicy::on_death(TimePoint now) {
    if (mode_ != Mode::watching) return {};
    own_try_removed_pid_file_ = false;
    tries_this_death_ = 0;
    return next_try(now);
}

bool RestartPolicy::should_try(bool pid_file, bool dead) {
    if (mode_ != Mode::waiting) return false;
    // No pid file, and no failed try of ours to blame for that, means the person stopped the
    // service.
    const bool stopped_on_purpose = !pid_file && !own_try_removed_pid_file_;
    const bool back_already = pid_file && !dead;
    if (stopped_on_purpose || back_already) {
        mode_ = Mode::watching;
        return false;
    }
    return true;
}

void RestartPolicy::try_started(TimePoint now) {
    mode_ = Mode::trying;
    tries_.push_back(now);
    ++tries_this_death_;
}

void RestartPolicy::try_succeeded() {
    if (mode_ == Mode::trying) mode_ = Mode::watching;
    own_try_removed_pid_file_ = false;
}

RestartPolicy::Decision RestartPolicy::try_failed(TimePoint now, bool pid_file) {
    if (mode_ != Mode::trying) return {};
    own_try_removed_pid_file_ = !pid_file;
    return next_try(now);
}

void RestartPolicy::person_started() {
    tries_.clear();
    own_try_removed_pid_file_ = false;
    mode_ = Mode::watching;
}

void RestartPolicy::person_stopped() {
    own_try_removed_pid_file_ = false;
    if (mode_ == Mode::waiting) mode_ = Mode::watching;
}

}  // namespace nimbrel
