/*
 * Checks web addresses, mail addresses, folders and files, then hands them to the desktop. The
 * functions returning bool answer at once with what QDesktopServices reports, while the callback
 * form of openFolder() and revealFile() finish on the event loop through objects that delete
 * themselves. They form a chain: revealFile() falls back on the callback openFolder(), which uses
 * the bool one when it has no opener.
 */
#include "Shell.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace brindle::Shell {

namespace {
constexpr int kFileManagerTimeoutMs = 10000;
}

bool openUrl(const QString& address)
{
    const QUrl url(address.trimmed());
    const QString scheme = url.scheme().toLower();
    // An address without a scheme is refused too: "example.com" parses as a relative path, so its
    // scheme and host are both empty.
    if (!url.isValid() || url.host().isEmpty() || (scheme != "http" && scheme != "https"))
        return false;
    return QDesktopServices::openUrl(url);
}

bool openMail(const QString& address)
{
    QString to = address.trimmed();
    if (to.startsWith("mailto:", Qt::CaseInsensitive))
        to.remove(0, 7);
    if (to.isEmpty())
        return false;
    QUrl url;
    url.setScheme("mailto");
    url.setPath(to);
    return url.isValid() && QDesktopServices::openUrl(url);
}

bool openFolder(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const QFileInfo info(folder);
    if (!info.isDir())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

void openFolder(const QString& folder, std::function<void(const QString& why)> failed, const QString& opener)
{
    // Holds its own copy of `failed`, because the process handlers below call it after this
    // function has returned.
    auto fail = [failed](const QString& why) {
        if (failed)
            failed(why);
    };
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        fail(QStringLiteral("no such folder"));
        return;
    }
    if (opener.isEmpty()) {
        // One argument selects the bool overload, since `failed` has no default in the other. It
        // gives no reason, so the callback gets an empty text.
        if (!openFolder(folder))
            fail({});
        return;
    }
    // The opener reports a missing file manager only by its exit code and its error output; it
    // is never owned by a window, so a file manager it runs outlives the program.
    auto* p = new QProcess;
    p->setProgram(opener);
    p->setArguments({QString::fromUtf8(QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath()).toEncoded())});
    p->setProcessChannelMode(QProcess::ForwardedOutputChannel);
    auto said = std::make_shared<QByteArray>();
    QObject::connect(p, &QProcess::readyReadStandardError, p, [p, said] {
        *said += p->readAllStandardError();
        // Only the last line is reported in the end, so keeping the tail bounds the memory of a
        // talkative opener.
        if (said->size() > 4096)
            *said = said->right(4096);
    });
    QObject::connect(p, &QProcess::errorOccurred, p, [p, fail](QProcess::ProcessError e) {
        // A process that failed to start never emits finished(), so it is reported and deleted
        // here. Other errors, such as a crash, are left to the finished() handler; acting on them
        // here would report twice.
        if (e != QProcess::FailedToStart)
            return;
        fail(p->program() + QStringLiteral(": ") + p->errorString());
        p->deleteLater();
    });
    QObject::connect(p, &QProcess::finished, p, [p, fail, said](int code, QProcess::ExitStatus status) {
        *said += p->readAllStandardError();
        if (status != QProcess::NormalExit || code != 0) {
            // The last line of the error output becomes the reason: "a\nb\n" is trimmed to "a\nb"
            // and yields "b".
            const QList<QByteArray> lines = said->trimmed().split('\n');
            QString why = QString::fromLocal8Bit(lines.isEmpty() ? QByteArray() : lines.last().trimmed());
            if (why.isEmpty())
                why = QFileInfo(p->program()).fileName() + QStringLiteral(" ended with code %1").arg(code);
            fail(why);
        }
        p->deleteLater();
    });
    p->start();
}

void revealFile(const QString& file, const QDBusConnection& bus, std::function<void()> failed)
{
    const QFileInfo info(file);
    const QString folder = info.absolutePath();
    auto fallBack = [folder, failed] {
        openFolder(folder, [failed](const QString&) {
            if (failed)
                failed();
        });
    };
    if (file.isEmpty() || !info.isFile() || !bus.isConnected()) {
        fallBack();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", "ShowItems");
    const QString uri = QString::fromUtf8(QUrl::fromLocalFile(info.absoluteFilePath()).toEncoded());
    call << QStringList{uri} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kFileManagerTimeoutMs));
    // An error reply, a missing service and a timeout all arrive here as isError(). The watcher
    // has no parent, so it must delete itself.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [fallBack](QDBusPendingCallWatcher* w) {
        if (w->isError())
            fallBack();
        w->deleteLater();
    });
}

} // namespace brindle::Shell
