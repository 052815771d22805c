#pragma once

// The host state shared by the command handlers and the tray: the one
// Supervisor of this run behind one poisoning lock. Created by setup after the
// first start; it has no behaviour of its own, and releasing it leaves the
// service running.

#include "lib/poison_lock.h"
#include "supervisor/supervisor.h"

namespace nimbrel {

class ServiceWatcher;

struct AppState {
    explicit AppState(Supervisor supervisor) : supervisor(std::move(supervisor)) {}
    PoisonLock<Supervisor> supervisor;
    // Told when the person starts, restarts or stops the service; none in tests.
    ServiceWatcher* watcher = nullptr;
};

}  // namespace nimbrel
