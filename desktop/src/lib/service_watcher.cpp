/*
 * Watches the served HQ every two seconds and, when the restart policy allows, restarts a dead
 * service on a worker thread. The check timer calls check, which tests service_died and hands the
 * policy's death decision to follow. follow either does nothing, arms the single-shot try timer,
 * or gives up with a notification. The try timer calls attempt, which waits while the supervisor
 * is busy, records the try and runs Supervisor::start through run_on_worker; try_finished then
 * reports success or failure back to the policy.
 */
#include "lib/service_watcher.h"

#include <exception>
#include <memory>
#include <string>

#include "lib/app_state.h"
#include "lib/platform.h"
#include "lib/tray.h"
#include "lib/window.h"
#include "paths/paths.h"
#include "supervisor/probe.h"

namespace nimbrel {

bool service_died(const std::filesystem::path& hq) {
    const auto pid = read_pid(hq);
    if (!pid) return false;
    // The port is probed first, and the process is looked up only when the port does not answer,
    // so an answering port alone keeps the service counted as alive.
    return !tcp_connect(kServiceHost, read_port(hq), kLivenessTimeout) && !process_running(*pid);
}

ServiceWatcher::ServiceWatcher(AppState* state, QObject* parent) : QObject(parent), state_(state) {
    check_timer_.setInterval(kWatchInterval);
    connect(&check_timer_, &QTimer::timeout, this, &ServiceWatcher::check);
    try_timer_.setSingleShot(true);
    connect(&try_timer_, &QTimer::timeout, this, &ServiceWatcher::attempt);
    // Watching begins at construction; the try timer stays idle until a decision arms it.
    check_timer_.start();
}

ServiceWatcher::~ServiceWatcher() {
    // The QPointer is cleared once the finished thread has been deleted, so only a worker still
    // alive is waited for.
    if (worker_) worker_->wait();
}

void ServiceWatcher::person_started() {
    // Drops any pending watcher try, so it cannot start the service again after the person's own
    // start.
    try_timer_.stop();
    policy_.person_started();
}

void ServiceWatcher::person_stopped() {
    try_timer_.stop();
    policy_.person_stopped();
}

std::optional<std::filesystem::path> ServiceWatcher::hq() const {
    auto guard = state_->supervisor.lock();
    // A poisoned lock yields nothing, and check and attempt then stop without acting.
    if (!guard) return std::nullopt;
    return (*guard)->hq();
}

void ServiceWatcher::check() {
    // While the worker holds the supervisor, a look would wait on the main thread.
    if (policy_.mode() != RestartPolicy::Mode::watching || state_->supervisor_busy()) return;
    const auto served = hq();
    // Without a pid file nothing counts as dead, so no restart is tried.
    if (!served || !service_died(*served)) return;
    debug_log("watcher saw the service die");
    follow(policy_.on_death(std::chrono::steady_clock::now()),
           "Nimbrel ZI Ver stopped again after " + std::to_string(kTriesPerWindow) +
               " restarts within five minutes; restart it from the tray when ready.");
}

void ServiceWatcher::follow(RestartPolicy::Decision decision, const std::string& error) {
    switch (decision.kind) {
        case RestartPolicy::Decision::nothing:
            return;
        case RestartPolicy::Decision::try_after:
            // Starting the single-shot timer again replaces any shot already pending, so one
            // attempt follows the latest delay.
            try_timer_.start(decision.delay);
            return;
        case RestartPolicy::Decision::give_up:
            debug_log("watcher gives up");
            notify(QStringLiteral("Nimbrel restart failed"), QString::fromStdString(error));
            return;
    }
}

void ServiceWatcher::run_on_worker(Operation operation, Done done) {
    state_->set_background_work(true);
    // Written by the worker, read on the main thread once it has finished.
    auto outcome = std::make_shared<std::optional<Result<StackStatus>>>();
    // The lambda captures the state and the shared outcome but not the watcher. A poisoned lock
    // leaves the outcome empty, and done then receives nothing.
    QThread* worker = QThread::create([state = state_, operation = std::move(operation), outcome] {
        try {
            if (auto guard = state->supervisor.lock()) *outcome = operation(**guard);
        } catch (const std::exception& e) {
            // The guard has poisoned the lock on its way out.
            *outcome = Result<StackStatus>(Error{e.what()});
        }
    });
    worker_ = worker;
    // The watcher lives on the main thread, so this handler runs there after the worker ends. done
    // runs before the background-work flag is cleared.
    connect(worker, &QThread::finished, this, [this, outcome, done = std::move(done)] {
        done(std::move(*outcome));
        state_->set_background_work(false);
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void ServiceWatcher::attempt() {
    if (state_->supervisor_busy()) {
        // The person's own operation runs: it decides, and the watcher looks again afterwards.
        state_->when_supervisor_free([this] { attempt(); });
        return;
    }
    const auto served = hq();
    if (!served) return;
    // The policy is told whether a pid file exists and whether the service is dead, and it alone
    // decides whether this try goes ahead.
    if (!policy_.should_try(read_pid(*served).has_value(), service_died(*served))) return;
    policy_.try_started(std::chrono::steady_clock::now());
    debug_log("watcher restart try");
    run_on_worker([](Supervisor& supervisor) { return supervisor.start(); },
                  [this, hq = *served](std::optional<Result<StackStatus>> outcome) {
                      // An empty outcome becomes a kPoisonedLock error, so the policy still sees a
                      // failed try.
                      try_finished(hq, outcome ? *outcome : Result<StackStatus>(Error{kPoisonedLock}));
                  });
}

void ServiceWatcher::try_finished(const std::filesystem::path& hq, const Result<StackStatus>& outcome) {
    if (outcome) {
        debug_log("watcher restart done");
        policy_.try_succeeded();
        // The page gets the restarted service's configuration without reloading.
        if (auto guard = state_->supervisor.lock()) hand_page_new_config(**guard);
        notify(QStringLiteral("Nimbrel Runtime restarted"), QString::fromStdString(outcome->url));
    } else {
        debug_log("watcher restart failed");
        // Whether a pid file is still there goes to the policy along with the failure time.
        follow(policy_.try_failed(std::chrono::steady_clock::now(), read_pid(hq).has_value()), outcome.error());
    }
}

}  // namespace nimbrel
