/*
 * Runs the task editor behind its view: it decodes source pictures, applies crop and effects,
 * plays, trims and takes snapshots. A decoded picture goes into working_, and render builds
 * result_ from it with the current box and values, so an edit can be redone without decoding
 * again. Edits live in copies made by open and reach the task only through store, from ok or a
 * confirmed cancel. Timer_edit drives playback; Timer_SEEK delays seeks so that quick repeats end
 * in one. The task is borrowed from open until closed, which also drops the source.
 */
#include "EditorController.h"

#include <QDateTime>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "AsciiText.h"
#include "Engine.h"
#include "ProfileList.h"
#include "ProgramFolder.h"
#include "TaskEffects.h"
#include "TimeText.h"

namespace brindle::editing {

namespace {

// Times here are in microseconds.
constexpr int64_t Second = 1000000;

using ascii::endsWithNoCase;

bool writePicture(const Bitmap& b, const std::string& path, bool bitmap)
{
    // Format_BGR888 fits 24-bit pixels only, and the QImage borrows the bitmap's buffer, which
    // must stay alive until the save is done.
    if (b.empty() || b.depth != 24)
        return false;
    const QImage image(b.data.data(), b.width, b.height, b.stride(), QImage::Format_BGR888);
    return image.save(QString::fromStdString(path), bitmap ? "BMP" : "JPG", 100);
}

} // namespace

EditorController::EditorController(EditorView& view, QObject* parent)
    : QObject(parent), view_(view), sourceFactory_(&EditorController::openFile)
{
    Timer_edit.setInterval(33);
    connect(&Timer_edit, &QTimer::timeout, this, &EditorController::playTick);
    Timer_SEEK.setInterval(500);
    Timer_SEEK.setSingleShot(true);
    connect(&Timer_SEEK, &QTimer::timeout, this, &EditorController::seekTick);
}

EditorController::~EditorController() = default;

std::string EditorController::initialise(const std::string& overlayPath)
{
    if (!engine::engineLoad())
        return EngineFailedText;
    if (!overlay_.open(overlayPath))
        return OverlayFailedText;
    context_.overlay = &overlay_;
    return {};
}

std::unique_ptr<FrameSource> EditorController::openFile(const TDVDItem& task, bool dvdMode)
{
    if (dvdMode)
        return nullptr;
    auto source = std::make_unique<DecoderFrameSource>(task.SourcePath);
    if (!source->isOpen())
        return nullptr;
    return source;
}

void EditorController::open(TDVDItem& task, int taskIndex, bool dvdMode)
{
    // Timers, a waiting seek and the former source go before task_ changes, or a late tick would
    // work on the wrong task.
    closed();
    task_ = &task;
    taskIndex_ = taskIndex;
    dvd_ = dvdMode;

    view_.setPlayShown(true);
    view_.setStopEnabled(false);
    changed_ = false;
    view_.setResetEnabled(false);
    view_.setBusy(true);
    view_.setCropBox(box_, false);

    duration_ = task.Duration;
    values_ = task.Effects;
    updateToggles();

    start_ = std::clamp<int64_t>(task.TrimStart, 0, std::max<int64_t>(duration_, 0));
    // A stored end is used only when it lies after the start and inside the clip. For a 60 s clip
    // with start 5 s and end 0, the end becomes 60 s.
    end_ = task.TrimEnd > start_ && task.TrimEnd <= duration_ ? task.TrimEnd : duration_;
    view_.setTrimEnabled(!dvd_);
    bar_.startX = ClipBar::startX(start_, duration_);
    bar_.endX = ClipBar::endX(end_, duration_);
    bar_.playedVisible = false;
    bar_.durationText = timeText(duration_);
    updateBar();

    // Under half a second rounds to 0 and is refused: 0.4 s stops here, 0.5 s goes on. Both early
    // returns leave source_ empty, which keeps play and the handles idle, and have to end the busy
    // state themselves.
    if (std::llround(double(duration_) / Second) == 0) {
        view_.setBusy(false);
        view_.notice(TooShortText);
        return;
    }

    view_.setWaiting(true);
    source_ = sourceFactory_ ? sourceFactory_(task, dvd_) : nullptr;
    view_.setWaiting(false);
    if (!source_ || !source_->hasVideo()) {
        source_.reset();
        view_.setBusy(false);
        view_.notice(AudioOnlyText);
        return;
    }

    showFrameAt(start_ == 0 ? FirstPreviewTime : start_);
    overlay_.rewind();

    picture_ = fitPicture(working_.width, working_.height, LeftPreviewWidth, LeftPreviewHeight);
    // Source pixels per preview pixel: a 1280 wide picture shown 320 wide gives 4. render passes
    // these on to turn the box into source coordinates.
    scaleX_ = picture_.width() > 0 ? double(working_.width) / picture_.width() : 1;
    scaleY_ = picture_.height() > 0 ? double(working_.height) / picture_.height() : 1;

    if (task.CropRectLeft != task.CropRectRight && task.CropRectTop != task.CropRectBottom)
        box_ = {double(task.CropBoxLeft), double(task.CropBoxTop), double(task.CropBoxRight),
                double(task.CropBoxBottom)};
    else
        box_ = {double(picture_.left), double(picture_.top), double(picture_.right), double(picture_.bottom)};
    view_.setCropBox(box_, true);
    // The right preview follows the restored box at once, not only after the next change.
    render();
    view_.setBusy(false);
}

bool EditorController::showFrameAt(int64_t us)
{
    if (!source_ || !source_->seekTo(us))
        return false;
    showCurrent();
    return true;
}

void EditorController::showCurrent()
{
    if (source_ && source_->copyPicture(working_))
        view_.showSource(working_);
}

void EditorController::render()
{
    // busy_ keeps a call made from inside the view's updates from starting a second render over
    // the same buffers.
    if (!task_ || working_.empty() || busy_)
        return;
    busy_ = true;
    crop_ = cropFromBox(box_, picture_, scaleX_, scaleY_);
    fields_ = {crop_.left, crop_.right, crop_.top, crop_.bottom, crop_.width(), crop_.height()};
    view_.setCropFields(fields_);
    // A box around the whole picture yields the source size and turns cropping off; a smaller area
    // must differ in width or height.
    values_.CropOn = working_.width != fields_.width || working_.height != fields_.height;
    // The effects change result_ in place, so it is a copy and working_ stays as decoded for the
    // next render.
    result_ = values_.CropOn ? cropped(working_, crop_) : working_;
    ApplyFrameEffects(result_, values_, context_);
    view_.showResult(result_);
    busy_ = false;
}

void EditorController::changedSomething()
{
    changed_ = true;
    view_.setResetEnabled(true);
}

void EditorController::updateBar()
{
    bar_.selectedX = ClipBar::selectedX(bar_.startX);
    bar_.selectedWidth = ClipBar::selectedWidth(bar_.startX, bar_.endX);
    bar_.playedX = ClipBar::playedX(bar_.startX);
    // To the nearest second, as the written file's length reads (3.0 s to 8.99 s is 6 s).
    const auto rounded = [](int64_t t) { return timeText(t + 500000); };
    // The length is rounded from the exact difference, so it can disagree with the two labels: 1.4
    // s to 3.6 s shows 1 and 4 but a length of 2.
    bar_.lengthText = rounded(end_ - start_);
    bar_.startText = rounded(start_);
    bar_.endText = rounded(end_);
    view_.setClipBar(bar_);
}

void EditorController::updateToggles()
{
    const auto rows = effectRows();
    // Entry i + 1 stands for row i, and toggleEffect takes the 1 off again. NoEffect is on when no
    // row is.
    toggles_.assign(rows.size() + 1, false);
    for (size_t i = 0; i < rows.size(); ++i)
        toggles_[i + 1] = effectShown(rows[i], values_);
    toggles_[NoEffect] = std::none_of(toggles_.begin() + 1, toggles_.end(), [](bool b) { return b; });
    view_.setToggles(toggles_);
}

void EditorController::play()
{
    if (!source_ || working_.empty() || seekPending_)
        return;
    if (duration_ < Second) {
        view_.setPlayShown(false);
        QTimer::singleShot(200, this, [this] { view_.setPlayShown(true); });
        return;
    }
    clockStart_ = source_->position().value_or(start_);
    clock_.start();
    Timer_edit.start();
    view_.setPlayShown(false);
    view_.setStopEnabled(true);
}

void EditorController::pause()
{
    Timer_edit.stop();
    view_.setPlayShown(true);
}

void EditorController::stop()
{
    Timer_edit.stop();
    view_.setPlayShown(true);
    view_.setStopEnabled(false);
    if (showFrameAt(start_ == 0 ? FirstPreviewTime : start_))
        render();
    bar_.playedVisible = false;
    updateBar();
}

void EditorController::playTick()
{
    if (busy_ || !source_)
        return;
    // Keep to the source's own speed: as many pictures as the clock has moved on, a few at most.
    const int64_t due = clockStart_ + clock_.elapsed() * 1000;
    std::optional<int64_t> pos;
    bool any = false;
    // Pictures the clock has passed are decoded but not shown. At 60 a second, a tick 33 ms after
    // the start takes two, at 16.7 and 33.3 ms; a lag of more than four is left to later ticks, so
    // one tick stays short.
    for (int k = 0; k < 4; ++k) {
        if (!source_->next()) {
            // The source ran out. Pictures already taken in this tick are shown first, and the
            // next tick stops.
            if (!any) {
                stop();
                return;
            }
            break;
        }
        any = true;
        pos = source_->position();
        if (!pos || *pos >= due)
            break;
    }
    // A picture past the trim end is not shown; stop goes back to the trim start.
    if (pos && *pos > end_) {
        stop();
        return;
    }
    showCurrent();
    render();
    if (!dragging_ && pos) {
        bar_.playedVisible = true;
        bar_.playedWidth = ClipBar::playedWidth(*pos, start_, duration_, bar_.startX, bar_.endX);
        updateBar();
    }
}

void EditorController::pressHandle(Handle h, int screenX)
{
    if (dvd_ || !source_ || seekPending_)
        return;
    dragging_ = true;
    dragged_ = h;
    // Distance from mouse to handle: pressed at 640 with the handle at 100 keeps 540, so a move to
    // 650 puts it at 110.
    dragX_ = screenX - (h == Handle::Start ? bar_.startX : bar_.endX);
}

void EditorController::moveHandle(int screenX)
{
    if (!dragging_)
        return;
    changedSomething();
    bar_.playedVisible = false;
    // The handle keeps its place under the mouse, within its limits.
    const int x = screenX - dragX_;
    if (dragged_ == Handle::Start) {
        bar_.startX = ClipBar::clampStart(x, bar_.endX);
        start_ = ClipBar::startAt(bar_.startX, duration_);
    } else {
        bar_.endX = ClipBar::clampEnd(x, bar_.startX);
        end_ = ClipBar::endAt(bar_.endX, duration_);
    }
    updateBar();
}

void EditorController::releaseHandle()
{
    if (!dragging_)
        return;
    dragging_ = false;
    // Playback has not reached the new end yet, so it runs on and playTick stops it there; no seek
    // is needed.
    if (dragged_ == Handle::End && playing() && source_ && source_->position().value_or(0) < end_)
        return;
    if (dragged_ == Handle::Start)
        startSeek(start_ == 0 ? FirstPreviewTime : start_, Handle::Start);
    else
        startSeek(end_, Handle::End);
}

void EditorController::startSeek(int64_t target, Handle handle, std::function<void()> then)
{
    if (!source_)
        return;
    view_.showSeeking();
    view_.setBusy(true);
    // Only the first of several requests records whether it was playing, because Timer_edit is
    // stopped right after.
    if (!seekPending_)
        resumeAfterSeek_ = playing();
    Timer_edit.stop();
    seekPending_ = true;
    seekTarget_ = target;
    seekHandle_ = handle;
    afterSeek_ = std::move(then);
    // Starting again restarts the 500 ms wait: in a quick run of requests only the last target and
    // callback are used.
    Timer_SEEK.start();
}

void EditorController::seekTick()
{
    if (!seekPending_ || !source_)
        return;
    source_->seekTo(seekTarget_);
    // Six handle pixels off: one more try.
    const double sixPixels = 6.0 * double(duration_) / ClipBar::Track;
    const int64_t pos = source_->position().value_or(seekTarget_);
    if (std::abs(double(pos - seekTarget_)) >= sixPixels)
        source_->seekTo(seekTarget_);
    seekPending_ = false;
    if (afterSeek_) {
        // Taken out and cleared before the call, so a callback that starts another seek does not
        // have its own wiped afterwards.
        auto then = std::move(afterSeek_);
        afterSeek_ = {};
        then();
    }
    // Shown after the callback, which may have stepped the source by a picture.
    showCurrent();
    render();
    view_.setBusy(false);
    bar_.playedVisible = true;
    if (seekHandle_ == Handle::Start)
        bar_.playedWidth = 0;
    else
        bar_.playedWidth =
            ClipBar::playedWidth(source_->position().value_or(end_), start_, duration_, bar_.startX, bar_.endX);
    updateBar();
    if (resumeAfterSeek_) {
        resumeAfterSeek_ = false;
        // The clock restarts at the position reached, or the wait would count as played time and
        // skip pictures.
        clockStart_ = source_->position().value_or(start_);
        clock_.start();
        Timer_edit.start();
    }
    emit seekDone();
}

void EditorController::previousFrame()
{
    if (dvd_ || !source_)
        return;
    // Steps from the trim start, not from the picture on show: seek there, go one picture back and
    // make that the start. With no earlier picture the start stays.
    startSeek(start_ == 0 ? FirstPreviewTime : start_, Handle::Start, [this] {
        if (!source_->previous())
            return;
        if (const std::optional<int64_t> pos = source_->position()) {
            start_ = std::clamp<int64_t>(*pos, 0, std::max<int64_t>(0, end_ - 1));
            // start_ keeps the exact picture time; only the handle is fitted to the bar.
            bar_.startX = ClipBar::clampStart(ClipBar::startX(start_, duration_), bar_.endX);
            changedSomething();
        }
    });
}

void EditorController::nextFrame()
{
    if (dvd_ || !source_)
        return;
    startSeek(end_, Handle::End, [this] {
        if (!source_->next())
            return;
        if (const std::optional<int64_t> pos = source_->position()) {
            end_ = std::clamp<int64_t>(*pos, start_ + 1, duration_);
            bar_.endX = ClipBar::clampEnd(ClipBar::endX(end_, duration_), bar_.startX);
            changedSomething();
        }
    });
}

void EditorController::cropBoxChanged(const CropBox& box)
{
    box_ = box;
    // While playing, the next tick renders with the new box anyway.
    if (!playing())
        render();
    changedSomething();
}

void EditorController::toggleEffect(int toggle, bool down)
{
    const auto rows = effectRows();
    if (toggle < 0 || toggle > static_cast<int>(rows.size()))
        return;
    // Clearing on each call leaves at most one toggle's effect on, and releasing a toggle needs
    // nothing more.
    clearEffects(values_);
    if (toggle != NoEffect && down) {
        const EffectRow& row = rows[static_cast<size_t>(toggle - 1)];
        setEffectLevel(values_, row.key, row.toggleValue);
        if (row.overlay)
            overlay_.rewind();
    }
    updateToggles();
    render();
    changedSomething();
}

void EditorController::flipHorizontal()
{
    values_.FlipHorizontal = !values_.FlipHorizontal;
    render();
    changedSomething();
}

void EditorController::flipVertical()
{
    values_.FlipVertical = !values_.FlipVertical;
    render();
    changedSomething();
}

void EditorController::rotate(int degrees)
{
    // Turns add up unwrapped: four of 90 from 0 give 360.
    values_.Rotation += degrees;
    render();
    changedSomething();
}

void EditorController::reset()
{
    if (!task_)
        return;
    view_.setResetEnabled(false);
    clearEffects(values_);
    values_.FlipHorizontal = values_.FlipVertical = false;
    values_.Rotation = 0;
    updateToggles();
    start_ = std::clamp<int64_t>(task_->TrimStart, 0, std::max<int64_t>(duration_, 0));
    end_ = task_->TrimEnd > start_ && task_->TrimEnd <= duration_ ? task_->TrimEnd : duration_;
    bar_.startX = ClipBar::startX(start_, duration_);
    bar_.endX = ClipBar::endX(end_, duration_);
    bar_.playedVisible = false;
    updateBar();
    // The crop opens to the whole picture, while the trim above goes back to the task's stored
    // one.
    box_ = {double(picture_.left), double(picture_.top), double(picture_.right), double(picture_.bottom)};
    view_.setCropBox(box_, source_ != nullptr);
    overlay_.rewind();
    // Counts as a change: the task still holds its old values until store.
    changed_ = true;
    render();
    if (source_)
        startSeek(start_ == 0 ? FirstPreviewTime : start_, Handle::Start);
}

void EditorController::store()
{
    if (!task_)
        return;
    TDVDItem& t = *task_;
    t.Effects = values_;
    t.Effects.CropOn = !working_.empty() && (working_.width != fields_.width || working_.height != fields_.height);
    if (!dvd_) {
        t.TrimStart = start_;
        t.TrimEnd = end_;
        t.OutputSizeText = EstimateSize(t, false); // the row's size follows the cut
    }
    if (working_.empty())
        return;
    t.PreviewScaleX = scaleX_;
    t.PreviewScaleY = scaleY_;
    t.CropRectLeft = crop_.left;
    t.CropRectTop = crop_.top;
    t.CropRectRight = crop_.right;
    t.CropRectBottom = crop_.bottom;
    t.CropLeft = fields_.left;
    t.CropRight = fields_.right;
    t.CropTop = fields_.top;
    t.CropBottom = fields_.bottom;
    t.CropBoxLeft = static_cast<int>(std::lrint(box_.left));
    t.CropBoxTop = static_cast<int>(std::lrint(box_.top));
    t.CropBoxRight = static_cast<int>(std::lrint(box_.right));
    t.CropBoxBottom = static_cast<int>(std::lrint(box_.bottom));
}

void EditorController::ok()
{
    store();
    view_.closeWindow();
}

void EditorController::cancel()
{
    // The question comes only after a change; answering no leaves the task as it was.
    if (changed_ && view_.ask(SaveChangesText))
        store();
    view_.closeWindow();
}

void EditorController::closed()
{
    Timer_edit.stop();
    Timer_SEEK.stop();
    seekPending_ = false;
    resumeAfterSeek_ = false;
    afterSeek_ = {};
    dragging_ = false;
    source_.reset();
    // From here store, render, reset and snapshot return at once, until the next open.
    task_ = nullptr;
    working_ = {};
    result_ = {};
}

void EditorController::snapshot()
{
    if (!task_ || result_.width <= 0)
        return;
    Bitmap picture = result_;
    const std::string cls = aspectClassText(task_->AspectClass);
    if (cls == "TV(4:3)" || cls == "HDTV(16:9)") {
        // stoi stops at the first non-digit, so "TV(4:3)" gives 4 and 3. The width is cut to an
        // even number: 480 lines at 16:9 give 853, then 852.
        const int a = std::stoi(cls.substr(cls.find('(') + 1));
        const int b = std::stoi(cls.substr(cls.find(':') + 1));
        const int w = static_cast<int>(std::lrint(double(picture.height) * a / b)) / 2 * 2;
        if (w > 0) {
            Bitmap resized;
            resizeBilinear(picture, w, picture.height, resized);
            if (!resized.empty())
                picture = std::move(resized);
        }
    }
    const std::string name = "Title" + std::to_string(taskIndex_ + 1) + "(" +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss")).toStdString() + ")";
    const std::optional<SnapshotChoice> choice = view_.chooseSnapshotFile(snapshotFolder().string(), name, 2);
    if (!choice || choice->path.empty())
        return;
    // The name's own dots (the time has some) are no extension: the chosen type's is added.
    const std::string ext = choice->filterIndex == 1 ? ".jpg" : ".bmp";
    std::string path = choice->path;
    // The final ending decides the format written: "a.jpg" with the bitmap type becomes
    // "a.jpg.bmp" and is saved as BMP.
    if (!endsWithNoCase(path, ext))
        path += ext;
    if (!writePicture(picture, path, endsWithNoCase(path, ".bmp")))
        view_.notice(SnapshotFailedText);
}

} // namespace brindle::editing
