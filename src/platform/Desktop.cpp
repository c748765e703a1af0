/*
 * Fills the empty members of a set of desktop actions with ones that go through Shell, and words
 * the messages for what could not be opened. Actions already set pass through untouched. The
 * filled-in ones share one reporter, so a failure reaches the user as text instead of a return
 * value.
 */
#include "Desktop.h"

#include <filesystem>

#include <QString>

#include "Shell.h"

namespace brindle {

std::string cannotOpenPageText(const std::string& url)
{
    return "Cannot open the web page. Please open this address in your browser:\r" + url;
}

std::string cannotOpenMailText(const std::string& address)
{
    return "Cannot start a mail program. Please write to:\r" + address;
}

std::string cannotOpenFolderText(const std::string& folder, const std::string& why)
{
    const std::string reason = why.empty() ? std::string() : " (" + why + ")";
    return "Cannot open the folder" + reason + ". Please open it in your file manager:\r" + folder;
}

Desktop Desktop::withDefaults(Desktop d, std::function<void(const std::string&)> report)
{
    // Each action keeps its own copy of the reporter, so it works after this call has returned. An
    // empty report drops the messages.
    auto say = [report](const std::string& text) {
        if (report)
            report(text);
    };
    if (!d.openUrl)
        d.openUrl = [say](const std::string& u) {
            if (!Shell::openUrl(QString::fromStdString(u)))
                say(cannotOpenPageText(u));
        };
    if (!d.openMail)
        d.openMail = [say](const std::string& a) {
            if (!Shell::openMail(QString::fromStdString(a)))
                say(cannotOpenMailText(a));
        };
    if (!d.openFolder)
        d.openFolder = [say](const std::string& f) {
            Shell::openFolder(QString::fromStdString(f),
                              [say, f](const QString& why) { say(cannotOpenFolderText(f, why.toStdString())); });
        };
    if (!d.revealFile)
        d.revealFile = [say](const std::string& f) {
            // The message names the folder, not the file: for "/films/a.mp4" the user is pointed
            // to "/films".
            const std::string folder = std::filesystem::path(f).parent_path().string();
            Shell::revealFile(QString::fromStdString(f), QDBusConnection::sessionBus(),
                              [say, folder] { say(cannotOpenFolderText(folder)); });
        };
    return d;
}

} // namespace brindle
