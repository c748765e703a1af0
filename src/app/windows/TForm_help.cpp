/*
 * Lays out a tile for each entry of the topic table and opens the matching web page on a click.
 * The table drives the tiles, their picture names, tool tips and addresses. A click builds the
 * address from the current site_, emits TopicOpened and then hands it to openUrl_ or, when that is
 * unset, to Shell::openUrl, so a later SetSite() takes effect without rebuilding the tiles.
 */
#include "TForm_help.h"

#include <QPainter>

#include "Shell.h"
#include "SkinPainter.h"
#include "TVelButton.h"

namespace brindle {

namespace {
constexpr int kTile = 101;
constexpr int kGap = 40;
// The first row ends at 126 + 101 = 227, leaving 39 pixels before the second.
constexpr int kRowTop[2] = {126, 266};
} // namespace

const std::vector<TForm_help::Topic>& TForm_help::Topics()
{
    // The order counts: an entry's position decides its place, its picture number and the index
    // TopicAddress() takes. Paths start with "/" because the site is joined without one.
    static const std::vector<Topic> topics = {
        {"Convert Video", "/brindle/convert-video.html"},
        {"Download Video", "/brindle/download-video.html"},
        {"Rip DVD", "/brindle/rip-dvd.html"},
        {"Play", "/brindle/play.html"},
        {"Edit Video", "/brindle/edit-video.html"},
        {"Find Devices", "/brindle/find-devices.html"},
        {"Support Ticket", "/support-ticket.html"},
    };
    return topics;
}

TForm_help::TForm_help(QWidget* parent, const QString& site) : TSkinWindow(parent, QSize(700, 450), true), site_(site)
{
    setWindowTitle("Help Center");
    SetPanelTitle("Help Center");
    SetBackground(skin::pictureOr("dlg_help.png", size(), {}));

    const auto& topics = Topics();
    // Seven topics split into 4 and 3. The table needs at least four entries, as the first row
    // reads that many unchecked.
    const int perRow[2] = {4, static_cast<int>(topics.size()) - 4};
    size_t index = 0;
    for (int row = 0; row < 2; ++row) {
        // Centres the row: four tiles take 4 * 101 + 3 * 40 = 524 pixels and start at x 88; three
        // take 383 and start at 158.
        const int rowWidth = perRow[row] * kTile + (perRow[row] - 1) * kGap;
        int x = (width() - rowWidth) / 2;
        for (int i = 0; i < perRow[row]; ++i, ++index, x += kTile + kGap) {
            const QString label = QString::fromUtf8(topics[index].title);
            // Picture numbers start at 1, so index 0 looks for help_1.png. A picture of another
            // size, an empty one included, is replaced by a plain tile.
            QImage tile = skinPicture(QString("help_%1.png").arg(index + 1)).toImage();
            if (tile.size() != QSize(kTile, kTile))
                tile = skin::plainTile(QSize(kTile, kTile), label);
            auto* button = new TVelButton(this);
            button->SetPicture(skin::tileStrip(tile));
            button->move(x, kRowTop[row]);
            // The tool tip is also what a screen reader speaks, since the tile gets neither an
            // accessible name nor a caption.
            button->setToolTip(label);
            button->setCursor(Qt::PointingHandCursor);
            // The index is captured by value; a reference would see the loop's final count, or a
            // dead variable, at click time.
            connect(button, &TVelButton::OnClick, this, [this, index] {
                const QString address = TopicAddress(static_cast<int>(index));
                emit TopicOpened(address);
                if (openUrl_)
                    openUrl_(address);
                else
                    Shell::openUrl(address);
            });
            // The list just points at the buttons; the window owns them as their parent.
            tiles_.push_back(button);
        }
    }

    close_ = new TVelButton(this);
    close_->setAccessibleName(QStringLiteral("Close"));
    close_->SetPicture(skin::pictureOr("btn_close.png", QSize(38 * 4, 17), skin::closeStrip()));
    close_->move(width() - 38, 2);
    connect(close_, &TVelButton::OnClick, this, &QDialog::reject);
}

QString TForm_help::TopicAddress(int index) const
{
    const auto& topics = Topics();
    if (index < 0 || index >= static_cast<int>(topics.size()))
        return {};
    QString site = site_;
    // Strips every trailing slash from a copy, so joining the path leaves a single one. An index
    // outside the table has already returned an empty address.
    while (site.endsWith('/'))
        site.chop(1);
    return site + QString::fromUtf8(topics[static_cast<size_t>(index)].path);
}

void TForm_help::paintEvent(QPaintEvent* event)
{
    TSkinWindow::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font = painter.font();
    font.setPixelSize(20);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(skin::panelText());
    painter.drawText(QRect(0, 48, width(), 30), Qt::AlignCenter, "How can we help you?");
    font.setPixelSize(12);
    font.setBold(false);
    painter.setFont(font);
    painter.setPen(skin::mutedText());
    painter.drawText(QRect(0, 80, width(), 20), Qt::AlignCenter, "Pick a topic to open its guide in your web browser.");
    painter.fillRect(QRect(40, 398, width() - 80, 1), QColor(46, 49, 57));
    // Still drawn with the 12 pixel font and muted pen set above.
    painter.drawText(QRect(40, 406, width() - 80, 24), Qt::AlignCenter,
                     "Can't find an answer? The support ticket reaches our team directly.");
}

} // namespace brindle
