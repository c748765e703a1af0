#pragma once
// The downloads window ("Download File"): the finished files of the download folder as rows
// with thumbnail, format, duration and resolution; preview, hand-over to the task list, show in
// the file manager, information, page address, remove and clear. A view over DownloadFiles.
// Created once and kept; user-interface thread only.
#include <QTimer>

#include <functional>
#include <memory>

#include "DownloadFiles.h"
#include "SkinWindow.h"

class QMenu;
class QWidget;

namespace brindle {
class TVelButton;
class TVelScrollBar;
} // namespace brindle

namespace brindle::download {

class TForm_downloadfile : public TSkinWindow {
    Q_OBJECT
public:
    // What the window asks of the main window.
    struct Hooks {
        // The message dialog: mode 0 OK, 1 OK and Cancel, 2 with the delete-file check box
        // (`deleteFile` in and out). True for OK.
        std::function<bool(const std::string& text, int mode, bool* deleteFile)> message;
        std::function<void()> showWait, closeWait;
        std::function<void(const std::string&)> revealFile, openUrl, copyText;
        std::function<void(const TDVDItem&)> showInformation; // the source information window
        // The player window: plays the list from `row`, showing `duration`. Left empty until the
        // player window exists.
        std::function<void(const std::vector<TaskPtr>&, int row, int64_t duration)> preview;
        // The hand-over: the task list and what adding a file needs; `added` runs after a task
        // was made (the main window's updates after adding files).
        TaskList* tasks = nullptr;
        std::function<FileTaskContext()> fileTaskContext;
        std::function<void(TDVDItem&)> added;
    };

    TForm_downloadfile(QWidget* parent, std::filesystem::path folder);
    ~TForm_downloadfile() override;

    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }
    DownloadFiles& files() { return files_; }
    bool scanned() const { return scanned_; }
    int hoverOpacity() const { return opacity_; }
    TVelScrollBar* scrollBar() const { return scroll_; }
    QWidget* listArea() const { return list_; }
    QMenu* rowMenu() const { return menu_; }

    // The row under a list-area point, or -1.
    int rowAt(int y) const;
    // The window's commands on a row.
    void Scan();
    void Remove(int row, bool fromDeleteIcon);
    void Clear();
    void HandOver(int row);
    void Preview();
    void CopyUrl();
    void GoToSourcePage();
    void OpenFileLocation(int row);

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paintList(QPainter& p);
    void updateScroll();
    void press(const QPoint& pos, Qt::MouseButton button);
    void move(const QPoint& pos);

    DownloadFiles files_;
    engine::TFFDecoder decoder_; // this window's prober
    Hooks hooks_;
    QWidget* list_ = nullptr;
    TVelScrollBar* scroll_ = nullptr;
    TVelButton* close_ = nullptr;
    QMenu* menu_ = nullptr;
    QTimer fade_; // ANi_Timer
    bool scanned_ = false;
    int hovered_ = 0;
    bool fadeIn_ = false;
    int opacity_ = 80;
    // The row pictures and the play symbol (with its mask, and at rest), read at the first paint.
    bool picturesRead_ = false;
    QPixmap rowPicture_, rowSelectedPicture_;
    QImage play_, playMask_, playRest_;
    bool overIcon_ = false;
};

} // namespace brindle::download
