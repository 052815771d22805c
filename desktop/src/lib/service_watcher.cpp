#include "lib/service_watcher.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <fstream>
#include <string>

#include "lib/app_state.h"
#include "lib/tray.h"
#include "lib/window.h"
#include "paths/paths.h"
#include "supervisor/probe.h"

namespace nimbrel {

namespace {

// True while the process exists and is not a zombie. A service whose port has
// closed but whose process still runs is on its way down (a stop in progress
// removes the pid file once it has gone) or up, not dead.
bool process_running(std::uint32_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const auto name_end = line.rfind(')');
    if (name_end == std::string::npos || name_end + 2 >= line.size()) return false;
    const char state = line[name_end + 2];
    return state != 'Z' && state != 'X';
}

}  // namespace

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

void ServiceWatcher::person_started() {
    try_timer_.stop();
    tries_.clear();
    mode_ = Mode::watching;
}

void ServiceWatcher::person_stopped() {
    try_timer_.stop();
    if (mode_ == Mode::retrying) mode_ = Mode::watching;
}

std::optional<std::filesystem::path> ServiceWatcher::hq() const {
    auto guard = state_->supervisor.lock();
    if (!guard) return std::nullopt;
    return (*guard)->hq();
}

void ServiceWatcher::forget_old_tries() {
    const auto since = std::chrono::steady_clock::now() - kTryWindow;
    while (!tries_.empty() && tries_.front() < since) tries_.pop_front();
}

void ServiceWatcher::check() {
    if (mode_ != Mode::watching) return;
    const auto served = hq();
    if (!served || !service_died(*served)) return;
    debug_log("watcher saw the service die");
    tried_since_death_ = false;
    schedule_try();
}

void ServiceWatcher::schedule_try() {
    forget_old_tries();
    mode_ = Mode::retrying;
    const auto count = static_cast<int>(tries_.size());
    std::chrono::milliseconds delay{1000 << std::min(count, kTriesPerWindow - 1)};
    // A service that keeps dying gets no more than three tries in any five
    // minutes: the next waits until the oldest has left the window.
    if (count >= kTriesPerWindow) {
        const auto frees = tries_.front() + kTryWindow - std::chrono::steady_clock::now();
        delay += std::chrono::duration_cast<std::chrono::milliseconds>(frees);
    }
    try_timer_.start(delay);
}

void ServiceWatcher::attempt() {
    if (mode_ != Mode::retrying) return;
    const auto served = hq();
    if (!served) return;
    // Stopped on purpose, or back already (another start got there first).
    const bool pid_file = read_pid(*served).has_value();
    if ((!pid_file && !tried_since_death_) || (pid_file && !service_died(*served))) {
        mode_ = Mode::watching;
        return;
    }
    tried_since_death_ = true;
    tries_.push_back(std::chrono::steady_clock::now());
    debug_log("watcher restart try " + std::to_string(tries_.size()));
    Result<StackStatus> started = Error{""};
    try {
        auto guard = state_->supervisor.lock();
        if (!guard) {
            // Every supervisor operation fails from now on; trying again would not help.
            mode_ = Mode::resting;
            return;
        }
        started = (*guard)->start();
        if (started) hand_page_new_config(**guard);
    } catch (const std::exception& e) {
        started = Error{e.what()};
    }
    if (started) {
        mode_ = Mode::watching;
        notify(QStringLiteral("Nimbrel Runtime restarted"), QString::fromStdString(started->url));
        return;
    }
    forget_old_tries();
    if (static_cast<int>(tries_.size()) >= kTriesPerWindow) {
        mode_ = Mode::resting;
        notify(QStringLiteral("Nimbrel restart failed"), QString::fromStdString(started.error()));
        return;
    }
    schedule_try();
}

}  // namespace nimbrel
