#pragma once
// The player window's logic: one item of a list (the task list or the downloads window's files)
// played by the player component, the buttons' delayed swap, the seek bar with its recent-seek
// period, volume and mute, previous and next, full screen, and the choice between the frame
// painter (FramePainter.h: a file's pictures from a decoder of its own while the player plays
// only the sound) and the player's own pictures.
//
// Owned by the player window; user-interface thread only. It borrows the player (through
// PlaybackPort, which must outlive it) and shares the list's records; it owns the frame painter,
// the frame bitmap and its timers. The sound thread reaches it only through postAudioTime().
#include "Bitmap.h"
#include "FramePainter.h"
#include "PlayerSubtitle.h"
#include "TDVDItem.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace brindle::editing {

inline constexpr const char* PlayCaption = "Play";
inline constexpr const char* ZeroTimeText = "00:00:00";
inline constexpr int SeekRange = 1000;
inline constexpr int VolumeTravel = 54; // pixels of the knob's way, 0 to 128
inline constexpr int MinimumWidth = 210, MinimumHeight = 150;
inline constexpr int BarsHeight = 72; // the title bar (21) and the seek and control bars (51)
inline constexpr int SeekFlagAnyFrame = 4;

// Where the frame painter puts a w x h picture in the W x H area above the bars: fitted, centred.
struct FramePlace {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const FramePlace&) const = default;
};

// A subtitle over the picture shown: the video lies at `picture` in the shown frame's pixels,
// and the subtitle's canvas is stretched over it. No subtitle clears what was shown.
struct SubtitleOverlay {
    std::shared_ptr<const engine::PlayerSubtitle> subtitle;
    FramePlace picture;
    bool panel = false; // over the player's picture in PLAY_WINDOW, else over the paint box's
    bool operator==(const SubtitleOverlay&) const = default;
};

// What the window needs of the player component. The real one wraps TFFPlayer; its events come
// back through the controller's fileOpened(), position(), videoFrame() and postAudioTime().
class PlaybackPort {
public:
    virtual ~PlaybackPort() = default;
    virtual bool open(const std::string& name) = 0;
    virtual void stop(bool wait) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual bool paused() const = 0; // psPause
    virtual bool pausedOrClosed() const = 0;
    virtual void seek(int64_t us, int flags, bool wait) = 0;
    // Refused (false) when the index names no stream of that kind; the player's choice stays.
    virtual bool selectAudioStream(int index) = 0;
    virtual bool selectSubtitleStream(int index) = 0;
    virtual bool selectSubpictureTrack(int track) = 0; // a DVD title's, from 1
    virtual std::shared_ptr<const engine::PlayerSubtitle> subtitleAt(int64_t us) const = 0;
    // Before open(): no pictures decoded / none shown, and the sound thread's time hook.
    virtual void setVideo(bool disableVideo, bool disableDisplay, bool audioHook) = 0;
    virtual void setStartTime(int64_t us) = 0;
    // The picture is fitted into w x h; 0 x 0 takes the panel's size at the next open.
    virtual void repositionVideo(int w, int h) = 0;
    virtual void setVolume(int volume) = 0; // 0..128
    virtual int volume() const = 0;
    virtual void setMute(bool mute) = 0;
    // The player's own picture that is due and not taken yet, and where the video lies in it.
    virtual bool takeFrame(Bitmap& out, FramePlace& picture) = 0;
};

// The pop-up menu's entries.
struct PlayerMenu {
    bool play = true, pause = false, stop = false, fullScreen = false, exitFullScreen = false;
    bool operator==(const PlayerMenu&) const = default;
};

class PlayerView {
public:
    virtual ~PlayerView() = default;
    virtual void setPlayButtonShown(bool play) = 0; // play_button, else pause_button
    virtual void setRestoreButtonShown(bool restore) = 0; // VelButton5, else VelButton4
    virtual void repaintVideoPanel() = 0;
    virtual void setPositionText(const std::string& text) = 0; // Label8
    virtual void setDurationText(const std::string& text) = 0; // Label7
    virtual void setSeekValue(int value) = 0; // jd_bar, without taking it for a drag
    virtual void setSeekBarVisible(bool on) = 0;
    virtual void setPlaceholderVisible(bool on) = 0; // Image5
    virtual void setVideoPanelVisible(bool on) = 0; // PLAY_WINDOW over the paint box
    virtual void showPicture(const Bitmap& frame) = 0; // the frame painter's paint box
    virtual void clearPicture() = 0; // the paint box goes black
    virtual void showPanelPicture(const Bitmap& frame) = 0; // the player's picture in PLAY_WINDOW
    virtual void showSubtitle(const SubtitleOverlay& overlay) = 0;
    virtual std::pair<int, int> videoPanelSize() const = 0;
    virtual void setMenu(const PlayerMenu& menu) = 0;
    virtual void setVolumeFill(int width) = 0; // the knob sits at the fill's right end
    virtual void setMuted(bool muted) = 0; // Image15 for Image14
    virtual void setBusy(bool on) = 0;
    virtual void setWaiting(bool on) = 0;
    virtual bool isMaximized() const = 0;
    virtual void maximise() = 0;
    virtual void showNormalSize() = 0;
    virtual void enterFullScreen() = 0;
    virtual void leaveFullScreen() = 0;
    virtual std::pair<int, int> windowSize() const = 0;
    virtual void resizeWindow(int w, int h) = 0;
    virtual void closeWindow() = 0;
};

FramePlace framePlace(int w, int h, int areaWidth, int areaHeight);

// The engine stream index a stream label names: "None" is -1; otherwise the number after the
// first space ("Language 2", or a DVD label's spaces and index), `fallback` when there is none.
int streamIndexOf(const std::string& label, int fallback);

