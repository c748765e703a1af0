/*
 * Builds the controls of the link window and passes between them and LinkAnalysis. A button press
 * goes to the analysis with the address text or the download context, and the analysis answers by
 * calling the AnalysisView methods, which change the status strip, the quality list, the thumbnail
 * and the enabled state. The window object is reused, so closing it during a running analysis
 * closes the relay and restores the controls, and showing it reopens the relay. The address field
 * holds its hint as ordinary text, and placeholder_ tells that hint from a typed address.
 */
#include "TForm_download.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QWebEngineView>

#include <cmath>

#include "ImageBitmap.h"
#include "SkinPainter.h"
#include "TForm_Tips.h"
#include "TVelButton.h"
#include "WebRelay.h"

namespace brindle::download {

namespace {

constexpr const char* AddressTip =
    "The address of a video page on YouTube, Vimeo, Facebook, LiveLeak or Metacafe, or a direct link to a "
    "video or audio file";

// The status strip: the empty bar, the fill stretched to the progress, the text centred.
class StatusStrip : public QWidget {
public:
    // Progress and text are kept as references to the window's own members, so a repaint shows
    // their current values without passing them in. The strip must therefore not be painted once
    // those members are gone.
    StatusStrip(QWidget* parent, const int& progress, const QString& text)
        : QWidget(parent), progress_(progress), text_(text)
    {
        bar_ = skin::pictureOr("status_bar.png", QSize(345, 21), QPixmap());
        fill_ = skin::pictureOr("status_fill.png", QSize(1, 18), QPixmap());
        setFixedSize(345, 21);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (bar_.isNull())
            p.fillRect(rect(), QColor(40, 42, 48));
        else
            p.drawPixmap(0, 0, bar_);
        // The bar is 345 pixels wide, so one percent is 3.45 pixels. At 40 percent, right is 138
        // and the fill covers columns 1 to 137, as both corners of the QRect are included.
        const int right = static_cast<int>(std::nearbyint(progress_ * 3.45));
        // At progress 0 the right corner would lie left of the left one, so nothing is filled.
        if (right > 1) {
            const QRect r(QPoint(1, 1), QPoint(right - 1, 18));
            if (fill_.isNull())
                p.fillRect(r, QColor(64, 140, 255));
            else
                p.drawPixmap(r, fill_);
        }
        QFont f(QStringLiteral("Arial"));
        f.setPixelSize(14);
        p.setFont(f);
        p.setPen(skin::panelText());
        p.drawText(QRect(QPoint(2, 2), QPoint(343, 20)), Qt::AlignCenter, text_);
    }

private:
    const int& progress_;
    const QString& text_;
    QPixmap bar_, fill_;
};

// Drawn in code at 130 x 100, the size loadThumbnail scales to, so taskThumbnail returns the same
// dimensions with or without a loaded picture.
QImage defaultVideoPicture()
{
    QImage img(130, 100, QImage::Format_RGB32);
    img.fill(QColor(28, 29, 34));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(245, 165, 36));
    p.setPen(Qt::NoPen);
    const QPointF tri[3] = {{55, 35}, {55, 65}, {80, 50}};
    p.drawPolygon(tri, 3);
    return img;
}

} // namespace

