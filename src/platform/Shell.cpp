/*
 * Opens web pages, mail and folders through QDesktopServices, and shows a file selected through a
 * D-Bus call to the file manager. revealFile() falls back to openFolder(), either at once or when
 * the reply turns out to be an error.
 */
#include "Shell.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

namespace brindle::Shell {

namespace {
constexpr int kFileManagerTimeoutMs = 10000;
}

bool openUrl(const QString& address)
{
    const QUrl url(address.trimmed());
    const QString scheme = url.scheme().toLower();
    // An address without a scheme, such as "example.com", is refused too: it parses as a relative
    // path with no host.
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

void revealFile(const QString& file, const QDBusConnection& bus, std::function<void()> failed)
{
    const QFileInfo info(file);
    const QString folder = info.absolutePath();
    // Captures by value, because it may run from the event loop after revealFile() has returned.
    auto fallBack = [folder, failed] {
        if (!openFolder(folder) && failed)
            failed();
    };
    // isFile() is false for a folder, so a path naming one opens its parent.
    if (file.isEmpty() || !info.isFile() || !bus.isConnected()) {
        fallBack();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", "ShowItems");
    const QString uri = QString::fromUtf8(QUrl::fromLocalFile(info.absoluteFilePath()).toEncoded());
    call << QStringList{uri} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kFileManagerTimeoutMs));
    // A timeout also arrives here as an error, so a silent file manager delays the fallback by at
    // most kFileManagerTimeoutMs. The watcher has no parent and must delete itself.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [fallBack](QDBusPendingCallWatcher* w) {
        if (w->isError())
            fallBack();
        w->deleteLater();
    });
}

} // namespace brindle::Shell
