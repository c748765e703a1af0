/*
 * Turns button presses, seek and volume drags and player events into calls on the view and the
 * player port. openList() or stepTo() chooses the record and its duration, play() resumes or opens
 * it, and position events then drive the time text, the picture, the subtitle and the seek bar.
 * Pictures reach the view through frame_, filled either by painter_ or by the player in
 * videoFrame(), with fromDecoder_ saying which. Button swaps wait on a shared 300 ms timer, so
 * playShown_ lags behind the action that asked for it.
 */
#include "PlayerController.h"

#include "TimeText.h"

#include <QMetaObject>

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace brindle::editing {

namespace {

// Halves to even, as every rounding of the window does.
int rnd(double v) { return static_cast<int>(std::nearbyint(v)); }

} // namespace

// The side with the larger ratio fills the area and the other is centred. The margin is rounded
// once and taken off both ends, so the picture stays centred even if it loses a pixel: 1920 x 1080
// in 400 x 300 gives ratios 4.8 and 3.6, a height of 225, a margin of 37.5 rounded to 38, and the
// place {0, 38, 400, 224}. An empty picture or area gives an empty place.
FramePlace framePlace(int w, int h, int areaWidth, int areaHeight)
{
    if (w <= 0 || h <= 0 || areaWidth <= 0 || areaHeight <= 0)
        return {};
    const double a = double(w) / areaWidth, b = double(h) / areaHeight;
    if (a >= b) {
        const int c = rnd((areaHeight - h / a) / 2);
        return {0, c, areaWidth, areaHeight - 2 * c};
    }
    const int c = rnd((areaWidth - w / b) / 2);
    return {c, 0, areaWidth - 2 * c, areaHeight};
}

// Scans back from the last non-blank character over the digits, so "Language 2" gives 2 and "x,3 "
// gives 3.
int streamIndexOf(const std::string& label, int fallback)
{
    if (label == "None")
        return -1;
    // The number the entry ends with: a file's ",<n>", a title's padding and engine index.
    const size_t last = label.find_last_not_of(" \t\r\n");
    if (last == std::string::npos)
        return fallback;
    size_t start = last + 1;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(label[start - 1])))
        --start;
    const size_t digits = last + 1 - start;
    // The digits must follow a comma or a space, so "AC3" or a bare "7" gives the fallback. At
    // most nine digits keeps the value within an int for atoi.
    if (digits == 0 || digits > 9 || start == 0 || (label[start - 1] != ',' && label[start - 1] != ' '))
        return fallback;
    return std::atoi(label.substr(start, digits).c_str());
}

// 64/27 is 128/54, the full volume over the knob's travel: fill 27 gives 64 and 54 gives 128. A
// fill survives the round trip: 10 gives 24, and 24 gives 10.125, back to 10.
int volumeOfFill(int fill) { return rnd(fill * 64.0 / 27.0); }
int fillOfVolume(int volume) { return rnd(volume / 128.0 * VolumeTravel); }

// Play is centred and its neighbours hang off it, while the window buttons keep their distance
// from the right edge. At width 689 play lands at 344 - 26 = 318, next at 371, the volume track at
// 457 and close at 662.
ControlBarLayout controlBarLayout(int width)
{
    ControlBarLayout l;
    l.play = width / 2 - 53 / 2;
    l.previous = l.play - 43;
    l.next = l.play + 53;
    l.stop = l.previous - 43;
    // The volume pieces keep their designed distance from the next button (370).
    l.volumeTrack = l.next + (456 - 370);
    l.volumeFill = l.next + (456 - 370);
    l.speaker = l.next + (432 - 370);
    l.endPiece = width - 25;
    l.grip = width - 25;
    l.close = width - (689 - 662);
    l.maximise = width - (689 - 638);
    return l;
}

PlayerController::PlayerController(PlayerView& view, PlaybackPort& player, QObject* parent)
    : QObject(parent), view_(view), player_(player), painter_(frame_)
{
    S_H_Timer1.setInterval(300);
    S_H_Timer1.setSingleShot(true);
    connect(&S_H_Timer1, &QTimer::timeout, this, &PlayerController::applySwaps);
    seek_timer.setInterval(5000);
    seek_timer.setSingleShot(true);
    connect(&seek_timer, &QTimer::timeout, this, [this] { recentSeek_ = false; });
    connect(&painter_, &FramePainter::caughtUp, this, [this] {
        view_.showPicture(frame_);
        showSubtitleAt(painter_.target());
        emit painted();
    });
    // Gives frame_ a valid one-pixel bitmap until a first picture arrives.
    frame_.allocate(1, 1, 24);
}

