#pragma once

// Brings back a service that died while the app runs (restart_policy.h says
// when). A service has died when its pid file is still there but its port no
// longer answers and its process is gone. A try, like the person's own start,
// restart or stop, runs on the worker thread, holding the AppState lock there:
// the window keeps painting and answering, and what needs the supervisor
// meanwhile waits for it through AppState::when_supervisor_free.

#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include "paths/result.h"
#include "supervisor/restart_policy.h"
#include "supervisor/stack_status.h"

namespace nimbrel {

struct AppState;
class Supervisor;

inline constexpr std::chrono::milliseconds kWatchInterval{2000};

class ServiceWatcher : public QObject {
    Q_OBJECT

   public:
    using Operation = std::function<Result<StackStatus>(Supervisor&)>;
    // The outcome on the main thread; nothing means a poisoned lock.
    using Done = std::function<void(std::optional<Result<StackStatus>>)>;

    ServiceWatcher(AppState* state, QObject* parent);
    // Waits for the worker: it uses the AppState. Cancel AppState::quitting
    // first so that the wait is short.
    ~ServiceWatcher() override;

    // Runs the operation on the worker thread with the AppState lock held
    // there, then done on the main thread. One at a time: call it once the
    // supervisor is free.
    void run_on_worker(Operation operation, Done done);

    // The person started or restarted the service (UI or tray).
    void person_started();
    // The person stopped the service.
    void person_stopped();

   private:
    void check();
    void attempt();
    void try_finished(const std::filesystem::path& hq, const Result<StackStatus>& outcome);
    void follow(RestartPolicy::Decision decision, const std::string& error);
    // The HQ being served, or nothing when the supervisor cannot be reached.
    std::optional<std::filesystem::path> hq() const;

    AppState* state_;
    RestartPolicy policy_;
    QTimer check_timer_;
    QTimer try_timer_;
    QPointer<QThread> worker_;
};

// True when the pid file is there, the port does not answer and the process
// is gone or a zombie.
bool service_died(const std::filesystem::path& hq);

}  // namespace nimbrel
