/*
 * Carries out the completion actions by passing them on. Folders and files go to Shell, power off
 * and reboot become calls to the login manager on the system bus, and exit runs the callback given
 * at construction.
 */
#include "SessionActions.h"

#include "Shell.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace brindle {

namespace {
bool askLoginManager(const char* method)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                                       "org.freedesktop.login1.Manager", QString::fromLatin1(method));
    call << true; // interactive: the user may be asked to authenticate
    // send() only queues the message and expects no reply, so true does not mean that the login
    // manager agreed.
    return bus.send(call);
}
} // namespace

SessionActions::SessionActions(std::function<void()> exitProgram) : exitProgram_(std::move(exitProgram)) {}

bool SessionActions::openFolder(const std::string& folder) { return Shell::openFolder(QString::fromStdString(folder)); }

void SessionActions::revealFile(const std::string& file) { Shell::revealFile(QString::fromStdString(file)); }

bool SessionActions::shutdown() { return askLoginManager("PowerOff"); }

bool SessionActions::restart() { return askLoginManager("Reboot"); }

void SessionActions::exit()
{
    // Calling an empty std::function would throw.
    if (exitProgram_)
        exitProgram_();
}

} // namespace brindle