PlayerController::~PlayerController() = default;

// A request made while the timer runs doesn't restart it, so the swap comes at most one interval
// after the first request, and the latest `first` for each place wins.
void PlayerController::swapLater(Place place, bool first)
{
    pending_[static_cast<int>(place)] = {true, first};
    if (!S_H_Timer1.isActive())
        S_H_Timer1.start();
}

void PlayerController::applySwaps()
{
    S_H_Timer1.stop();
    Pending& pp = pending_[static_cast<int>(Place::PlayPause)];
    if (pp.set) {
        // first: (pause button, play button) shows the pause button.
        playShown_ = !pp.first;
        view_.setPlayButtonShown(playShown_);
        pp.set = false;
    }
    Pending& mr = pending_[static_cast<int>(Place::MaxRestore)];
    if (mr.set) {
        restoreShown_ = mr.first;
        view_.setRestoreButtonShown(restoreShown_);
        mr.set = false;
    }
    view_.repaintVideoPanel();
}

void PlayerController::setPlayingMenu()
{
    const bool max = view_.isMaximized();
    // The fields are play, pause, stop, full screen and exit full screen, in that order; the last
    // two follow the window's maximised state.
    menu_ = {false, true, true, !max, max};
    view_.setMenu(menu_);
}

void PlayerController::openList(Records records, int index, bool dvdMode)
{
    player_.stop(false);
    records_ = std::move(records);
    index_ = index;
    dvd_ = dvdMode;
    // An index outside the list, or an empty record, gives duration 0, which sends play() down its
    // blink path instead of opening anything.
    const TDVDItem* item = index_ >= 0 && index_ < int(records_.size()) ? records_[size_t(index_)].get() : nullptr;
    duration_ = item ? item->Duration : 0;
    view_.setDurationText(timeText(duration_));
    view_.setPositionText(ZeroTimeText);
    view_.setSeekValue(0);
    seekValue_ = 0;
    view_.setSeekBarVisible(false);
    play();
}

void PlayerController::play()
{
    // Rounds to whole seconds with halves to even, so 500000 us becomes 0 and counts as nothing to
    // play, while 500001 us becomes 1.
    const int64_t seconds = static_cast<int64_t>(std::nearbyint(double(duration_) / 1e6));
    if (seconds <= 0 || index_ < 0 || index_ >= int(records_.size())) {
        // Nothing to play: the buttons blink once and the play button stays.
        swapLater(Place::PlayPause, true);
        QTimer::singleShot(blinkMs_, this, [this] { swapLater(Place::PlayPause, false); });
        return;
    }
    view_.setPlaceholderVisible(false);
    // A paused player still holds its item, so it goes on from there rather than being opened
    // again.
    if (player_.paused()) {
        player_.resume();
        swapLater(Place::PlayPause, true);
        setPlayingMenu();
        return;
    }
    player_.stop(true);
    if (dvd_)
        player_.setStartTime(0);
    windowChanged();
    view_.setBusy(true);
    view_.setWaiting(true);
    openCurrent();
    swapLater(Place::PlayPause, true);
    view_.setBusy(false);
    view_.setWaiting(false);
    setPlayingMenu();
}

// The old painter, subtitle and picture place are dropped first so that nothing of the previous
// item shows over the new one. setVideo() has to come before open().
bool PlayerController::openCurrent()
{
    TDVDItem& item = *records_[size_t(index_)];
    painter_.close();
    clearSubtitle();
    panelPicture_ = {};
    bool opened = false;
    if (dvd_) {
        fromDecoder_ = false;
        view_.setVideoPanelVisible(true);
        player_.setVideo(false, false, true);
        const std::string name = dvdInput_ ? dvdInput_(item) : std::string();
        opened = !name.empty() && player_.open(name);
    } else {
        const std::string& path = item.SourcePath;
        // A file's pictures come from our painter; the player keeps the sound and the clock.
        fromDecoder_ = painter_.open(path);
        // When the painter can't open the file or finds no video in it, the panel stays visible
        // and the player handles pictures itself.
        view_.setVideoPanelVisible(!fromDecoder_);
        player_.setVideo(fromDecoder_, fromDecoder_, false);
        opened = player_.open(path);
    }
    chooseStreams(item);
    return opened;
}

