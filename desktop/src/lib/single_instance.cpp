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

// The socket beside the lock, unless that path is too long for a local
// socket: then one named after the directory in the user's runtime directory.
fs::path socket_path(const fs::path& runtime) {
    const fs::path beside = runtime / "desktop.sock";
    if (beside.native().size() < 100) return beside;
    std::error_code error;
    const QByteArray key = QCryptographicHash::hash(QByteArray::fromStdString(fs::canonical(runtime, error).native()),
                                                    QCryptographicHash::Sha256)
                               .toHex()
                               .left(32);
    const auto base = env_text("XDG_RUNTIME_DIR");
    return fs::path(base && !base->empty() ? *base : "/tmp") / ("nimbrel-" + key.toStdString() + ".sock");
}

// Asks the instance that holds the lock to show itself. It may still be on
// its way to listening, so the connection is tried for a few seconds.
void ask_to_show(const fs::path& path) {
    for (int i = 0; i < kConnectTries; ++i) {
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString(path.string()));
        if (socket.waitForConnected(kConnectPauseMs)) {
            socket.write(kShowRequest);
            socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            return;
        }
        QThread::msleep(kConnectPauseMs);
    }
    debug_log("single instance: the running instance did not answer");
}

}  // namespace

SingleInstance::~SingleInstance() {
    if (lock_fd_ >= 0) ::close(lock_fd_);
}

SingleInstance::Claim SingleInstance::claim(const fs::path& hq, std::function<void()> on_show) {
    if (!create_runtime_dir(hq)) return Claim::first;
    const fs::path runtime = runtime_dir(hq);
    // Close-on-exec: the service and other children must not inherit the lock.
    const int fd = ::open((runtime / "desktop.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return Claim::first;
    int locked = 0;
    while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
        ::close(fd);
        ask_to_show(socket_path(runtime));
        return Claim::handed_over;
    }
    lock_fd_ = fd;
    on_show_ = std::move(on_show);
    listen(socket_path(runtime));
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
