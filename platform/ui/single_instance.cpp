#include "platform/ui/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace lv::ui {

namespace {
constexpr char kActivate[] = "activate\n";

// A folder of ours: created 0700, and refused when it belongs to somebody else or others may
// write into it (the lock and the socket must not be planted by another user).
bool ensurePrivateDir(const QString& dir) {
    const QByteArray path = QFile::encodeName(dir);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 0022) == 0;
}
}  // namespace

QString userRuntimeDir() {
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && ensurePrivateDir(QFile::decodeName(xdg))) return QFile::decodeName(xdg);
    const QString fallback = QDir::tempPath() + QStringLiteral("/lv-runtime-%1").arg(::getuid());
    ensurePrivateDir(fallback);
    return fallback;
}

SingleInstance::SingleInstance(const QString& name, const QString& runtimeDir, QObject* parent)
    : QObject(parent), name_(name), dir_(runtimeDir.isEmpty() ? userRuntimeDir() : runtimeDir) {}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();
    if (lockFd_ >= 0) ::close(lockFd_);
}

QString SingleInstance::lockFilePath() const {
    return dir_ + QLatin1Char('/') + name_ + QStringLiteral(".lock");
}

QString SingleInstance::serverName() const {
    return dir_ + QLatin1Char('/') + name_ + QStringLiteral(".socket");
}

bool SingleInstance::acquire() {
    if (tried_) return isPrimary();
    tried_ = true;
    const QByteArray path = QFile::encodeName(lockFilePath());
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    // flock belongs to the open file: a second open, in this process or another, is refused.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    lockFd_ = fd;
    listen();
    return true;
}

void SingleInstance::listen() {
    // Holding the lock, any socket file left there is a stale one of a program that died.
    QLocalServer::removeServer(serverName());
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(serverName())) return;  // the program runs; only raising is lost
    connect(server_.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->readAll().startsWith(kActivate) && handler_) handler_();
                socket->disconnectFromServer();
            });
        }
    });
}

bool SingleInstance::requestActivation(int timeoutMs) const {
    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(kActivate);
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    socket.disconnectFromServer();
    return true;
}

}  // namespace lv::ui
