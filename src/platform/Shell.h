#pragma once
#include <functional>

#include <QDBusConnection>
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

// The file manager showing `file` selected (the freedesktop FileManager1 service on `bus`). When
// no file manager answers, or the file is gone, its folder is opened instead. The answer is
// awaited on the event loop, so the fallback may come after this returns; `failed` is called when
// the folder could not be opened either.
void revealFile(const QString& file, const QDBusConnection& bus = QDBusConnection::sessionBus(),
                std::function<void()> failed = {});

} // namespace brindle::Shell
