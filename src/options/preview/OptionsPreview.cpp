// Renders each page of the options dialog to a PNG:
//   brindle_options_preview <out folder> <program folder>
#include <QApplication>
#include <QDir>

#include "ProgramFolder.h"
#include "Settings.h"
#include "TForm_option.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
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
        ok &= dialog.grab().save(out + QStringLiteral("/options_%1.png").arg(page + 1));
    }
    return ok ? 0 : 1;
}