void PlayerController::chooseStreams(const TDVDItem& item)
{
    // The player refuses a number that names no stream of the kind; its own choice then stays.
    if (item.AudioIndex >= 0 && item.AudioIndex < int(item.AudioList.size()))
        player_.selectAudioStream(streamIndexOf(item.AudioList[size_t(item.AudioIndex)], 1));
    if (item.SubtitleIndex >= 0 && item.SubtitleIndex < int(item.SubtitleList.size())) {
        // A subtitle label without a number falls back to -1, the same as "None", whereas an audio
        // label without one falls back to stream 1.
        const int k = streamIndexOf(item.SubtitleList[size_t(item.SubtitleIndex)], -1);
        // A title's subtitle label numbers its subpicture track, not an engine stream.
        if (dvd_ && k > 0)
            player_.selectSubpictureTrack(k);
        else
            player_.selectSubtitleStream(k);
    }
}

void PlayerController::pause()
{
    player_.pause();
    swapLater(Place::PlayPause, false);
    const bool max = view_.isMaximized();
    menu_ = {true, false, true, !max, max};
    view_.setMenu(menu_);
}

void PlayerController::stop()
{
    view_.setVideoPanelVisible(true);
    player_.stop(false);
    // A catch-up slice still due could otherwise paint a picture after the view has been cleared
    // below.
    painter_.stopCatchingUp();
    clearSubtitle();
    windowChanged();
    view_.setPlaceholderVisible(true);
    // Stopped reads as the start: no time played and none of the last picture left under the panel.
    lastPosition_ = 0;
    view_.setPositionText(ZeroTimeText);
    seekValue_ = 0;
    view_.setSeekValue(0);
    frame_.allocate(1, 1, 24);
    view_.clearPicture();
    swapLater(Place::PlayPause, false);
    menu_ = {true, false, false, false, false};
    view_.setMenu(menu_);
}

// Trusts `index`; previous() and next() check the range. Without the stop, play() would find a
// paused player and resume the old item.
void PlayerController::stepTo(int index)
{
    index_ = index;
    duration_ = records_[size_t(index_)]->Duration;
    view_.setDurationText(timeText(duration_));
    player_.stop(true);
    play();
}

void PlayerController::previous()
{
    if (index_ > 0)
        stepTo(index_ - 1);
}

void PlayerController::next()
{
    // The cast to int matters for an empty list: 0 - 1 is then -1 and nothing happens, where an
    // unsigned size would wrap to a huge number.
    if (index_ < int(records_.size()) - 1)
        stepTo(index_ + 1);
}

void PlayerController::clickPicture()
{
    if (playShown_)
        play();
    else
        pause();
}

// Besides switching full screen this flips between play and pause, except when escapePressed() has
// set skipToggle_, which holds for a single call.
void PlayerController::fullScreenAction()
{
    if (!skipToggle_) {
        if (player_.pausedOrClosed())
            play();
        else
            pause();
    }
    skipToggle_ = false;
    const bool wasFull = full_;
    // Set after play() or pause(), since both replace these two entries with values based on the
    // maximised state.
    menu_.fullScreen = wasFull;
    menu_.exitFullScreen = !wasFull;
    view_.setMenu(menu_);
    full_ = !wasFull;
    if (full_)
        view_.enterFullScreen();
    else
        view_.leaveFullScreen();
    // The panel size is read only after the view has switched, so the player fits its picture to
    // the new area.
    const auto [w, h] = view_.videoPanelSize();
    player_.repositionVideo(w, h);
}

void PlayerController::escapePressed()
{
    if (!view_.isMaximized())
        return;
    skipToggle_ = true;
    fullScreenAction();
}

void PlayerController::maximiseClicked()
{
    view_.maximise();
    const auto [w, h] = view_.videoPanelSize();
    player_.repositionVideo(w, h);
    swapLater(Place::MaxRestore, true);
}

