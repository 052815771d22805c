#include "lib/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <cerrno>

#include "paths/paths.h"

namespace nimbrel {
namespace {

namespace fs = std::filesystem;

constexpr int kConnectTries = 25;
constexpr int kConnectPauseMs = 200;
const QByteArray kShowRequest = QByteArrayLiteral("show\n");

// A socket address holds 108 bytes with its terminating zero.
constexpr std::size_t kSocketPathMax = 107;

// The runtime directory's real path; the path as given made absolute when it
// cannot be resolved (the lock's own failures are reported elsewhere).
fs::path real_path(const fs::path& dir) {
    std::error_code error;
    fs::path real = fs::canonical(dir, error);
    if (!error) return real;
    return fs::absolute(dir, error);
}

// The instance lock, without waiting; false while another launch holds it.
bool take_lock(int fd) {
    int locked = 0;
    while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    return locked == 0;
}

// Asks the instance that holds the lock to show itself, once.
bool ask_to_show(const fs::path& path) {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(path.string()));
    if (!socket.waitForConnected(kConnectPauseMs)) return false;
    socket.write(kShowRequest);
    socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    return true;
}

}  // namespace

fs::path instance_socket_path(const fs::path& real_runtime_dir, const std::optional<std::string>& user_runtime_dir) {
    fs::path beside = real_runtime_dir / "desktop.sock";
    if (beside.native().size() <= kSocketPathMax) return beside;
    const QByteArray key =
        QCryptographicHash::hash(QByteArray::fromStdString(real_runtime_dir.native()), QCryptographicHash::Sha256)
            .toHex()
            .left(32);
    const fs::path base = user_runtime_dir && !user_runtime_dir->empty() ? fs::path(*user_runtime_dir) : "/tmp";
    return base / ("nimbrel-" + key.toStdString() + ".sock");
}

SingleInstance::~SingleInstance() {
    stop_listening();
    if (lock_fd_ >= 0) ::close(lock_fd_);
}

void SingleInstance::stop_listening() {
    // Closing removes the socket file, which is ours only while we hold the lock.
    delete server_;
    server_ = nullptr;
}

SingleInstance::Claim SingleInstance::claim(const fs::path& hq, std::function<void()> on_show) {
    if (!create_runtime_dir(hq)) return Claim::first;
    const fs::path runtime = real_path(runtime_dir(hq));
    const fs::path socket = instance_socket_path(runtime, env_text("XDG_RUNTIME_DIR"));
    // Close-on-exec: the service and other children must not inherit the lock.
    const int fd = ::open((runtime / "desktop.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return Claim::first;
    // The holder may be on its way out (no longer listening): keep trying the
    // lock as well as its socket, and take over once it has gone.
    bool locked = take_lock(fd);
    for (int i = 0; !locked && i < kConnectTries; ++i) {
        if (ask_to_show(socket)) {
            ::close(fd);
            return Claim::handed_over;
        }
        QThread::msleep(kConnectPauseMs);
        locked = take_lock(fd);
    }
    if (!locked) {
        ::close(fd);
        debug_log("single instance: the running instance did not answer");
        return Claim::unanswered;
    }
    lock_fd_ = fd;
    on_show_ = std::move(on_show);
    listen(socket);
    return Claim::first;
}

void SingleInstance::listen(const fs::path& path) {
    const QString name = QString::fromStdString(path.string());
    // Whatever socket is left there belongs to an instance that has died: we hold the lock.
    QLocalServer::removeServer(name);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name)) {
        debug_log("single instance: cannot listen: " + server_->errorString().toStdString());
        return;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->readAll().contains(kShowRequest.trimmed()) && on_show_) on_show_();
            });
        }
    });
}

}  // namespace nimbrel
