// Renders every small window to a PNG, to look at them without a desktop:
//   brindle_windows_preview <out folder> <program folder> [media file for the information window]
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImageReader>
#include <QLineEdit>
#include <QPainter>

#include "ProgramFolder.h"
#include "SkinWindow.h"
#include "TForm_INFO.h"
#include "TForm_Tips.h"
#include "TForm_about.h"
#include "TForm_help.h"
#include "TForm_saveof.h"
#include "TForm_wait.h"
#include "TLOGO_FLASH.h"
#include "TVelButton.h"

namespace {

// The window on a grey desk with its rounded outline applied, as a desktop would show it.
QImage onDesk(QWidget& w)
{
    const QImage shot = w.grab().toImage();
    // The 40 extra pixels are two 20-pixel margins, so the clip region and the picture must both
    // be shifted by the same 20.
    QImage desk(shot.width() + 40, shot.height() + 40, QImage::Format_RGB32);
    desk.fill(QColor(112, 118, 128));
    QPainter p(&desk);
    // Whatever the grab holds outside the outline is clipped away, and the grey shows at the
    // corners.
    p.setClipRegion(brindle::roundedOutline(w.size()).translated(20, 20));
    p.drawImage(20, 20, shot);
    return desk;
}

bool save(QWidget& w, const QString& folder, const QString& name)
{
    w.show();
    // Pending show, resize and paint events are handled before the grab, so the picture is taken
    // after the window has reacted to being shown.
    QApplication::processEvents();
    const bool ok = onDesk(w).save(folder + "/" + name);
    w.hide();
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this must come first. A
    // value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Counted after QApplication is built, because its constructor takes the options it recognises
    // out of argc and argv.
    if (argc < 3) {
        fprintf(stderr, "usage: %s <out folder> <program folder> [media file]\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    brindle::setProgramFolder(argv[2]);
    brindle::setApplicationErrorHandler([](const QString& text) { fprintf(stderr, "%s\n", qPrintable(text)); });
    // Results are gathered with &=, so one failed save does not stop the later pictures; it only
    // turns the exit code to 1.
    bool ok = true;

    brindle::TForm_Tips tips;
    tips.SetText("Conversion in progress, are you sure exit?");
    tips.SetMode(1);
    ok &= save(tips, out, "tips_mode1.png");
    tips.SetText("The file has been converted successfully.\rDo you want to remove the source file as well?");
    tips.SetMode(2);
    ok &= save(tips, out, "tips_mode2.png");
    tips.SetText("Initialization failed, please reinstall! Code=001");
    tips.SetMode(0);
    ok &= save(tips, out, "tips_mode0.png");

    brindle::TForm_wait wait;
    ok &= save(wait, out, "wait.png");

    brindle::TForm_saveof prompt;
    prompt.Edit()->setText("iPod Video 320x240");
    ok &= save(prompt, out, "saveof.png");

    brindle::TForm_help help(nullptr, "https://www.example.com");
    ok &= save(help, out, "help.png");
    // The front tile's own picture is saved as it stands, without the desk or the outline.
    if (!help.Tiles().empty())
        ok &= help.Tiles().front()->Picture().save(out + "/help_tile_strip.png");

    brindle::TForm_about about(nullptr, "https://www.example.com/brindle/");
    ok &= save(about, out, "about.png");

    brindle::TForm_INFO info;
    if (argc > 3) {
        const std::string media = argv[3];
        // The path is captured by value, so the provider keeps its own string after this block
        // ends.
        info.SetSourceProvider([media] { return brindle::InfoSource{false, nullptr, media}; });
    } else {
        auto title = std::make_shared<brindle::TDVDItem>();
        title->DurationText = "01:32:10";
        title->InWidth = 720;
        title->InHeight = 480;
        title->SrcVideoBitrate = 6000000;
        title->SrcFps = 29.97;
        title->SrcSampleRate = 48000;
        title->SrcAudioBitrate = 192000;
        title->SrcChannels = 2;
        // The captured shared pointer keeps the sample title alive for as long as the provider
        // exists.
        info.SetSourceProvider([title] { return brindle::InfoSource{true, title, {}}; });
    }
    ok &= save(info, out, "info.png");

    // The splash as it looks at full strength over the desk.
    QImageReader reader(brindle::TLOGO_FLASH::PicturePath(), "png");
    const QImage splash = reader.read();
    // An unreadable or absent picture is skipped and does not count as a failure.
    if (!splash.isNull()) {
        QImage desk(splash.width() + 40, splash.height() + 40, QImage::Format_RGB32);
        desk.fill(QColor(112, 118, 128));
        QPainter p(&desk);
        p.drawImage(20, 20, splash);
        // The painter would otherwise still be active on the image while it is being saved.
        p.end();
        ok &= desk.save(out + "/splash.png");
    }
    return ok ? 0 : 1;
}
