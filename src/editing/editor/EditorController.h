#pragma once
// The editor of one task: trim points on the clip bar, a crop box over the source preview, flips,
// rotation and one picture effect, previewed on the source's own frames. The window (TForm_edit)
// is a thin view over this controller.
//
// Owned by the editor window; user-interface thread only. It borrows the task it edits (the
// list's record, which outlives the editing) and owns its frame source, its own old-film overlay
// decoder and its two timers. Conversions never touch it: they copy the task's values instead.
#include "EditorGeometry.h"
#include "EffectTable.h"
#include "FrameEffects.h"
#include "FrameSource.h"
#include "OldFilmOverlay.h"
#include "TDVDItem.h"

#include <QObject>
#include <QTimer>

#include <QElapsedTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brindle::editing {

// Texts of the editor.
inline constexpr const char* EngineFailedText = "Initialization failed, please reinstall! Code=004";
inline constexpr const char* OverlayFailedText = "Initialization failed, please reinstall! Code=005";
inline constexpr const char* TooShortText = "The video less than 1 second, can not be edit and play.";
inline constexpr const char* AudioOnlyText =
    "Please make sure, audio file can be cutted only, not any more editing functions for audio here.";
inline constexpr const char* SeekingText = "Seeking please wait...";
inline constexpr const char* SaveChangesText = "Do you want to save changes?";
inline constexpr const char* SnapshotFailedText = "Error, picture has not been saved.";
inline constexpr const char* SnapshotFilter = "JPEG Image File (*.jpg)|*.jpg|Bitmaps (*.bmp)|*.bmp";

// The previews' sizes.
inline constexpr int LeftPreviewWidth = 397, LeftPreviewHeight = 297;
inline constexpr int RightPreviewWidth = 396, RightPreviewHeight = 297;

struct ClipBarState {
    int startX = ClipBar::StartHome, endX = ClipBar::EndHome;
    int selectedX = 0, selectedWidth = 0;
    int playedX = 0, playedWidth = 0;
    bool playedVisible = false;
    std::string durationText = "00:00:00", lengthText = "00:00:00";
    std::string startText = "00:00:00", endText = "00:00:00"; // where the selection begins and ends
};

// The crop number fields: left, right, top, bottom, width and height in source pixels.
struct CropFields {
    int left = 0, right = 0, top = 0, bottom = 0, width = 0, height = 0;
};

struct SnapshotChoice {
    std::string path;
    int filterIndex = 2; // 1 JPEG, 2 bitmap
};

class EditorView {
public:
    virtual ~EditorView() = default;
    virtual void showSource(const Bitmap& frame) = 0; // the left preview
    virtual void showResult(const Bitmap& frame) = 0; // the right preview
    virtual void showSeeking() = 0; // SeekingText over both previews
    virtual void setPlayShown(bool play) = 0; // Play (true) or Pause in its place
    virtual void setStopEnabled(bool on) = 0;
    virtual void setResetEnabled(bool on) = 0;
    // Toggle 0 ("none"), then one per row of the effect table (EffectTable.h).
    virtual void setToggles(const std::vector<bool>& down) = 0;
    virtual void setClipBar(const ClipBarState& bar) = 0;
    virtual void setTrimEnabled(bool on) = 0; // the handles and the frame steps
    virtual void setCropBox(const CropBox& box, bool visible) = 0;
    virtual void setCropFields(const CropFields& fields) = 0;
    virtual void setBusy(bool on) = 0; // hourglass
    virtual void setWaiting(bool on) = 0; // the wait window, the window's controls held
    virtual void notice(const std::string& text) = 0;
    virtual bool ask(const std::string& text) = 0; // OK / Cancel; true for OK
    // The save dialog for a snapshot in `folder`, proposing `name`; none when cancelled.
    virtual std::optional<SnapshotChoice> chooseSnapshotFile(const std::string& folder, const std::string& name,
                                                             int filterIndex) = 0;
    virtual void closeWindow() = 0;
};

class EditorController : public QObject {
    Q_OBJECT
public:
    // Opens the source of a task: the file by default. In DVD mode a title's memory input is
    // the DVD subsystem's to give; without a factory for it a title has no pictures.
    using SourceFactory = std::function<std::unique_ptr<FrameSource>(const TDVDItem& task, bool dvdMode)>;

