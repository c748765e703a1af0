#pragma once
#include <functional>
#include <string>
#include <vector>

#include <QObject>
#include <QStringList>
#include <QTimer>

#include "AddFiles.h"

namespace brindle {

class TBrindle;

// Files the program is asked to open: those on its own command line and those a later copy hands
// over. They are added as the add button adds them (a folder gives its media files), once the
// window is up and free to add: while it converts, adds, or shows a dialog, they wait in order.
//
// Owned by the program's entry next to the main window, which it borrows; user-interface thread.
class OpenedFiles : public QObject {
    Q_OBJECT
public:
    explicit OpenedFiles(TBrindle& window, QObject* parent = nullptr);

    void open(const QStringList& paths);
    bool pending() const { return !pending_.empty(); }
    // Told what each add did (for the program's trace).
    void setAddedHook(std::function<void(const AddFilesResult&)> hook) { added_ = std::move(hook); }

private:
    void addWhenFree();

    TBrindle& window_;
    std::vector<std::string> pending_;
    QTimer retry_;
    std::function<void(const AddFilesResult&)> added_;
};

} // namespace brindle
