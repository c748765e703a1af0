#pragma once
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

#include "EditorController.h"
#include "SkinWindow.h"

namespace brindle {

class TVelButton;
class TVelButton_trun;

namespace editing {

class CropPreview;
class ResultPreview;
class ClipBarWidget;

// The editor window (`TForm_edit`, "Edit"): 840 x 535, borderless, always on top. The source
// preview with its crop box on the left, the processed preview on the right, the clip bar, the
// playback and picture buttons, the effect toggles ("None" and one per effect), OK and Cancel. A thin view: every
// decision is the controller's.
//
// Created once at start and kept; user-interface thread only. It owns its controls and the
// controller; the task it edits is borrowed for one showing.
class TForm_edit : public TSkinWindow, public EditorView {
    Q_OBJECT
public:
    static constexpr int Width = 840;
    static constexpr int Height = 535;
    static constexpr const char* NoEffectCaption = "None"; // toggle 0; the others are the effect table's

    explicit TForm_edit(QWidget* parent = nullptr);
    ~TForm_edit() override;

    EditorController& controller() { return *controller_; }

    // Edits `task` modally, centred on the parent window; returns when the window has closed.
    void Edit(TDVDItem& task, int taskIndex, bool dvdMode);
    // Messages and questions go through the program's message dialog (mode 0 OK, 1 OK/Cancel).
    void setMessageFunction(std::function<bool(const std::string&, int mode)> message)
    {
        message_ = std::move(message);
    }
    // Replaces the snapshot's save dialog (scripted runs).
    using SnapshotChooser =
        std::function<std::optional<SnapshotChoice>(const std::string& folder, const std::string& name, int filter)>;
    void setSnapshotChooser(SnapshotChooser chooser) { chooser_ = std::move(chooser); }

    // The controls, for the window's callers and tests.
    CropPreview* leftPreview() const { return left_; }
    ResultPreview* rightPreview() const { return right_; }
    ClipBarWidget* clipBarWidget() const { return bar_; }
    TVelButton* playButton() const { return play_; }
    TVelButton* pauseButton() const { return pause_; }
    TVelButton* stopButton() const { return stop_; }
    TVelButton* previousFrameButton() const { return prev_; }
    TVelButton* nextFrameButton() const { return next_; }
    TVelButton* resetButton() const { return reset_; }
    TVelButton* okButton() const { return ok_; }
    TVelButton* cancelButton() const { return cancel_; }
    TVelButton_trun* toggle(int i) const { return toggles_[static_cast<size_t>(i)]; }

    // EditorView
    void showSource(const Bitmap& frame) override;
    void showResult(const Bitmap& frame) override;
    void showSeeking() override;
    void setPlayShown(bool play) override;
    void setStopEnabled(bool on) override;
    void setResetEnabled(bool on) override;
    void setToggles(const std::vector<bool>& down) override;
    void setClipBar(const ClipBarState& bar) override;
    void setTrimEnabled(bool on) override;
    void setCropBox(const CropBox& box, bool visible) override;
    void setCropFields(const CropFields& fields) override;
    void setBusy(bool on) override;
    void setWaiting(bool on) override;
    void notice(const std::string& text) override;
    bool ask(const std::string& text) override;
    std::optional<SnapshotChoice> chooseSnapshotFile(const std::string& folder, const std::string& name,
                                                     int filterIndex) override;
    void closeWindow() override;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    void reject() override;

private:
    TVelButton* toolButton(const char* picture, int x, int y, const char* hint);

    std::unique_ptr<EditorController> controller_;
    std::function<bool(const std::string&, int)> message_;
    SnapshotChooser chooser_;
    TDVDItem* task_ = nullptr;
    int taskIndex_ = -1;
    bool dvd_ = false;
    bool opened_ = false;
    bool closing_ = false;
    bool busy_ = false;

    CropPreview* left_ = nullptr;
    ResultPreview* right_ = nullptr;
    ClipBarWidget* bar_ = nullptr;
    TVelButton *play_ = nullptr, *pause_ = nullptr, *stop_ = nullptr, *prev_ = nullptr, *next_ = nullptr;
    TVelButton *flipH_ = nullptr, *flipV_ = nullptr, *rotL_ = nullptr, *rotR_ = nullptr, *snap_ = nullptr;
    TVelButton *reset_ = nullptr, *ok_ = nullptr, *cancel_ = nullptr, *close_ = nullptr;
    std::vector<TVelButton_trun*> toggles_;
    std::vector<std::pair<QWidget*, bool>> held_;
};

// The left preview (`Image32`): the source picture fitted on black, and the crop box with its
// eight handles. Dragging inside the box moves it, a handle resizes it; the box stays inside
// the preview and keeps at least a few pixels.
class CropPreview : public QWidget {
    Q_OBJECT
public:
    explicit CropPreview(QWidget* parent);
    void setPicture(const Bitmap& frame);
    void setBox(const CropBox& box, bool visible);
    const CropBox& box() const { return box_; }
    bool boxVisible() const { return visible_; }
    void setSeeking(bool on);

signals:
    void boxChanged(const brindle::editing::CropBox& box);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int hitTest(const QPoint& p) const; // -1 none, 0..7 handles, 8 inside

    QImage image_;
    CropBox box_;
    bool visible_ = false;
    bool seeking_ = false;
    int grip_ = -1;
    QPoint pressPos_;
    CropBox pressBox_;
};

// The right preview (`Image`): the processed picture fitted on black.
class ResultPreview : public QWidget {
    Q_OBJECT
public:
    explicit ResultPreview(QWidget* parent);
    void setPicture(const Bitmap& frame);
    void setSeeking(bool on);
    const QImage& picture() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    bool seeking_ = false;
};

// The clip bar: the track, the selected and played parts, both handles and the two time labels.
class ClipBarWidget : public QWidget {
    Q_OBJECT
public:
    explicit ClipBarWidget(EditorController& controller, QWidget* parent);
    void setState(const ClipBarState& state);
    const ClipBarState& state() const { return state_; }
    void setHandlesEnabled(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    EditorController& controller_;
    ClipBarState state_;
    bool handlesEnabled_ = true;
    bool dragging_ = false;
};

} // namespace editing
} // namespace brindle
