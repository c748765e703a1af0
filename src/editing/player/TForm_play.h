#pragma once
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "PlayerController.h"
#include "PlayerWidgets.h"
#include "SkinWindow.h"

class QMenu;
class QAction;

namespace brindle {

class TVelButton;
class TVelLabel;

namespace editing {

// The player window (`TForm_play`, "Play"): 689 x 473 to begin with, borderless, black, always on
// top, resizable by its grip down to 210 x 150. The title bar, the video panel (the player's own
// picture) over the paint box (the frame painter's), the seek bar that shows under the mouse, and
// the control bar with stop, previous, play/pause, next, the times and the volume. A thin view:
// every decision is the controller's.
//
// Created once with the main window and kept; user-interface thread only. It owns its controls
// and the controller; the player is borrowed from its owner and outlives the window.
class TForm_play : public TSkinWindow, public PlayerView {
    Q_OBJECT
public:
    static constexpr int Width = 689;
    static constexpr int Height = 473;
    enum MenuEntry { Play1, Pause1, Stop1, FullScreen1, Exitfullscreen1, MenuEntries };
    static constexpr const char* MenuCaptions[MenuEntries] = {"Play", "Pause", "Stop", "Full screen",
                                                              "Exit full screen"};

    TForm_play(PlaybackPort& player, QWidget* parent = nullptr);
    ~TForm_play() override;

    PlayerController& controller() { return *controller_; }

    // The opener: plays `index` of `records` and shows the window modally, centred on its parent
    // window when `centre`; returns when it has closed.
    void Play(PlayerController::Records records, int index, bool dvdMode, bool centre = true);
    // The wait window shown while an item opens.
    void setWaitFunction(std::function<void(bool)> wait) { wait_ = std::move(wait); }

    // The controls, for callers and tests.
    QWidget* titleBar() const { return Panel2; }
    VideoPanel* videoPanel() const { return PLAY_WINDOW; }
    FramePaintBox* paintBox() const { return PaintBox1; }
    SeekBar* seekBar() const { return jd_bar; }
    QWidget* controlBar() const { return Panel1; }
    TVelButton* closeButton() const { return VelButton3; }
    TVelButton* maximiseButton() const { return VelButton4; }
    TVelButton* restoreButton() const { return VelButton5; }
    TVelButton* stopButton() const { return stop_button; }
    TVelButton* previousButton() const { return pre_button; }
    TVelButton* playButton() const { return play_button; }
    TVelButton* pauseButton() const { return pause_button; }
    TVelButton* nextButton() const { return next_button; }
    TVelLabel* positionLabel() const { return Label8; }
    TVelLabel* durationLabel() const { return Label7; }
    PlayerPicture* speaker() const { return Image14; }
    PlayerPicture* mutedSpeaker() const { return Image15; }
    PlayerPicture* volumeKnob() const { return Image12; }
    PlayerPicture* volumeFill() const { return Image13; }
    PlayerPicture* resizeGrip() const { return Image9; }
    PlayerPicture* placeholder() const { return Image5; }
    QMenu* popupMenu() const { return PopupMenu1; }
    QAction* menuAction(MenuEntry e) const { return actions_[e]; }

    // PlayerView
    void setPlayButtonShown(bool play) override;
    void setRestoreButtonShown(bool restore) override;
    void repaintVideoPanel() override;
    void setPositionText(const std::string& text) override;
    void setDurationText(const std::string& text) override;
    void setSeekValue(int value) override;
    void setSeekBarVisible(bool on) override;
    void setPlaceholderVisible(bool on) override;
    void setVideoPanelVisible(bool on) override;
    void showPicture(const Bitmap& frame) override;
    void clearPicture() override;
    void showPanelPicture(const Bitmap& frame) override;
    void showSubtitle(const SubtitleOverlay& overlay) override;
    std::pair<int, int> videoPanelSize() const override;
    void setMenu(const PlayerMenu& menu) override;
    void setVolumeFill(int width) override;
    void setMuted(bool muted) override;
    void setBusy(bool on) override;
    void setWaiting(bool on) override;
    bool isMaximized() const override;
    void maximise() override;
    void showNormalSize() override;
    void enterFullScreen() override;
    void leaveFullScreen() override;
    std::pair<int, int> windowSize() const override;
    void resizeWindow(int w, int h) override;
    void closeWindow() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void done(int result) override;
    void paintPlainBackground(QPainter& painter) override;

private:
    void layoutControls();
    void placePictureAreas();
    QRect screenArea(bool whole) const;

    std::unique_ptr<PlayerController> controller_;
    std::function<void(bool)> wait_;

    QWidget* Panel2 = nullptr;
    PlayerPicture* Image2 = nullptr;
    PlayerPicture* Image3 = nullptr;
    TVelButton *VelButton3 = nullptr, *VelButton4 = nullptr, *VelButton5 = nullptr;
    VideoPanel* PLAY_WINDOW = nullptr;
    PlayerPicture* Image5 = nullptr;
    FramePaintBox* PaintBox1 = nullptr;
    SeekBar* jd_bar = nullptr;
    QWidget* Panel1 = nullptr;
    PlayerPicture *Image4 = nullptr, *Image8 = nullptr, *Image9 = nullptr;
    TVelButton *stop_button = nullptr, *pre_button = nullptr, *play_button = nullptr, *pause_button = nullptr,
               *next_button = nullptr;
    TVelLabel *Label8 = nullptr, *Label9 = nullptr, *Label7 = nullptr;
    PlayerPicture *Image14 = nullptr, *Image15 = nullptr, *Image11 = nullptr, *Image13 = nullptr, *Image12 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* actions_[MenuEntries] = {};

    bool maximised_ = false, full_ = false;
    QRect normalGeometry_; // the window before maximising
    bool savedMaximised_ = false;
    bool titleDrag_ = false;
    QPoint dragFrom_;
    QRect fullRestore_; // the window before full screen
};

} // namespace editing
} // namespace brindle
