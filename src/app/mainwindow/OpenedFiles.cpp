#include "OpenedFiles.h"

#include <QApplication>

#include "TBrindle.h"

namespace brindle {

namespace {
constexpr int RetryMs = 500;
}

OpenedFiles::OpenedFiles(TBrindle& window, QObject* parent) : QObject(parent), window_(window)
{
    retry_.setSingleShot(true);
    retry_.setInterval(RetryMs);
    connect(&retry_, &QTimer::timeout, this, &OpenedFiles::addWhenFree);
    connect(&window_, &TBrindle::firstShown, this, [this] {
        if (pending())
            QTimer::singleShot(0, this, &OpenedFiles::addWhenFree);
    });
}

void OpenedFiles::open(const QStringList& paths)
{
    std::vector<std::string> given;
    for (const QString& p : paths)
        given.push_back(p.toStdString());
    for (std::string& p : expandSources(given))
        pending_.push_back(std::move(p));
    if (pending())
        QTimer::singleShot(0, this, &OpenedFiles::addWhenFree);
}

void OpenedFiles::addWhenFree()
{
    if (!pending())
        return;
    // Before the first show the splash is up; it asks again once the window shows.
    if (window_.firstShowPending())
        return;
    AddFilesFeature* adding = window_.addFiles();
    if (!adding)
        return;
    // A busy window (converting, adding, a dialog open) is not interrupted: the files wait.
    if (!adding->canAdd() || QApplication::activeModalWidget()) {
        retry_.start();
        return;
    }
    const std::vector<std::string> files = std::move(pending_);
    pending_.clear();
    const AddFilesResult result = adding->addDropped(files);
    if (added_)
        added_(result);
    if (pending())
        retry_.start();
}

} // namespace brindle
