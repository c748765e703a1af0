/*
 * Fills each empty member of a Desktop, taken by value, with a lambda that passes its text on to
 * Shell; members already set are kept, so the result has none empty.
 */
#include "Desktop.h"

#include <QString>

#include "Shell.h"

namespace brindle {

Desktop Desktop::withDefaults(Desktop d)
{
    if (!d.openUrl)
        d.openUrl = [](const std::string& u) { Shell::openUrl(QString::fromStdString(u)); };
    if (!d.openMail)
        d.openMail = [](const std::string& a) { Shell::openMail(QString::fromStdString(a)); };
    if (!d.openFolder)
        d.openFolder = [](const std::string& f) { Shell::openFolder(QString::fromStdString(f)); };
    if (!d.revealFile)
        d.revealFile = [](const std::string& f) { Shell::revealFile(QString::fromStdString(f)); };
    return d;
}

} // namespace brindle
