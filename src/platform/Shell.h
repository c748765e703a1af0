#pragma once
#include <functional>

#include <QDBusConnection>
#include <QStandardPaths>
#include <QString>

namespace brindle::Shell {

// The desktop's own programs for web pages, mail and folders. Paths travel as file URLs, never
// through a command line. User-interface thread only.

// A web page in the default browser. Only http and https addresses are opened, so a settings
// value can never make this start a local program.
bool openUrl(const QString& address);

// A new message to `address` in the default mail program.
bool openMail(const QString& address);

// A folder in the file manager; false when `folder` is not an existing folder.
bool openFolder(const QString& folder);

// The same, told whether it worked: the desktop's opener (`opener`, xdg-open where there is one)
// runs on the event loop, and `failed` gets what went wrong when it could not open the folder
// ("xdg-open: no method available" without a file manager), possibly after this returns. Without
// an opener the folder goes to openFolder() above.
void openFolder(const QString& folder, std::function<void(const QString& why)> failed,
                const QString& opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open")));

// The file manager showing `file` selected (the freedesktop FileManager1 service on `bus`). When
// no file manager answers, or the file is gone, its folder is opened instead. The answer is
// awaited on the event loop, so the fallback may come after this returns; `failed` is called when
// the folder could not be opened either.
void revealFile(const QString& file, const QDBusConnection& bus = QDBusConnection::sessionBus(),
                std::function<void()> failed = {});

} // namespace brindle::Shell
