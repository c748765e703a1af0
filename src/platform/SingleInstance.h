#pragma once
#include <QObject>
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class QLocalServer;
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

    QString serverName_;
    QString pathLockName_;
    QString runLockName_;
    std::unique_ptr<QLockFile> runLock_;
    QLocalServer* server_ = nullptr;
    bool handedOver_ = false;
    QStringList filesToHand_;
};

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