void PlayerController::restoreClicked()
{
    view_.showNormalSize();
    const auto [w, h] = view_.videoPanelSize();
    player_.repositionVideo(w, h);
    swapLater(Place::MaxRestore, false);
}

void PlayerController::closed()
{
    player_.stop(false);
    painter_.stopCatchingUp();
    // Drags end here as well, so that a button release that never arrives can't leave one active
    // when the window is next used.
    knobDragging_ = gripDragging_ = false;
    seekBarHeld_ = seeking_ = resumeAfterSeek_ = false;
}

void PlayerController::windowChanged()
{
    const auto [w, h] = view_.videoPanelSize();
    player_.repositionVideo(w, h);
}

void PlayerController::seekBarPressed() { seekBarHeld_ = true; }

void PlayerController::seekValueChanged(int value)
{
    seekValue_ = value;
    if (!seekBarHeld_ || duration_ <= 0)
        return;
    // Only the first change of a drag finds the player running and pauses it. One that was already
    // paused leaves resumeAfterSeek_ unset and stays paused after the release.
    if (!player_.pausedOrClosed()) {
        player_.pause();
        resumeAfterSeek_ = true;
    }
    seeking_ = true;
    recentSeek_ = true;
    // Stops the countdown of an earlier release, which would otherwise clear recentSeek_ in the
    // middle of this drag.
    seek_timer.stop();
    // Multiplying before dividing keeps the precision: 250 of 1000 in a 5400 s file gives 1350 s.
    const int64_t p = duration_ * value / SeekRange;
    player_.seek(p, 0, true);
    // The order matters: painter_.seek() stops any running catch-up and sets the new target,
    // position() may then paint at once, and catchUp() comes last because position() leaves
    // painting alone while it runs.
    if (fromDecoder_)
        painter_.seek(p);
    if (playShown_)
        position(p);
    if (fromDecoder_)
        painter_.catchUp();
}

// A press without a change of value never set seeking_, so it causes no seek. The painter isn't
// sought again, as the last change of the drag already sent it there.
void PlayerController::seekBarReleased()
{
    const bool wasSeeking = seeking_;
    seekBarHeld_ = false;
    if (!wasSeeking)
        return;
    const int64_t p = duration_ * seekValue_ / SeekRange;
    player_.seek(p, SeekFlagAnyFrame, false);
    if (resumeAfterSeek_) {
        player_.resume();
        resumeAfterSeek_ = false;
    }
    seeking_ = false;
    // Until this runs out, position() leaves the seek bar where the user put it.
    seek_timer.start();
}

void PlayerController::mouseOverPanel(int panelHeight, int y)
{
    if (!dvd_)
        view_.setSeekBarVisible(panelHeight - y < 20);
}

// The bar shows in the lowest 20 pixels above the control bars: in a window 500 high that area
// ends at 428, so y 409 shows it and y 408 hides it.
void PlayerController::mouseOverPaintBox(int windowHeight, int y)
{
    if (!dvd_)
        view_.setSeekBarVisible(windowHeight - BarsHeight - y < 20);
}

void PlayerController::mouseLeftSeekBar() { view_.setSeekBarVisible(false); }

void PlayerController::pressKnob(int screenX)
{
    knobDragging_ = true;
    lastX_ = screenX;
}

void PlayerController::moveKnob(int screenX)
{
    if (!knobDragging_)
        return;
    int fill = fill_ + (screenX - lastX_);
    if (fill > VolumeTravel)
        fill = VolumeTravel;
    if (fill < 0)
        fill = 0;
    fill_ = fill;
    // Moves on even when the fill was limited, so the knob answers as soon as the mouse turns
    // back: from 50, moving by 10 gives 54, and then by -3 gives 51.
    lastX_ = screenX;
    view_.setVolumeFill(fill_);
    player_.setVolume(volumeOfFill(fill_));
}

void PlayerController::releaseKnob() { knobDragging_ = false; }

void PlayerController::pressGroove(int fill, int screenX)
{
    fill_ = std::clamp(fill, 0, VolumeTravel);
    view_.setVolumeFill(fill_);
    player_.setVolume(volumeOfFill(fill_));
    pressKnob(screenX); // and a drag goes on from there
}

