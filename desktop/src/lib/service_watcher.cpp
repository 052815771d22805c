#include "lib/service_watcher.h"

#include <exception>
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
    return !tcp_connect(kServiceHost, read_port(hq), kLivenessTimeout) && !process_running(*pid);
}

ServiceWatcher::ServiceWatcher(AppState* state, QObject* parent) : QObject(parent), state_(state) {
    check_timer_.setInterval(kWatchInterval);
    connect(&check_timer_, &QTimer::timeout, this, &ServiceWatcher::check);
    try_timer_.setSingleShot(true);
    connect(&try_timer_, &QTimer::timeout, this, &ServiceWatcher::attempt);
    check_timer_.start();
}

ServiceWatcher::~ServiceWatcher() {
    if (worker_) worker_->wait();
}

void ServiceWatcher::person_started() {
    try_timer_.stop();
    policy_.person_started();
}

void ServiceWatcher::person_stopped() {
    try_timer_.stop();
    policy_.person_stopped();
}

std::optional<std::filesystem::path> ServiceWatcher::hq() const {
    auto guard = state_->supervisor.lock();
    if (!guard) return std::nullopt;
    return (*guard)->hq();
}

void ServiceWatcher::check() {
    if (policy_.mode() != RestartPolicy::Mode::watching) return;
    const auto served = hq();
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
            try_timer_.start(decision.delay);
            return;
        case RestartPolicy::Decision::give_up:
            debug_log("watcher gives up");
            notify(QStringLiteral("Nimbrel restart failed"), QString::fromStdString(error));
            return;
    }
}

void ServiceWatcher::attempt() {
    const auto served = hq();
    if (!served) return;
    if (!policy_.should_try(read_pid(*served).has_value(), service_died(*served))) return;
    policy_.try_started(std::chrono::steady_clock::now());
    debug_log("watcher restart try");
    state_->set_background_work(true);
    worker_ = QThread::create([this, hq = *served] {
        try {
            auto guard = state_->supervisor.lock();
            outcome_ = guard ? (*guard)->start() : Result<StackStatus>(Error{kPoisonedLock});
        } catch (const std::exception& e) {
            // The guard has poisoned the lock on its way out.
            outcome_ = Error{e.what()};
        }
        pid_file_after_ = read_pid(hq).has_value();
    });
    connect(worker_, &QThread::finished, this, &ServiceWatcher::try_finished);
    connect(worker_, &QThread::finished, worker_, &QObject::deleteLater);
    worker_->start();
}

void ServiceWatcher::try_finished() {
    if (outcome_) {
        debug_log("watcher restart done");
        policy_.try_succeeded();
        if (auto guard = state_->supervisor.lock()) hand_page_new_config(**guard);
        notify(QStringLiteral("Nimbrel Runtime restarted"), QString::fromStdString(outcome_->url));
    } else {
        debug_log("watcher restart failed");
        follow(policy_.try_failed(std::chrono::steady_clock::now(), pid_file_after_), outcome_.error());
    }
    state_->set_background_work(false);
}

}  // namespace nimbrel