    explicit EditorController(EditorView& view, QObject* parent = nullptr);
    ~EditorController() override;

    // The start-up check: the engine's libraries and the old-film clip. Empty when both are
    // fine, else the text to show before the program ends (Code=004, Code=005).
    std::string initialise(const std::string& overlayPath = oldFilmPath());

    void setSourceFactory(SourceFactory factory) { sourceFactory_ = std::move(factory); }
    static std::unique_ptr<FrameSource> openFile(const TDVDItem& task, bool dvdMode);

    // The window became active after being shown: loads the task (index in the list for the
    // snapshot's name). Returns once the first frame is shown or a notice explained why not.
    void open(TDVDItem& task, int taskIndex, bool dvdMode);
    bool isOpen() const { return task_ != nullptr; }
    bool hasPicture() const { return !working_.empty(); }

    // Playback.
    void play();
    void pause();
    void stop();
    bool playing() const { return Timer_edit.isActive(); }

    // The clip bar's handles, by the mouse's screen x.
    enum class Handle { Start, End };
    void pressHandle(Handle h, int screenX);
    void moveHandle(int screenX);
    void releaseHandle();
    void previousFrame();
    void nextFrame();
    bool seeking() const { return seekPending_; }

    // The crop box was drawn or resized over the left preview.
    void cropBoxChanged(const CropBox& box);

    // The buttons.
    void toggleEffect(int toggle, bool down);
    void flipHorizontal();
    void flipVertical();
    void rotate(int degrees); // -90 or +90
    void reset();
    void ok();
    void cancel(); // also the close button
    void snapshot();

    // The window is closing: playback stops, the source closes, the next showing opens afresh.
    void closed();

    // What the window and tests read.
    const EffectValues& values() const { return values_; }
    int64_t startPoint() const { return start_; }
    int64_t endPoint() const { return end_; }
    int64_t duration() const { return duration_; }
    const ClipBarState& clipBar() const { return bar_; }
    const CropBox& cropBox() const { return box_; }
    const PreviewRect& pictureRect() const { return picture_; }
    const CropRect& cropRect() const { return crop_; }
    const CropFields& cropFields() const { return fields_; }
    const std::vector<bool>& toggles() const { return toggles_; }
    bool changed() const { return changed_; }
    const Bitmap& sourcePicture() const { return working_; } // the uncropped source frame
    const Bitmap& resultPicture() const { return result_; } // what the right preview shows
    double scaleX() const { return scaleX_; }
    double scaleY() const { return scaleY_; }

    // The seek watch's interval (500 ms); tests shorten it.
    void setSeekWatchInterval(int ms) { Timer_SEEK.setInterval(ms); }

    // Where a preview decoder starts rather than on the very first picture.
    static constexpr int64_t FirstPreviewTime = 200000;

signals:
    // The seek after a handle's release, a frame step or Reset has shown its frame.
    void seekDone();

private:
    void render();
    bool showFrameAt(int64_t us);
    void showCurrent();
    void changedSomething();
    void updateBar();
    void updateToggles();
    void startSeek(int64_t target, Handle handle, std::function<void()> then = {});
    void seekTick();
    void playTick();
    void store();

    EditorView& view_;
    SourceFactory sourceFactory_;
    std::unique_ptr<FrameSource> source_;
    OldFilmOverlay overlay_;
    EffectContext context_;
    QTimer Timer_edit;
    QTimer Timer_SEEK;
    QElapsedTimer clock_;
    int64_t clockStart_ = 0;

    TDVDItem* task_ = nullptr;
    int taskIndex_ = -1;
    bool dvd_ = false;
    int64_t duration_ = 0;
    int64_t start_ = 0, end_ = 0;
    EffectValues values_;
    std::vector<bool> toggles_;
    ClipBarState bar_;
    CropBox box_;
    PreviewRect picture_;
    double scaleX_ = 1, scaleY_ = 1;
    CropRect crop_;
    CropFields fields_;
    Bitmap working_, result_;
    bool busy_ = false, changed_ = false, dragging_ = false;
    Handle dragged_ = Handle::Start;
    int dragX_ = 0;
    bool seekPending_ = false, resumeAfterSeek_ = false;
    int64_t seekTarget_ = 0;
    Handle seekHandle_ = Handle::Start;
    std::function<void()> afterSeek_;
};

} // namespace brindle::editing
