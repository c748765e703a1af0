#pragma once
#include <functional>
#include <vector>

#include <QImage>
#include <QSize>
#include <QString>

namespace brindle::art {

// One picture of the program folder. `file` is relative to the program folder; strips are
// four frames side by side (normal, hover, pressed, disabled).
struct Picture {
    QString file;
    QSize size;
    QString purpose;
    std::function<QImage()> draw;
};

// An animated GIF of the program folder.
struct Animation {
    QString file;
    QSize size;
    QString purpose;
    int delayCs;
    std::function<std::vector<QImage>()> frames;
};

const std::vector<Picture>& pictures();
const std::vector<Animation>& animations();
const Picture* findPicture(const QString& file);

// Writes every picture and animation under `folder`; stops at the first failure.
bool renderAll(const QString& folder, QString* error);

// The pictures of one catalogue profile: its tile and its large picture.
struct ProfileArt {
    QString picture;
    QString label; // the profile's Name
    QString ext;
    int category = 0;
};
// The profiles of a catalogue file: every header line with five double-quoted values.
// Picture names that are not plain file names (a folder part, "..", odd characters) are left out.
std::vector<ProfileArt> readCatalogue(const QString& formatDat, QStringList* skipped = nullptr);
bool isPlainPictureName(const QString& name);
// The glyph of the device family or format a profile is for.
QString profileGlyph(const ProfileArt& profile);
QImage profileTile(const ProfileArt& profile); // 82 x 107, Skin/Tiles/<Picture>.png
QImage profileLarge(const ProfileArt& profile); // 200 x 230 with transparency, Format/<Picture>.png
bool renderProfiles(const std::vector<ProfileArt>& profiles, const QString& folder, QString* error);

// A mock-up of the main window assembled from the pictures, for looking at the look.
QImage mainWindowPreview(bool withTasks);
// Every picture whose file starts with one of the comma-separated prefixes ("*" for all) laid out on a checker board.
QImage contactSheet(const QString& prefix);

} // namespace brindle::art
