#pragma once

// The host state shared by the command handlers and the tray: the one
// Supervisor of this run behind one poisoning lock. Created by setup after the
// first start; releasing it leaves the service running.

#include <functional>
#include <vector>

#include "lib/poison_lock.h"
#include "supervisor/supervisor.h"

namespace nimbrel {

class ServiceWatcher;

struct AppState {
    explicit AppState(Supervisor supervisor) : supervisor(std::move(supervisor)) {}
    PoisonLock<Supervisor> supervisor;
    // Told when the person starts, restarts or stops the service; none in tests.
    ServiceWatcher* watcher = nullptr;

    // Runs work that needs the supervisor on the main thread: now, or, while
    // a restart nobody asked for holds the lock on another thread, once it
    // has finished, so the window keeps answering meanwhile. In call order.
    void when_supervisor_free(std::function<void()> work);
    // Marks such a background restart as running, or as finished (which runs
    // the work that waited for it).
    void set_background_work(bool running);

   private:
    bool background_work_ = false;
    std::vector<std::function<void()>> waiting_;
};

}  // namespace nimbrel
