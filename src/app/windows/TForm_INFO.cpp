/*
 * Turns one source, a DVD title or a media file, into "Label: value" lines and shows them in a
 * read-only text area. Showing the window or coming back to it leads to activated() and on to
 * Rebuild(), which asks provider_ for the source, formats the task's values or probes the file
 * with decoder_, and refills the text. A failed rebuild queues a reject() for the next turn of the
 * event loop. The show, change and hide handlers share builtThisShow_, which keeps one opening
 * from probing the file twice.
 */
#include "TForm_INFO.h"

#include <cmath>
#include <filesystem>

#include <QEvent>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTimer>

#include "FFDecoder.h"
#include "SkinPainter.h"
#include "TVelButton.h"

namespace brindle {

namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }

// A real number the way the system writes one: its decimal separator, shortest form.
QString systemNumber(double value)
{
    // Fifteen significant digits hide binary noise, and 'g' drops trailing zeros, so 29.97 gives
    // "29.97" and 25.0 gives "25".
    QString s = QString::number(value, 'g', 15);
    const QString point = QLocale::system().decimalPoint();
    if (point != ".")
        s.replace('.', point);
    return s;
}

// A value text left empty when it carries a "-" (the engine's mark for a missing stream).
QString unlessMissing(const QString& value) { return value.contains('-') ? QString() : value; }

} // namespace

// With 23.976 the product is 2397.6, cut to 2397 and divided back to 23.97, where rounding would
// give 23.98. The allowance follows the sign, because trunc() cuts towards zero on both sides.
QString cutFrameRateText(double fps)
{
    // Infinity and NaN are shown as 0.
    if (!std::isfinite(fps))
        return systemNumber(0);
    // The small allowance keeps 0.29 (stored as 0.28999...) from being cut to 0.28.
    const double cut = std::trunc(fps * 100.0 + (fps >= 0 ? 1e-7 : -1e-7)) / 100.0;
    return systemNumber(cut);
}

// With the label "Duration: " the text "Duration: 00:01:30.50, start: 0" yields "00:01:30.50". The
// first occurrence of the label wins, and nothing is trimmed, so the label has to include its own
// trailing space.
std::string informationValue(const std::string& information, const std::string& label)
{
    const size_t at = information.find(label);
    if (at == std::string::npos)
        return {};
    const size_t from = at + label.size();
    // `from` is at most the text's length, which substr() accepts: a label at the very end gives
    // an empty window instead of an exception.
    const std::string window = information.substr(from, 50);
    const size_t end = window.find_first_of(",\r\n");
    return end == std::string::npos ? window : window.substr(0, end);
}

// Uses the values stored in the task and opens nothing, so it needs no decoder. The bit rates are
// divided by 1000 for the Kb/s lines.
QStringList dvdInfoLines(const TDVDItem& task)
{
    return {
        "Name: DVD Video",
        "Duration: " + text(task.DurationText),
        QString("Resolution: %1 * %2").arg(task.InWidth).arg(task.InHeight),
        QString("Video Bit Rate: %1 Kb/s").arg(task.SrcVideoBitrate / 1000),
        "Frame Rate: " + cutFrameRateText(task.SrcFps),
        QString("Smaple Rate: %1 Hz").arg(task.SrcSampleRate),
        QString("Audio Bit Rate: %1 Kb/s").arg(task.SrcAudioBitrate / 1000),
        QString("Channels: %1").arg(task.SrcChannels),
    };
}

std::optional<QStringList> fileInfoLines(engine::TFFDecoder& decoder, const std::string& path)
{
    // An empty path fails here without reaching open(). Both ways out of the function close the
    // decoder, since it may be borrowed from the caller.
    if (path.empty() || !decoder.open(path)) {
        decoder.close();
        return std::nullopt;
    }
    // This is a reference into the decoder, not a copy, so the reads from it come before the
    // close() at the end.
    const std::string& information = decoder.informationText();
    const engine::VideoStreamInfo video = decoder.videoInfo();
    const engine::AudioStreamInfo audio = decoder.audioInfo();
    const bool hasVideo = decoder.defaultVideoStream() >= 0;

    QStringList lines;
    lines << "Name: " + QString::fromStdString(std::filesystem::path(path).filename().string());
    lines << "Duration: " + text(informationValue(information, "Duration: "));
    // Without a video stream the line reads "-1 * -1"; the HDR suffix needs both a stream and a
    // non-empty name.
    lines << QString("Resolution: %1 * %2").arg(hasVideo ? video.width : -1).arg(hasVideo ? video.height : -1) +
            (hasVideo && !video.hdr.empty() ? QString(" HDR (%1)").arg(QString::fromStdString(video.hdr)) : QString());
    // The rate quoted in the information text serves as the audio rate of a source without video,
    // and as the fallback for the video rate below.
    QString bitRate = text(informationValue(information, "bitrate: "));
    if (!hasVideo) {
        lines << "Audio Bit Rate: " + bitRate;
    } else {
        // The stream's own rate replaces the quoted text just inside these bounds: 2500000 becomes
        // "2500 kbps", while 0 or 12000000 keeps the text found above.
        if (video.bitRate > 1000 && video.bitRate < 10000000)
            bitRate = QString("%1 kbps").arg(video.bitRate / 1000);
        lines << "Video Bit Rate: " + bitRate;
        // The rate comes as a fraction: 30000 / 1001 is 29.97002997, shown as 29.97. A zero
        // denominator gives 0 instead of a division by zero.
        const double fps = video.frameRateDen != 0 ? double(video.frameRateNum) / video.frameRateDen : 0.0;
        lines << "Frame Rate: " + cutFrameRateText(fps);
        // A rate of -1 would read "-0.001 kbps"; its minus sign makes unlessMissing() empty the
        // value, leaving the bare label. 128000 reads "128 kbps".
        lines << "Audio Bit Rate: " + unlessMissing(systemNumber(audio.bitRate / 1000.0) + " kbps");
    }
    lines << "Smaple Rate: " + unlessMissing(QString("%1 Hz").arg(audio.sampleRate));
    lines << "Channels: " + unlessMissing(QString::number(audio.channels));
    decoder.close();
    return lines;
}

