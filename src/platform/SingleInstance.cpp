#include "SingleInstance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QUrl>
#include <QWindow>

#include <sys/socket.h>
#include <unistd.h>

#include "ProgramFolder.h"

#include <algorithm>
#include <memory>

namespace brindle {

namespace {
const QByteArray kActivate = "activate\n";
const QByteArray kOpen = "open\n";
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

QByteArray encodeHandOver(const QStringList& paths)
{
    if (paths.isEmpty())
        return kActivate;
    QByteArray out = kOpen;
    // Percent-encoding keeps a name with a line break in it one line.
    for (const QString& p : paths)
        out += QUrl::toPercentEncoding(p, "/") + '\n';
    return out + '\n';
}

HandOver decodeHandOver(const QByteArray& received)
{
    HandOver h;
    if (received.size() > MaxHandOverBytes) {
        h.state = HandOver::State::Bad;
        return h;
    }
    for (const QByteArray& known : {kActivate, kOpen}) {
        const qsizetype n = std::min(received.size(), known.size());
        if (received.left(n) != known.left(n))
            continue;
        if (received.size() < known.size())
            return h;
        if (known == kActivate) {
            h.state = received.size() == kActivate.size() ? HandOver::State::Activate : HandOver::State::Bad;
            return h;
        }
        const qsizetype end = received.indexOf("\n\n", kOpen.size() - 1);
        if (end < 0)
            return h;
        if (end + 2 != received.size()) {
            h.state = HandOver::State::Bad;
            return h;
        }
        const QByteArray body = received.mid(kOpen.size(), end + 1 - kOpen.size());
        for (const QByteArray& line : body.split('\n')) {
            const QString path = QString::fromUtf8(QByteArray::fromPercentEncoding(line));
            if (path.startsWith('/') && !path.contains(QChar(0)))
                h.paths << path;
        }
        h.state = HandOver::State::Open;
        return h;
    }
    h.state = HandOver::State::Bad;
    return h;
}

void SingleInstance::setFilesToHand(const QStringList& paths)
{
    filesToHand_.clear();
    for (const QString& p : paths)
        if (!p.isEmpty())
            filesToHand_ << QFileInfo(p).absoluteFilePath();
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

    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    listen();
    sweepTimer_.setInterval(1000);
    connect(&sweepTimer_, &QTimer::timeout, this, &SingleInstance::sweep);
    sweepTimer_.start();
    return Role::Primary;
}

void SingleInstance::listen()
{
    // Whatever socket is there belongs to a copy that is gone (the run lock was free) or to this
    // one's server that stopped.
    server_->close();
    QLocalServer::removeServer(serverName_);
    server_->listen(serverName_);
}

void SingleInstance::sweep()
{
    if (!server_)
        return;
    const auto now = clock_();
    while (!pending_.empty() && now - pending_.front().since >= HandOverTimeLimit) {
        QLocalSocket* socket = pending_.front().socket;
        pending_.pop_front();
        socket->abort();
        socket->deleteLater();
    }
    // Qt closes the server for good after an accept error (too many open files); someone may
    // also have removed the socket file.
    if (!server_->isListening() || !QFileInfo::exists(server_->fullServerName()))
        listen();
}

void SingleInstance::forget(QLocalSocket* socket)
{
    pending_.erase(
        std::remove_if(pending_.begin(), pending_.end(), [socket](const Pending& p) { return p.socket == socket; }),
        pending_.end());
}

QString SingleInstance::handOverFailure() const
{
    if (handedOver_)
        return {};
    const QString name = QString::fromLatin1(ProgramName);
    const QString what = QString::fromLatin1(filesToHand_.isEmpty() ? "." : "; the files were not added.");
    if (!answered_)
        return "The copy of " + name + " that is running does not answer" + what;
    return "Another copy of " + name + ", started from another folder, is running" + what;
}

bool SingleInstance::askRunningCopy()
{
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    if (!socket.waitForConnected(kIoTimeoutMs))
        return false;
    answered_ = false;
    socket.write(encodeHandOver(filesToHand_));
    if (!socket.waitForBytesWritten(kIoTimeoutMs))
        return false;
    // The answer comes once the running copy has handled the request.
    while (!socket.canReadLine() && socket.waitForReadyRead(kIoTimeoutMs)) {}
    answered_ = socket.canReadLine() && socket.readLine(16) == kAcknowledge;
    return answered_;
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (int(pending_.size()) >= MaxHandOverConnections) {
            QLocalSocket* oldest = pending_.front().socket;
            pending_.pop_front();
            oldest->abort();
            oldest->deleteLater();
        }
        pending_.push_back({socket, clock_()});
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            forget(socket);
            socket->deleteLater();
        });
        auto received = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, received] {
            received->append(socket->read(MaxHandOverBytes + 1 - received->size()));
            const HandOver request = decodeHandOver(*received);
            switch (request.state) {
            case HandOver::State::Incomplete:
                return;
            case HandOver::State::Bad:
                forget(socket);
                socket->abort();
                return;
            case HandOver::State::Open:
            case HandOver::State::Activate:
                break;
            }
            forget(socket);
            // A copy that gave up waiting has told its user the files did not arrive: so they do not.
            char next = 0;
            if (::recv(int(socket->socketDescriptor()), &next, 1, MSG_PEEK | MSG_DONTWAIT) == 0) {
                socket->abort();
                return;
            }
            // Answered first: what the files start here must not keep the other copy waiting.
            socket->write(kAcknowledge);
            socket->flush();
            socket->disconnectFromServer();
            if (request.state == HandOver::State::Open)
                emit filesHanded(request.paths);
            emit activateRequested();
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
