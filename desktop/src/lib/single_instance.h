#pragma once

// One program per HQ. The first launch for an HQ holds a lock in the HQ's
// runtime directory for as long as it runs and listens on a local socket
// beside it; a later launch for the same directory finds the lock taken, asks
// the first to show its window and ends. The lock dies with its holder, so an
// instance that crashed blocks nobody.

#include <QObject>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QLocalServer;

namespace nimbrel {

class SingleInstance : public QObject {
    Q_OBJECT

   public:
    explicit SingleInstance(QObject* parent) : QObject(parent) {}
    // Removes the socket before releasing the lock: the next holder's socket
    // must not be the one removed.
    ~SingleInstance() override;

    enum class Claim {
        first,        // this launch serves the HQ; show requests call on_show
        handed_over,  // another launch serves it and has been asked to show itself
        unanswered    // another launch holds the HQ but did not answer the request
    };

    // Claims the HQ. Where no lock can be had at all (an unwritable HQ), the
    // launch goes on as the first and start-up reports the HQ's own error.
    Claim claim(const std::filesystem::path& hq, std::function<void()> on_show);

    // Stops answering show requests (the app is quitting); the lock stays held.
    void stop_listening();

   private:
    void listen(const std::filesystem::path& socket_path);

    int lock_fd_ = -1;
    QLocalServer* server_ = nullptr;
    std::function<void()> on_show_;
};

// The local socket of the instance serving the HQ whose runtime directory
// has this real path: beside the lock when that fits a socket address, else
// named by a hash of the path under the user's runtime directory (/tmp
// without one). Every spelling of the HQ (relative, through a symbolic
// link, long) has the one real path and so reaches the one socket.
std::filesystem::path instance_socket_path(const std::filesystem::path& real_runtime_dir,
                                           const std::optional<std::string>& user_runtime_dir);

}  // namespace nimbrel
