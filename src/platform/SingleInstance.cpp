#include "SingleInstance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QWindow>

#include <unistd.h>

namespace brindle {

namespace {
const QByteArray kActivate = "activate\n";
const QByteArray kAcknowledge = "ok\n";
constexpr int kIoTimeoutMs = 2000;
// A copy of the same executable that is starting holds the path lock at most this long.
constexpr int kStartWaitMs = 5000;
} // namespace

SingleInstance::SingleInstance(QString executablePath, QString runtimeDir, QObject* parent) : QObject(parent)
{
    if (executablePath.isEmpty())
        executablePath = QCoreApplication::applicationFilePath();
    if (runtimeDir.isEmpty())
        runtimeDir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtimeDir.isEmpty())
        runtimeDir = QDir::tempPath();
    QDir dir(runtimeDir);
    const QString user = QString::number(::getuid());
    const QString canonical = QFileInfo(executablePath).canonicalFilePath();
    const QByteArray pathHash = QCryptographicHash::hash((canonical.isEmpty() ? executablePath : canonical).toUtf8(),
                                                         QCryptographicHash::Sha256)
                                    .toHex()
                                    .left(16);
    const QString base = "brindle-" + user;
    runLockName_ = dir.filePath(base + ".lock");
    serverName_ = dir.filePath(base + "-" + QString::fromLatin1(pathHash));
    pathLockName_ = serverName_ + ".lock";
}

SingleInstance::~SingleInstance()
{
    if (server_)
        server_->close();
}

SingleInstance::Role SingleInstance::start()
{
    // Copies of one executable take turns here, so a second copy never looks for the socket
    // between the first copy taking the run lock and listening.
    QLockFile pathLock(pathLockName_);
    pathLock.setStaleLockTime(0);
    // Without the turn (a copy stuck in its start) the run lock below still decides.
    pathLock.tryLock(kStartWaitMs);

    if (askRunningCopy()) {
        handedOver_ = true;
        return Role::Secondary;
    }

    auto runLock = std::make_unique<QLockFile>(runLockName_);
    // Never stale by age: a lock is only stale when the process that holds it has gone.
    runLock->setStaleLockTime(0);
    if (!runLock->tryLock(0)) {
        if (runLock->error() == QLockFile::LockFailedError)
            return Role::Secondary;
        // The lock cannot be written at all; running unguarded beats not running.
    } else {
        runLock_ = std::move(runLock);
    }

    // Whatever socket is left there belongs to a copy that is gone: the run lock was free.
    QLocalServer::removeServer(serverName_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    server_->listen(serverName_);
    return Role::Primary;
}

bool SingleInstance::askRunningCopy()
{
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    if (!socket.waitForConnected(kIoTimeoutMs))
        return false;
    socket.write(kActivate);
    if (!socket.waitForBytesWritten(kIoTimeoutMs))
        return false;
    // The answer comes once the running copy has handled the request.
    while (!socket.canReadLine() && socket.waitForReadyRead(kIoTimeoutMs)) {}
    return socket.canReadLine() && socket.readLine(16) == kAcknowledge;
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kActivate.size())
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(kActivate.size() + 1);
            if (line == kActivate) {
                emit activateRequested();
                socket->write(kAcknowledge);
                socket->flush();
            }
            socket->disconnectFromServer();
        });
    }
}

bool bringToFront(QWindow* window)
{
    if (!window || !window->isVisible())
        return false;
    const Qt::WindowStates states = window->windowStates();
    if (states & Qt::WindowMinimized)
        window->setWindowStates(states & ~Qt::WindowMinimized);
    window->raise();
    window->requestActivate();
    return window->isActive();
}

} // namespace brindle
