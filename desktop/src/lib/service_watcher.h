#pragma once

// Brings back a service that died while the app runs. A service has died when
// its pid file is still there but its port no longer answers and its process
// is gone (a killed process may linger as a zombie nobody reaps, which counts
// as gone; a live one is being stopped or started); a missing pid file
// means it was stopped on purpose, and such a service stays stopped. Each death
// gets tries through Supervisor::start after 1 s, 2 s and 4 s; when the third
// try within five minutes fails, the person hears it once and the watcher
// rests until they start or restart the service themselves.

#include <QObject>
#include <QTimer>
#include <chrono>
#include <deque>
#include <filesystem>
#include <optional>

namespace nimbrel {

struct AppState;

inline constexpr std::chrono::milliseconds kWatchInterval{2000};
inline constexpr std::chrono::minutes kTryWindow{5};
inline constexpr int kTriesPerWindow = 3;

class ServiceWatcher : public QObject {
    Q_OBJECT

   public:
    ServiceWatcher(AppState* state, QObject* parent);

    // The person started or restarted the service (UI or tray): the count of
    // tries starts afresh and a resting watcher watches again.
    void person_started();
    // The person stopped the service: whatever try was pending is dropped.
    void person_stopped();

   private:
    enum class Mode { watching, retrying, resting };

    void check();
    void schedule_try();
    void attempt();
    // The HQ being served, or nothing when the supervisor cannot be reached.
    std::optional<std::filesystem::path> hq() const;
    void forget_old_tries();

    AppState* state_;
    Mode mode_ = Mode::watching;
    // Whether one of our own tries ran since the death was seen: its failure
    // may have cleared the pid file, which then says nothing about the person.
    bool tried_since_death_ = false;
    std::deque<std::chrono::steady_clock::time_point> tries_;
    QTimer check_timer_;
    QTimer try_timer_;
};

// True when the pid file is there, the port does not answer and the process
// is gone or a zombie.
bool service_died(const std::filesystem::path& hq);

}  // namespace nimbrel
