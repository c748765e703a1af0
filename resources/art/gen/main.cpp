// Draws every picture of the program folder from the sources in resources/art.
//   brindle_artgen <program folder> [--catalogue format.dat]
//   brindle_artgen --preview mock.png | --sheet all.png [--only Skin/btn_] | --list
//   brindle_artgen --icons <hicolor folder>   the desktop icon as NxN/apps/brindle.png
#include <cstdio>

#include <QDir>
#include <QGuiApplication>
#include <QStringList>

#include "Artwork.h"
#include "Draw.h"

// Does one of five jobs per run, chosen on the command line: list the pictures, write the icons,
// save a contact sheet, save two window previews, or render a whole program folder. The arguments
// are first collected into variables; the jobs are then tested in that fixed order and the first
// one asked for returns, so --list wins over a folder given beside it. The exit status is 0 on
// success, 1 when drawing or saving fails and 2 when no job was named.
int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QGuiApplication is constructed, so this has to come
    // first. The offscreen plugin needs no display; a value already set in the environment is
    // kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    QString folder, catalogue, preview, sheet, icons, sheetPrefix = QStringLiteral("*");
    bool list = false;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--catalogue" && i + 1 < args.size())
            catalogue = args[++i];
        else if (args[i] == "--preview" && i + 1 < args.size())
            preview = args[++i];
        else if (args[i] == "--sheet" && i + 1 < args.size())
            sheet = args[++i];
        else if (args[i] == "--only" && i + 1 < args.size())
            sheetPrefix = args[++i];
        else if (args[i] == "--icons" && i + 1 < args.size())
            icons = args[++i];
        else if (args[i] == "--list")
            list = true;
        else
            folder = args[i];
    }
    if (list) {
        for (const auto& p : brindle::art::pictures())
            std::printf("| `%s` | %d x %d | %s |\n", qPrintable(p.file), p.size.width(), p.size.height(),
                        qPrintable(p.purpose));
        for (const auto& a : brindle::art::animations())
            std::printf("| `%s` | %d x %d | %s |\n", qPrintable(a.file), a.size.width(), a.size.height(),
                        qPrintable(a.purpose));
        return 0;
    }
    if (!icons.isEmpty()) {
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            // Both %2 marks take the same number, so 16 gives 16x16/apps below the icon folder.
            const QString dir = QStringLiteral("%1/%2x%2/apps").arg(icons).arg(size);
            if (!QDir().mkpath(dir) || !brindle::art::appIcon(size).save(dir + "/brindle.png"))
                return 1;
        }
        return 0;
    }
    if (!sheet.isEmpty())
        return brindle::art::contactSheet(sheetPrefix).save(sheet) ? 0 : 1;
    if (!preview.isEmpty()) {
        // The second name is derived from the first, mock.png giving mock-empty.png, and that
        // picture is not drawn when the first could not be saved.
        const bool ok = brindle::art::mainWindowPreview(true).save(preview) &&
            brindle::art::mainWindowPreview(false).save(QString(preview).replace(".png", "-empty.png"));
        return ok ? 0 : 1;
    }
    if (folder.isEmpty()) {
        std::fprintf(stderr, "usage: brindle_artgen <program folder> [--catalogue format.dat]\n");
        return 2;
    }
    QString error;
    if (!brindle::art::renderAll(folder, &error)) {
        std::fprintf(stderr, "brindle_artgen: %s\n", qPrintable(error));
        return 1;
    }
    // Profile pictures go into the same folder after the main set. Skipped names are reported but
    // do not change the exit status.
    if (!catalogue.isEmpty()) {
        QStringList skipped;
        const auto profiles = brindle::art::readCatalogue(catalogue, &skipped);
        for (const QString& s : skipped)
            std::fprintf(stderr, "brindle_artgen: picture name \"%s\" is not a plain file name, skipped\n",
                         qPrintable(s));
        if (!brindle::art::renderProfiles(profiles, folder, &error)) {
            std::fprintf(stderr, "brindle_artgen: %s\n", qPrintable(error));
            return 1;
        }
    }
    return 0;
}