// The order at the end matters: the browser view must exist before the relay that is given it, and
// the relay before the analysis, which takes a reference to it.
TForm_download::TForm_download(QWidget* parent, CookieJar* jar, ServiceHosts hosts, AnalysisTimings timings)
    : TSkinWindow(parent, QSize(600, 400), true)
{
    setObjectName(QStringLiteral("TForm_download"));
    setWindowTitle(QStringLiteral("Download Video"));
    SetBackground(skin::pictureOr("dlg_link.png", size(), QPixmap()));
    SetPanelTitle(QStringLiteral("Download Video"));

    // A focusable widget outside the visible area. showEvent gives it the focus while the hint is
    // displayed, so the caret does not stand in the address field.
    focusSink_ = new QWidget(this);
    focusSink_->setGeometry(-10, -10, 1, 1);
    focusSink_->setFocusPolicy(Qt::StrongFocus);

    auto* prompt = new QLabel(QStringLiteral("Video page address:"), this);
    prompt->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(skin::panelText().name()));
    prompt->move(30, 60);
    prompt->adjustSize();

    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("Edit1"));
    edit_->setAccessibleName(QStringLiteral("Video page address"));
    edit_->setGeometry(30, 84, 540, 26);
    edit_->setFrame(false);
    edit_->setToolTip(QString::fromLatin1(AddressTip));
    // The filter sees the field's mouse, key and focus events before the field does, which lets
    // the hint vanish ahead of the first typed character.
    edit_->installEventFilter(this);

    analyse_ = new TVelButton(this);
    analyse_->setObjectName(QStringLiteral("AnalyseButton"));
    // The label is drawn into the picture: a caption of the image button's size would not fit.
    analyse_->SetPicture(skin::primaryButton(QStringLiteral("Analyze")));
    analyse_->setAccessibleName(QStringLiteral("Analyze"));
    analyse_->move(30, 130);
    connect(analyse_, &TVelButton::OnClick, this, &TForm_download::Analyse);

    download_ = new TVelButton(this);
    download_->setObjectName(QStringLiteral("DownloadButton"));
    download_->SetPicture(skin::primaryButton(QStringLiteral("Download")));
    download_->setAccessibleName(QStringLiteral("Download"));
    download_->move(30 + 82 + 12, 130);
    connect(download_, &TVelButton::OnClick, this, &TForm_download::Download);

    qualityLabel_ = new QLabel(QStringLiteral("Video Quality:"), this);
    qualityLabel_->setStyleSheet(prompt->styleSheet());
    qualityLabel_->move(30, 194);
    qualityLabel_->adjustSize();
    quality_ = new QComboBox(this);
    quality_->setObjectName(QStringLiteral("ComboBox1"));
    quality_->setAccessibleName(QStringLiteral("Video Quality"));
    quality_->setGeometry(130, 190, 345, 24);

    // The strip occupies nearly the same place as the quality list, so showQualities and
    // hideQualities keep just one of the two visible.
    status_strip_ = new StatusStrip(this, progress_, status_);
    status_strip_->setObjectName(QStringLiteral("PaintBox1"));
    status_strip_->move(130, 191);

    close_ = new TVelButton(this);
    close_->setAccessibleName(QStringLiteral("Close"));
    close_->SetPicture(skin::pictureOr("btn_close.png", QSize(38 * 4, 17), skin::closeStrip()));
    close_->move(width() - 38, 2);
    connect(close_, &TVelButton::OnClick, this, &QDialog::reject);

    browser_ = new QWebEngineView(this);
    browser_->setObjectName(QStringLiteral("WebBrowser1"));
    // The relay page works unseen: placed outside the window, which clips it away, yet shown, so
    // the page runs as in a visible view (in the window it was a stray white bar).
    browser_->setGeometry(-20, -30, 8, 18);
    relay_ = std::make_unique<WebRelay>(jar, browser_);
    browser_->setPage(relay_->page());
    analysis_ = std::make_unique<LinkAnalysis>(*relay_, *this, std::move(hosts), timings);
    // The callback dereferences analysis_, so it is set only after that object has been made.
    relay_->setDocumentComplete([this] { analysis_->documentComplete(); });

    defaultThumbnail_ = defaultVideoPicture();
    // Downloading stays disabled until the analysis calls setDownloadEnabled, and the status strip
    // is shown in place of the quality list.
    download_->setEnabled(false);
    quality_->hide();
    qualityLabel_->hide();
    showPlaceholder();
}

TForm_download::~TForm_download()
{
    // The relay is closed before analysis_ is reset because its document-complete callback uses
    // analysis_. The relay object itself is still alive at the reset, as the analysis refers to
    // it.
    relay_->close();
    analysis_.reset();
}

void TForm_download::showPlaceholder()
{
    placeholder_ = true;
    edit_->setText(QString::fromLatin1(AddressPlaceholder));
    edit_->setStyleSheet(QStringLiteral("color: gray; background: white;"));
}

// Returns the field's text as it stands, so an untouched field yields the hint text and not an
// empty string.
std::string TForm_download::addressText() const { return edit_->text().toStdString(); }

