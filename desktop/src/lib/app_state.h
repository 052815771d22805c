#pragma once

// The host state shared by the command handlers and the tray: the one
// Supervisor of this run behind one poisoning lock. Created by setup after the
// first start; releasing it leaves the service running.

#include <functional>
#include <memory>
#include <vector>

#include "lib/poison_lock.h"
#include "supervisor/supervisor.h"

namespace nimbrel {

class ServiceWatcher;

struct AppState {
    explicit AppState(Supervisor supervisor) : supervisor(std::move(supervisor)) {
        (*this->supervisor.lock())->cancel_with(quitting);
    }
    // Cancelled when the app quits: a supervisor operation still running on
    // another thread ends at once, its command killed and reaped.
    const std::shared_ptr<Cancellation> quitting = std::make_shared<Cancellation>();
    PoisonLock<Supervisor> supervisor;
    // Told when the person starts, restarts or stops the service; none in tests.
    ServiceWatcher* watcher = nullptr;

    // Runs work that needs the supervisor on the main thread: now, or, while
    // a start, restart or stop holds the lock on the worker thread, once it
    // has finished, so the window keeps answering meanwhile. In call order.
    void when_supervisor_free(std::function<void()> work);
    // Marks such background work as running, or as finished (which runs the
    // work that waited for it).
    void set_background_work(bool running);
    // True while background work holds the supervisor.
    bool supervisor_busy() const { return background_work_; }

   private:
    bool background_work_ = false;
    std::vector<std::function<void()>> waiting_;
};

}  // namespace nimbrel
