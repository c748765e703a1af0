#pragma once
#include <functional>
#include <optional>
#include <string>

#include <QObject>
#include <QString>

class QLineEdit;
class QWidget;

namespace brindle {

class Settings;
class TVelButton;

// The output folder at the bottom of the main window: the box that shows it, the browse
// button that chooses it (written to "OutputDIR") and the button that opens it.
// Lives on the user-interface thread; its controls are children of the window it is given.
class OutputFolderBox : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // A folder dialog starting at `start`; nothing when the user cancels.
        std::function<std::optional<QString>(const QString& start)> chooseFolder;
        std::function<std::string()> lastOutputFile; // the runner's, "" when none
        std::function<void(const std::string& file)> revealFile;
        std::function<void(const std::string& folder)> openFolder;
    };

    OutputFolderBox(QWidget* window, Settings& settings);

    // The defaults use the desktop's own dialog and file manager.
    void setHooks(Hooks hooks);

    void setFolder(const QString& folder);
    QString folder() const;

    void browse();
    void open();

    QLineEdit* box() const { return box_; }
    TVelButton* browseButton() const { return browse_; }
    TVelButton* openButton() const { return open_; }

private:
    Settings& settings_;
    Hooks hooks_;
    QLineEdit* box_ = nullptr;
    TVelButton* browse_ = nullptr;
    TVelButton* open_ = nullptr;
};

} // namespace brindle