// Clears the hint on the first click or key press and restores it when the field loses focus
// empty. Tab, for example, first clears the field and then, as the focus leaves, brings the hint
// back. The event still goes on to the base class, so the key that cleared the hint can also be
// typed.
bool TForm_download::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edit_) {
        if (event->type() == QEvent::MouseButtonPress && placeholder_) {
            placeholder_ = false;
            edit_->clear();
            edit_->setStyleSheet(QStringLiteral("color: black; background: white;"));
        } else if (event->type() == QEvent::FocusOut && edit_->text().isEmpty()) {
            showPlaceholder();
        } else if (event->type() == QEvent::KeyPress && placeholder_) {
            // Typing or pasting with the keyboard also replaces the placeholder.
            placeholder_ = false;
            edit_->clear();
            edit_->setStyleSheet(QStringLiteral("color: black; background: white;"));
        }
    }
    return TSkinWindow::eventFilter(watched, event);
}

void TForm_download::showEvent(QShowEvent* event)
{
    // done may have closed the relay, so it is reopened at each showing, before an analysis can be
    // started.
    relay_->reopen();
    TSkinWindow::showEvent(event);
    if (placeholder_)
        focusSink_->setFocus();
}

// Both ways of closing end here, since QDialog's accept and reject call done.
void TForm_download::done(int result)
{
    // Closing ends a running analysis; its state stays for the next opening.
    if (analysis_->busy()) {
        relay_->close();
        // The same window will be shown again, so the field and button must be usable then. The
        // progress value is kept and only the text changes.
        setAnalyseEnabled(true);
        setStatus(progress_, StopText);
    }
    TSkinWindow::done(result);
}

void TForm_download::Analyse()
{
    // Analyse is public and can be called without a click, so the button's state is checked here
    // as well.
    if (!analyse_->isEnabled())
        return;
    analysis_->analyse(addressText());
}

void TForm_download::Download()
{
    if (!download_->isEnabled())
        return;
    // The context is fetched at each press, so it reflects the settings of that moment. Without a
    // provider a default-constructed one is passed.
    const LinkAnalysis::DownloadContext c = context_ ? context_() : LinkAnalysis::DownloadContext{};
    analysis_->download(c);
}

void TForm_download::showMessage(const std::string& text)
{
    if (messenger_) {
        messenger_(text);
        return;
    }
    TForm_Tips tips(this);
    tips.ShowMessage(QString::fromStdString(text), 0);
}

void TForm_download::setStatus(int progress, const std::string& text)
{
    progress_ = progress;
    status_ = QString::fromStdString(text);
    // repaint draws at once, while update would wait for the event loop, so the new status shows
    // even if the caller goes on working.
    status_strip_->repaint();
}

// Stores the text without a repaint; it appears the next time the strip is painted.
void TForm_download::setStatusText(const std::string& text) { status_ = QString::fromStdString(text); }

// The address field is switched together with the button, so the address cannot be edited while
// analysing is disabled.
void TForm_download::setAnalyseEnabled(bool on)
{
    analyse_->setEnabled(on);
    edit_->setEnabled(on);
}

void TForm_download::setDownloadEnabled(bool on) { download_->setEnabled(on); }

// The position in labels becomes the index in the list, and selectedQuality later returns that
// same index, so the caller must keep its qualities in this order.
void TForm_download::showQualities(const std::vector<std::string>& labels, int selected)
{
    quality_->clear();
    for (const std::string& l : labels)
        quality_->addItem(QString::fromStdString(l));
    quality_->setCurrentIndex(selected);
    quality_->show();
    qualityLabel_->show();
    status_strip_->hide();
}

// The entries are hidden but not cleared, so selectedQuality still reports the last choice.
void TForm_download::hideQualities()
{
    quality_->hide();
    qualityLabel_->hide();
    status_strip_->show();
}

int TForm_download::selectedQuality() { return quality_->currentIndex(); }

// Stretches the picture to 130 x 100 without keeping its proportions. An unreadable file gives
// false and leaves the earlier thumbnail in place, which is why taskThumbnail needs to be told
// whether the load succeeded.
bool TForm_download::loadThumbnail(const std::string& path)
{
    QImage img(QString::fromStdString(path));
    if (img.isNull())
        return false;
    thumbnail_ = img.scaled(130, 100, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return true;
}

Bitmap TForm_download::taskThumbnail(bool loaded)
{
    return toBitmap(loaded && !thumbnail_.isNull() ? thumbnail_ : defaultThumbnail_);
}

void TForm_download::closeWindow() { accept(); }

} // namespace brindle::download
