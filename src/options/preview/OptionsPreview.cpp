// Renders each page of the options dialog and both update windows to PNGs:
//   brindle_options_preview <out folder> <program folder>
#include <QApplication>
#include <QDir>

#include "ProgramFolder.h"
#include "Settings.h"
#include "TForm_option.h"
#include "UpdateWindows.h"

int main(int argc, char** argv)
{
    // A platform set in the environment wins; otherwise no display is needed. This has to precede
    // the QApplication, which loads the platform plugin when it is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication removes the options Qt itself understands from argc and argv, so the count
    // below sees only this program's own arguments.
    QApplication app(argc, argv);
    if (argc < 3) {
        fprintf(stderr, "usage: %s <out folder> <program folder>\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    brindle::setProgramFolder(argv[2]);
    brindle::Settings settings;
    brindle::TForm_option dialog(settings);
    dialog.show();
    bool ok = true;
    for (int page = 0; page < brindle::TForm_option::PageCount; ++page) {
        dialog.ShowPage(page);
        QApplication::processEvents();
        // File names count from 1, so page 0 becomes options_1.png. The &= still saves the later
        // images after one fails, and the failure shows in the exit code.
        ok &= dialog.grab().save(out + QStringLiteral("/options_%1.png").arg(page + 1));
    }
    brindle::TForm_havenew haveNew;
    haveNew.SetAnnouncement(QStringLiteral("Quillmoor Brindle 5.0 is available"));
    haveNew.show();
    QApplication::processEvents();
    ok &= haveNew.grab().save(out + QStringLiteral("/update_havenew.png"));
    brindle::TForm_nonew noNew;
    noNew.show();
    QApplication::processEvents();
    ok &= noNew.grab().save(out + QStringLiteral("/update_nonew.png"));
    return ok ? 0 : 1;
}