TForm_INFO::TForm_INFO(QWidget* parent, engine::TFFDecoder* decoder)
    : TSkinWindow(parent, QSize(350, 300), true), decoder_(decoder)
{
    setWindowTitle("INFO");
    SetPanelTitle("INFO");
    SetBackground(skin::pictureOr("dlg_info.png", size(), {}));
    // From here on decoder_ is set, so Rebuild() uses it unchecked. A decoder handed in is not
    // owned and has to outlive its use by this window.
    if (!decoder_) {
        ownDecoder_ = std::make_unique<engine::TFFDecoder>();
        decoder_ = ownDecoder_.get();
    }

    text_ = new QPlainTextEdit(this);
    text_->setAccessibleName(QStringLiteral("Source file information"));
    text_->setGeometry(11, 28, 329, 227);
    text_->setReadOnly(true);
    text_->setFrameStyle(QFrame::NoFrame);
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_->setStyleSheet(QString("QPlainTextEdit { background: rgb(22,23,26); color: %1; font-size: 13px;"
                                 " border-radius: 4px; padding: 6px; selection-background-color: %2; }")
                             .arg(skin::panelText().name(), skin::accent().name()));

    close_ = new TVelButton(this);
    close_->setAccessibleName(QStringLiteral("Close"));
    // The strip is four 38 pixel frames side by side. Placed at x 312, one frame ends exactly at
    // the window's 350 pixel edge.
    close_->SetPicture(skin::pictureOr("btn_close.png", QSize(38 * 4, 17), skin::closeStrip()));
    close_->move(312, 2);
    close2_ = new TVelButton(this);
    close2_->setAccessibleName(QStringLiteral("Close"));
    close2_->SetPicture(skin::primaryButton("Close"));
    close2_->move(253, 270);
    connect(close_, &TVelButton::OnClick, this, &QDialog::reject);
    connect(close2_, &TVelButton::OnClick, this, &QDialog::reject);
}

// Defined here because the header just forward-declares TFFDecoder, and destroying the unique_ptr
// needs the complete type.
TForm_INFO::~TForm_INFO() = default;

void TForm_INFO::SetSourceProvider(std::function<InfoSource()> provider) { provider_ = std::move(provider); }

// Puts a provider returning the stored copy in place for the length of the modal call, then
// restores the previous one. Going through a provider lets a re-activation during the call rebuild
// from the same source.
int TForm_INFO::ShowFor(const InfoSource& source)
{
    fixed_ = source;
    auto saved = std::move(provider_);
    provider_ = [this] { return fixed_; };
    const int result = ShowModalCentred();
    provider_ = std::move(saved);
    return result;
}

bool TForm_INFO::Rebuild()
{
    text_->clear();
    // Without a provider the default source has an empty path, so the rebuild fails and the window
    // closes.
    const InfoSource source = provider_ ? provider_() : InfoSource{};
    QStringList lines;
    if (source.dvd) {
        // A DVD source without a task counts as a failure. The text was cleared first, so Lines()
        // is then empty.
        if (!source.task)
            return false;
        lines = dvdInfoLines(*source.task);
    } else {
        std::optional<QStringList> probed = fileInfoLines(*decoder_, source.path);
        if (!probed)
            return false;
        lines = *probed;
    }
    for (const QString& line : lines)
        text_->appendPlainText(line);
    text_->moveCursor(QTextCursor::Start);
    return true;
}

QStringList TForm_INFO::Lines() const
{
    // Splitting an empty text would give one empty line rather than none.
    const QString all = text_->toPlainText();
    return all.isEmpty() ? QStringList() : all.split('\n');
}

void TForm_INFO::activated()
{
    if (!Rebuild())
        // Closing from inside the show would be undone by the show itself; leave it a turn.
        QTimer::singleShot(0, this, [this] {
            // The window may have been closed before this turn came. With `this` as context, the
            // call is dropped if the window is destroyed first.
            if (isVisible())
                reject();
        });
}

void TForm_INFO::showEvent(QShowEvent* event)
{
    TSkinWindow::showEvent(event);
    // Set before activateWindow(), whose activation event would otherwise build the lines a second
    // time.
    builtThisShow_ = true;
    activated();
    raise();
    activateWindow();
}

void TForm_INFO::changeEvent(QEvent* event)
{
    // The show already built the lines; later activations (coming back to the window) rebuild.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && isVisible()) {
        // The flag is used up by the first activation, so the next one reads the source afresh.
        if (builtThisShow_)
            builtThisShow_ = false;
        else
            activated();
    }
    TSkinWindow::changeEvent(event);
}

void TForm_INFO::hideEvent(QHideEvent* event)
{
    builtThisShow_ = false;
    TSkinWindow::hideEvent(event);
}

} // namespace brindle