// The volume the knob gives at `fill` pixels, and the fill a volume gives.
int volumeOfFill(int fill);
int fillOfVolume(int volume);

// Control-bar places for a window `width` wide (the designed width is 689).
struct ControlBarLayout {
    int stop = 0, previous = 0, play = 0, next = 0;
    int volumeTrack = 0, volumeFill = 0, speaker = 0; // the muted speaker shares the speaker's place
    int endPiece = 0, grip = 0;
    int close = 0, maximise = 0;
};
ControlBarLayout controlBarLayout(int width);

class PlayerController : public QObject {
    Q_OBJECT
public:
    using Records = std::vector<std::shared_ptr<TDVDItem>>;
    // The memory input that serves a DVD title to the player ("memory:%d:PrivateData - "),
    // empty when there is none.
    using DvdInput = std::function<std::string(const TDVDItem& title)>;

    PlayerController(PlayerView& view, PlaybackPort& player, QObject* parent = nullptr);
    ~PlayerController() override;

    void setDvdInput(DvdInput input) { dvdInput_ = std::move(input); }

    // The opener: the list, the item, and whether the list holds DVD titles. Stops what played,
    // sets the duration label and plays; the window is shown afterwards.
    void openList(Records records, int index, bool dvdMode);

    void play();
    void pause();
    void stop();
    void previous();
    void next();
    void clickPicture(); // a click on the video panel or the paint box
    void fullScreenAction();
    void escapePressed();
    void maximiseClicked();
    void restoreClicked();
    void closed(); // the window closed, by any means
    void windowChanged(); // moved or resized: the player fits its picture again

    // Seek bar.
    void seekBarPressed();
    void seekValueChanged(int value); // from any source; the drag only while it is pressed
    void seekBarReleased();
    void mouseOverPanel(int panelHeight, int y);
    void mouseOverPaintBox(int windowHeight, int y);
    void mouseLeftSeekBar();

    // Volume knob (screen x) and the speaker.
    void pressKnob(int screenX);
    void moveKnob(int screenX);
    void releaseKnob();
    // A press on the volume groove `fill` pixels from its start puts the knob there.
    void pressGroove(int fill, int screenX);
    void toggleMute();

    // Resize grip (screen position).
    void pressGrip(int screenX, int screenY);
    void moveGrip(int screenX, int screenY);
    void releaseGrip();

    // Player events (user-interface thread).
    void fileOpened();
    void ended(); // played to its end
    void position(int64_t us);
    void videoFrame();
    // Sound thread: the time of the block being played; the latest reaches Label8.
    void postAudioTime(int64_t us);

    // What the window and tests read.
    const Records& records() const { return records_; }
    int index() const { return index_; }
    int64_t duration() const { return duration_; }
    bool dvdMode() const { return dvd_; }
    bool playShown() const { return playShown_; }
    bool restoreShown() const { return restoreShown_; }
    bool fullScreen() const { return full_; }
    bool seeking() const { return seeking_; }
    bool recentSeek() const { return recentSeek_; }
    bool resumeAfterSeek() const { return resumeAfterSeek_; }
    bool muted() const { return muted_; }
    int volumeFill() const { return fill_; }
    int seekValue() const { return seekValue_; }
    bool videoFromDecoder() const { return fromDecoder_; }
    const PlayerMenu& menu() const { return menu_; }
    const Bitmap& frame() const { return frame_; }
    const SubtitleOverlay& subtitle() const { return subtitle_; }
    int64_t lastPosition() const { return lastPosition_; } // of the last position event
    const QTimer& swapTimer() const { return S_H_Timer1; }
    const QTimer& seekTimer() const { return seek_timer; }
    bool catchingUp() const { return painter_.catchingUp(); }

    // Tests shorten the recent-seek period and the zero-length blink.
    void setRecentSeekPeriod(int ms) { seek_timer.setInterval(ms); }
    void setBlinkWait(int ms) { blinkMs_ = ms; }

signals:
    // A picture was painted (either way).
    void painted();

private:
    enum class Place { PlayPause, MaxRestore };
    void swapLater(Place place, bool first);
    void applySwaps();
    void setPlayingMenu();
    bool openCurrent();
    void chooseStreams(const TDVDItem& item);
    void showSubtitleAt(int64_t us);
    void clearSubtitle();
    void stepTo(int index);
    void failed();

    PlayerView& view_;
    PlaybackPort& player_;
    DvdInput dvdInput_;
    Records records_;
    int index_ = -1;
    int64_t duration_ = 0;
    bool dvd_ = false;
    bool fromDecoder_ = false;
    Bitmap frame_;
    FramePainter painter_; // paints into frame_
    FramePlace panelPicture_; // where the video lies in the player's last picture
    SubtitleOverlay subtitle_;
    int64_t lastPosition_ = 0;

    QTimer S_H_Timer1;
    QTimer seek_timer;
    int blinkMs_ = 500;
    // One pending swap per place: a later swap of the other place must not lose this one.
    struct Pending {
        bool set = false, first = false;
    } pending_[2];
    bool playShown_ = true, restoreShown_ = false;

    PlayerMenu menu_;
    bool seeking_ = false, resumeAfterSeek_ = false, recentSeek_ = false, seekBarHeld_ = false;
    int seekValue_ = 0;
    bool muted_ = false;
    int fill_ = VolumeTravel;
    bool knobDragging_ = false, gripDragging_ = false;
    int lastX_ = 0, lastY_ = 0;
    bool full_ = false, skipToggle_ = false;

    std::atomic<int64_t> audioTime_{0};
    std::atomic<bool> audioPosted_{false};
};

} // namespace brindle::editing
