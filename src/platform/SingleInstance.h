#pragma once
#include <QObject>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;
class QWindow;

namespace brindle {

// Lets one copy of the program run per user. The first copy holds a lock for the whole run and
// listens on a local socket named after its executable path. A later copy started from the same
// path asks that one to come to the front and should then end; a copy started from another path
// sees the lock, touches nothing and should end as well. Locks and sockets left behind by a copy
// that crashed do not stop the next start.
// A later copy may bring files: it hands their absolute paths over on the same socket, which is
// the user's own (a socket only the user can open, in the user's runtime folder).
// The running copy gives a connection a few seconds to send its whole request, holds at most a
// few at once (a new one pushes out the oldest, so a flood cannot keep a real hand-over out) and
// listens again when its socket stops working (an accept error, the file removed).
// Lives on the user-interface thread; activateRequested() and filesHanded() are emitted there.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        Primary, // this copy runs; it now listens for later copies
        Secondary, // another copy runs; this one should end without a window or message
    };

    // `runtimeDir` holds the locks and the socket; empty means the user's runtime folder.
    explicit SingleInstance(QString executablePath = QString(), QString runtimeDir = QString(),
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    // Decides the role; a secondary copy has already asked the running one to come forward.
    // Waits at most a few seconds, and only in a secondary copy or while another copy starts.
    Role start();
    // Files a secondary copy hands to the running one when start() reaches it; set before start().
    // Relative paths are taken from this process's current folder.
    void setFilesToHand(const QStringList& paths);
    const QStringList& filesToHand() const { return filesToHand_; }
    // Whether a secondary copy reached a running copy of its own executable.
    bool handedOver() const { return handedOver_; }
    // Why a secondary copy did not hand over: for the user, in a sentence. Empty when it did.
    QString handOverFailure() const;
    // Connections the running copy holds that have not finished their request.
    int openConnections() const { return int(pending_.size()); }

    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // The time the connections' deadlines follow (tests set their own); steady_clock by default.
    void setClock(Clock clock) { clock_ = std::move(clock); }
    // Drops connections past their time and listens again if the socket stopped working. Runs
    // every second on its own.
    void sweep();
    // The local socket's full name (for diagnostics).
    QString serverName() const { return serverName_; }

signals:
    // A later copy from the same executable asked this one to show its main window.
    void activateRequested();
    // A later copy handed these files over (absolute paths, unchecked: they are data to look at).
    // activateRequested() follows.
    void filesHanded(const QStringList& paths);

private:
    void onNewConnection();
    bool askRunningCopy();
    void listen();
    void forget(QLocalSocket* socket);

    struct Pending {
        QLocalSocket* socket;
        std::chrono::steady_clock::time_point since;
    };

    QString serverName_;
    QString pathLockName_;
    QString runLockName_;
    std::unique_ptr<QLockFile> runLock_;
    QLocalServer* server_ = nullptr;
    bool handedOver_ = false;
    bool answered_ = true; // false: a running copy took the connection and never answered
    QStringList filesToHand_;
    std::deque<Pending> pending_; // oldest first
    QTimer sweepTimer_;
    Clock clock_ = [] { return std::chrono::steady_clock::now(); };
};

// How long a connection may take to send its request, and how many may wait at once.
inline constexpr std::chrono::seconds HandOverTimeLimit{5};
inline constexpr int MaxHandOverConnections = 16;

// The hand-over's wire form: "activate\n", or "open\n", one percent-encoded path a line and an
// empty line. Exposed for tests.
QByteArray encodeHandOver(const QStringList& paths);
struct HandOver {
    enum class State { Incomplete, Activate, Open, Bad } state = State::Incomplete;
    QStringList paths; // absolute paths only; anything else is dropped
};
HandOver decodeHandOver(const QByteArray& received);
// The most a request may hold; a copy asking more is cut off.
inline constexpr int MaxHandOverBytes = 4 << 20;

// Brings a window to the front, restoring it first when it is minimised; a hidden window stays
// hidden. Returns whether the window is the active one afterwards (the window system may refuse).
bool bringToFront(QWindow* window);

} // namespace brindle