void PlayerController::toggleMute()
{
    muted_ = !muted_;
    view_.setMuted(muted_);
    player_.setMute(muted_);
}

void PlayerController::pressGrip(int screenX, int screenY)
{
    gripDragging_ = true;
    lastX_ = screenX;
    lastY_ = screenY;
}

void PlayerController::moveGrip(int screenX, int screenY)
{
    if (gripDragging_) {
        auto [w, h] = view_.windowSize();
        // Adds only the movement since the last event to the current size, and holds the result at
        // the minimum.
        w = std::max(MinimumWidth, w + screenX - lastX_);
        h = std::max(MinimumHeight, h + screenY - lastY_);
        view_.resizeWindow(w, h);
    }
    lastX_ = screenX;
    lastY_ = screenY;
}

void PlayerController::releaseGrip() { gripDragging_ = false; }

void PlayerController::fileOpened()
{
    seekValue_ = 0;
    view_.setSeekValue(0);
    // The knob takes its place from the player's own volume, so the two agree once a file is open.
    fill_ = fillOfVolume(player_.volume());
    view_.setVolumeFill(fill_);
}

void PlayerController::ended()
{
    // The last picture stays; Play opens the item again from its start.
    painter_.stopCatchingUp();
    swapLater(Place::PlayPause, false);
    const bool max = view_.isMaximized();
    menu_ = {true, false, true, !max, max};
    view_.setMenu(menu_);
}

void PlayerController::failed() { player_.stop(false); }

void PlayerController::position(int64_t us)
{
    // Also protects the division by duration_ further down.
    if (duration_ <= 0) {
        failed();
        return;
    }
    view_.setPositionText(timeText(us));
    lastPosition_ = us;
    // While a catch-up runs, the painter's own slices decode and its caughtUp() shows the picture,
    // so position events don't paint.
    if (!dvd_ && fromDecoder_ && !painter_.catchingUp() && painter_.paintFor(us)) {
        view_.showPicture(frame_);
        emit painted();
    }
    showSubtitleAt(us);
    if (!seekBarHeld_ && !seeking_ && !recentSeek_) {
        // 30 s into a 120 s item gives 1000 * 30 / 120 = 250.
        seekValue_ = static_cast<int>(int64_t(SeekRange) * us / duration_);
        view_.setSeekValue(seekValue_);
    }
}

void PlayerController::videoFrame()
{
    // frame_ belongs to the painter in this mode, and taking a player picture would overwrite it.
    if (fromDecoder_)
        return;
    if (player_.takeFrame(frame_, panelPicture_)) {
        view_.showPanelPicture(frame_);
        // The event carries no time of its own, so the subtitle is looked up at the last reported
        // position.
        showSubtitleAt(lastPosition_);
        emit painted();
    }
}

void PlayerController::showSubtitleAt(int64_t us)
{
    SubtitleOverlay now;
    now.subtitle = player_.subtitleAt(us);
    if (now.subtitle) {
        now.panel = !fromDecoder_;
        now.picture = now.panel ? panelPicture_ : FramePlace{0, 0, frame_.width, frame_.height};
    }
    // Position events come often, so the view is told only when the subtitle, its place or its
    // surface changes. Without a subtitle the overlay stays at its defaults, so a gap between
    // subtitles clears the view once.
    if (now == subtitle_)
        return;
    subtitle_ = now;
    view_.showSubtitle(subtitle_);
}

void PlayerController::clearSubtitle()
{
    if (!subtitle_.subtitle)
        return;
    subtitle_ = {};
    view_.showSubtitle(subtitle_);
}

void PlayerController::postAudioTime(int64_t us)
{
    audioTime_.store(us, std::memory_order_relaxed);
    // At most one call is queued at a time; blocks played meanwhile only update audioTime_, which
    // the queued call reads when it runs.
    if (audioPosted_.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Lowered before the time is read, so a block arriving after the read queues a new
            // call. The other order could leave the latest time unshown.
            audioPosted_ = false;
            view_.setPositionText(timeText(audioTime_.load(std::memory_order_relaxed)));
        },
        Qt::QueuedConnection);
}

} // namespace brindle::editing
