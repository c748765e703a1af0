// Tile captions drawn from the profile at paint time: broken between words, cut with an ellipsis,
// and a badge that tells same-named tiles apart.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "ProfileList.h"
#include "ProfilePictures.h"
#include "ProfilesUiTest.h"

using namespace brindle;

namespace {

TEST(TileCaption, BreaksBetweenWordsAndCutsWithAnEllipsis)
{
    profilesui::app();
    const QFont font = ProfilePictures::captionFont(10, false);
    const int width = ProfilePictures::TileWidth - 8;
    struct Case {
        QString name;
        bool cut; // the text does not fit two lines
    };
    const Case cases[] = {
        {"MP4 Video (H.264)", false},
        {"Galaxy-class phone with the large screen and the stylus", true},
        {"Sony game console portable edition for the road", true},
        {"MP3", false},
    };
    for (const Case& c : cases) {
        const QStringList lines = ProfilePictures::captionLines(c.name, font, width, 2);
        ASSERT_FALSE(lines.isEmpty()) << c.name.toStdString();
        EXPECT_LE(lines.size(), 2);
        const QFontMetrics fm(font);
        for (const QString& line : lines)
            EXPECT_LE(fm.horizontalAdvance(line), width) << line.toStdString();
        EXPECT_EQ(lines.last().endsWith(QChar(0x2026)), c.cut) << c.name.toStdString();
        // Every line but a cut one is made of whole words of the name.
        const QStringList words = c.name.split(' ');
        for (const QString& line : lines) {
            if (line.endsWith(QChar(0x2026)))
                continue;
            for (const QString& w : line.split(' '))
                EXPECT_TRUE(words.contains(w)) << "\"" << w.toStdString() << "\" in " << c.name.toStdString();
        }
    }
}

// The caption is the profile's own: two profiles sharing a picture (a custom profile and its
// base) show different captions, and the shipped pictures carry none of their own.
TEST(TileCaption, ComesFromTheNameNotFromThePicture)
{
    profilesui::app();
    ProfilePictures pictures;
    const QImage base = pictures.tile("mp4_hd", "HD MP4 720p", "MP4 720p").toImage();
    const QImage custom = pictures.tile("mp4_hd", "My phone 540p", "MP4 540p").toImage();
    ASSERT_EQ(base.size(), custom.size());
    int differing = 0;
    for (int y = 68; y < base.height(); ++y)
        for (int x = 0; x < base.width(); ++x)
            differing += base.pixel(x, y) != custom.pixel(x, y);
    EXPECT_GT(differing, 50);

    // The shipped tile picture is plain under its mark.
    QImage file(QString::fromStdString((std::filesystem::path(BRINDLE_PROGRAM_DIR) / "Skin/Tiles/mp4.png").string()));
    ASSERT_FALSE(file.isNull());
    std::set<QRgb> colours;
    for (int y = 86; y < 104; ++y)
        colours.insert(file.pixel(41, y) & 0xF0F0F0);
    EXPECT_LE(colours.size(), 3u) << "text drawn into the picture's caption area";
}

// On every page of the shipped catalogue, tiles of the same name differ in their badge.
TEST(TileCaption, SameNamedTilesAreToldApart)
{
    profilesui::app();
    ProfileList list;
    std::string error;
    ASSERT_TRUE(list.loadCatalogue(std::filesystem::path(BRINDLE_PROGRAM_DIR) / "format.dat", &error)) << error;
    for (int page = 2; page < CategoryCount; ++page) {
        std::map<std::string, std::set<QString>> badges;
        std::map<std::string, int> count;
        for (int i : list.page(page, {})) {
            badges[list[i].Name].insert(ProfilePictures::tileBadge(list[i]));
            ++count[list[i].Name];
        }
        for (const auto& [name, n] : count)
            EXPECT_EQ(static_cast<int>(badges[name].size()), n) << CategoryNames[page] << ": " << name;
    }
}

} // namespace
