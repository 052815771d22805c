#pragma once

// Brings back a service that died while the app runs (restart_policy.h says
// when). A service has died when its pid file is still there but its port no
// longer answers and its process is gone. A try runs Supervisor::start on a
// thread of its own, holding the AppState lock there: the window keeps
// painting and answering, and what needs the supervisor meanwhile waits for
// the try through AppState::when_supervisor_free.

#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <optional>

#include "paths/result.h"
#include "supervisor/restart_policy.h"
#include "supervisor/stack_status.h"

namespace nimbrel {

struct AppState;

inline constexpr std::chrono::milliseconds kWatchInterval{2000};

class ServiceWatcher : public QObject {
    Q_OBJECT

   public:
    ServiceWatcher(AppState* state, QObject* parent);
    // Waits for a try still running: it uses the AppState.
    ~ServiceWatcher() override;

    // The person started or restarted the service (UI or tray).
    void person_started();
    // The person stopped the service.
    void person_stopped();

   private:
    void check();
    void attempt();
    void try_finished();
    void follow(RestartPolicy::Decision decision, const std::string& error);
    // The HQ being served, or nothing when the supervisor cannot be reached.
    std::optional<std::filesystem::path> hq() const;

    AppState* state_;
    RestartPolicy policy_;
    QTimer check_timer_;
    QTimer try_timer_;
    QPointer<QThread> worker_;
    // Written by the worker, read on the main thread once it has finished.
    Result<StackStatus> outcome_ = Error{""};
    bool pid_file_after_ = false;
};

// True when the pid file is there, the port does not answer and the process
// is gone or a zombie.
bool service_died(const std::filesystem::path& hq);

}  // namespace nimbrel
