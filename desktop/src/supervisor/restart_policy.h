#pragma once

// When the app brings back a service that died while it runs, as decisions
// without clocks or threads of their own. Each death gets its first try after
// 1 s, and each failed try of that death doubles the wait (2 s, then 4 s); a
// later death starts again at 1 s. At most three tries count in any five
// minutes: when a try fails and the window's tries are spent, or a death comes
// when they are, the person hears it once and the watcher rests until they
// start or restart the service themselves. A missing pid file means the
// service was stopped on purpose, unless the watcher's own failed try removed it.

#include <chrono>
#include <deque>

namespace nimbrel {

inline constexpr std::chrono::minutes kTryWindow{5};
inline constexpr int kTriesPerWindow = 3;
inline constexpr std::chrono::milliseconds kFirstTryDelay{1000};

class RestartPolicy {
   public:
    using TimePoint = std::chrono::steady_clock::time_point;

    enum class Mode {
        watching,  // looking for a death
        waiting,   // a try is due after a delay
        trying,    // a try runs
        resting,   // gave up until the person starts the service
    };

    struct Decision {
        enum Kind { nothing, try_after, give_up } kind = nothing;
        std::chrono::milliseconds delay{0};  // for try_after
    };

    Mode mode() const { return mode_; }

    // The watcher saw the service die.
    Decision on_death(TimePoint now);

    // A due try: true when it should run now, given the pid file's presence
    // and whether the service is still dead. Otherwise the watcher watches again.
    bool should_try(bool pid_file, bool dead);

    void try_started(TimePoint now);
    void try_succeeded();
    // A try failed; pid_file tells whether the pid file was there after it.
    Decision try_failed(TimePoint now, bool pid_file);

    // The person started or restarted the service: tries count afresh.
    void person_started();
    // The person stopped the service: a due try is dropped.
    void person_stopped();

   private:
    Decision next_try(TimePoint now);
    void forget_old_tries(TimePoint now);

    Mode mode_ = Mode::watching;
    std::deque<TimePoint> tries_;
    // Tries spent on the death being handled now: the next one waits 1 s << this.
    int tries_this_death_ = 0;
    // Our last try failed and left no pid file: its absence says nothing of the person.
    bool own_try_removed_pid_file_ = false;
};

}  // namespace nimbrel
