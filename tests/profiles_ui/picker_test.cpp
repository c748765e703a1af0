/*
 * Tests the panel in which a profile is picked, from plain tile geometry up to what a pick changes
 * elsewhere. The layout tests use PickerPages alone. The Picker fixture puts a ProfileChooser on a
 * window over shared profiles, tasks and settings, sends mouse events to the canvas and reads the
 * results back from that shared state, the labels and the settings dialog. No event loop runs in
 * these tests, so animation moves only when a test calls tick or AniTick. The remaining tests take
 * the summary texts, the name bar and the picture loading by themselves.
 */
#include <gtest/gtest.h>

#include <QComboBox>

#include "IniFile.h"
#include "ProfileChooser.h"
#include "ProfilesUiTest.h"
#include "TForm_Set.h"
#include "TVelButton.h"
#include "TVelLabel.h"

using namespace brindle;
using profilesui::send;

namespace {

TEST(PickerLayout, TilesRunNineToARowThenWrap)
{
    // Columns are 95 apart and rows 120. The first row starts at x 16, the second at 18: tile 8 is
    // at 16 + 8 * 95 = 776 and tile 17 at 18 + 8 * 95 = 778.
    const struct {
        int n;
        QPoint at;
    } cases[] = {{0, {16, 40}}, {1, {111, 40}}, {8, {776, 40}}, {9, {18, 160}}, {10, {113, 160}}, {17, {778, 160}}};
    for (const auto& c : cases)
        EXPECT_EQ(PickerPages::tilePosition(c.n), c.at) << c.n;
    // Tabs are 65 wide, so tab 13 starts at 13 * 65 = 845 and x 844 is the last column of tab 12.
    // The strip is 30 high, which puts y 30 just below it, where no tab is found.
    EXPECT_EQ(PickerPages::tabRect(13), QRect(845, 0, 65, 30));
    EXPECT_EQ(PickerPages::tabAt(QPoint(844, 10)), 12);
    EXPECT_EQ(PickerPages::tabAt(QPoint(10, 30)), -1);
}

TEST(PickerLayout, TilesOpenFromTheirCentresOneAfterAnother)
{
    PickerPages pages;
    pages.setTiles(2, {{0, "a", "A"}, {1, "b", "B"}, {2, "c", "C"}});
    pages.startOpening(2);
    // A reference, so that the checks below see what each tick changes; a copy would stay as it
    // was at the start.
    const auto& tiles = pages.page(2).tiles;
    // A tile starts with no width on its middle line, 41 being half of its 82, and already has its
    // full height of 107.
    EXPECT_EQ(tiles[0].draw, QRect(16 + 41, 40, 0, 107));
    // The wait grows by two ticks from tile to tile, so the third starts at -4.
    EXPECT_EQ(tiles[2].delay, -4);

    pages.tick();
    pages.tick();
    EXPECT_EQ(tiles[0].draw.width(), 8);
    EXPECT_EQ(tiles[1].draw.width(), 0) << "the second tile waits two ticks";
    // QRect halves left plus right in whole numbers: (16 + 97) / 2 = 56 at home, and (53 + 60) / 2
    // = 56 for the 8 wide tile, so it has grown evenly to both sides.
    EXPECT_EQ(tiles[0].draw.center().x(), tiles[0].home.center().x());
    // Enough ticks for the waits and the growth of the three tiles. Afterwards the drawn rectangle
    // must equal the home one exactly.
    for (int i = 0; i < 40; ++i)
        pages.tick();
    EXPECT_FALSE(pages.animating());
    for (const PickerTile& t : tiles)
        EXPECT_EQ(t.draw, t.home);

    // Under the mouse a tile grows by 5 on every side; tabs take the hover in their strip.
    EXPECT_TRUE(pages.hover(tiles[1].home.center()));
    EXPECT_EQ(tiles[1].draw, tiles[1].home.adjusted(-5, -5, 5, 5));
    EXPECT_EQ(pages.hoveredTile(), &tiles[1]);
    // x 70 falls in tab 1, which covers 65 to 129, so the hover passes from the tile to the tab
    // and the tile shrinks back.
    pages.hover(QPoint(70, 10));
    EXPECT_EQ(tiles[1].draw, tiles[1].home);
    EXPECT_EQ(pages.hoveredTile(), nullptr);
    EXPECT_TRUE(pages.page(1).hovered);
}

class Picker : public ::testing::Test {
protected:
    void SetUp() override
    {
        profilesui::app();
        std::vector<TFormat> catalogue;
        // Ten profiles on page 2 are one more than a row holds, so the second row is in use. They
        // take the indexes 0 to 9, and the audio profile gets 10.
        for (int i = 0; i < 10; ++i)
            catalogue.push_back(profilesui::profile("Video " + std::to_string(i), 2));
        catalogue.push_back(profilesui::profile("Audio MP3", 3, ".mp3"));
        catalogue.back().VideoEncoders.clear();
        // This "-1" is what the summary later shows as "Smart Fit" and the settings dialog as its
        // video encoder item.
        catalogue.back().VideoEncoder = "-1";
        catalogue.back().AudioEncoder = "MP3";
        profiles.setCatalogue(catalogue);
        profiles.loadCustom(folder.path() / "User.ini");
        window.setFixedSize(950, 599);
        format = new TVelButton(&window);
        set = new TVelButton(&window);
        chooser = std::make_unique<ProfileChooser>(&window, profiles, tasks, settings);
        chooser->SetButtons(format, set);
        chooser->SetSettingsDialog(&dialog);
        window.show();
    }

    void addTasks()
    {
        // Both tasks start with profile 0 applied, so that a later pick of 10 or 1 shows up as a
        // change.
        for (auto [w, h] : {std::pair{320, 240}, std::pair{640, 360}}) {
            TaskPtr t = profilesui::fileTask("/v/" + std::to_string(w) + ".mp4", w, h);
            ApplyProfile(profiles, 0, *t, false);
            tasks.append(t);
        }
        // The second task is the current one, so checking both tasks shows that a pick reaches
        // more than the current or the first.
        tasks.setCurrentIndex(1);
    }

    ProfilePicker& picker() { return *chooser->Picker(); }
    void openFully()
    {
        picker().Open();
        // Ends the slide-in at once. The tile timer starts only when the panel has its full size,
        // and the ticks that follow bring the tiles to rest.
        picker().FinishGrowing();
        for (int i = 0; i < 100; ++i)
            picker().AniTick();
    }
    // Moves over and presses on the tile of `page` at position `n`.
    void pickTile(int page, int n)
    {
        QWidget* canvas = picker().Menu_Canvas();
        // The tab is pressed only if another page is showing.
        if (picker().Pages().selected() != page)
            send(canvas, QEvent::MouseButtonPress, PickerPages::tabRect(page).center(), Qt::LeftButton);
        // A newly shown page opens its tiles from zero width, so they have to finish before one
        // can be aimed at.
        for (int i = 0; i < 100; ++i)
            picker().AniTick();
        // 41 and 50 lead to about the middle of a tile of 82 by 107.
        const QPoint at = PickerPages::tilePosition(n) + QPoint(41, 50);
        // The move comes before the press, as with a real mouse, and makes this tile the hovered
        // one.
        send(canvas, QEvent::MouseMove, at);
        send(canvas, QEvent::MouseButtonPress, at, Qt::LeftButton);
    }
    // The fallback text tells a key that was not written from one written with an empty value.
    std::string ini(const char* section, const char* key) { return settings.ini().readString(section, key, "<none>"); }

    profilesui::AppFirst appFirst;
    profilesui::ProgramFolderScope folder;
    Settings settings;
    ProfileList profiles;
    TaskList tasks;
    QWidget window;
    TVelButton* format = nullptr;
    TVelButton* set = nullptr;
    TForm_Set dialog;
    // Declared last and so destroyed first, while the window, dialog, lists and settings it was
    // given still exist.
    std::unique_ptr<ProfileChooser> chooser;
};

TEST_F(Picker, PanelGrowsInFromTheRightAndPagesHoldTheirProfiles)
{
    EXPECT_FALSE(picker().IsOpen());
    EXPECT_EQ(picker().Pages().selected(), 2);
    const CategoryPage& video = picker().Pages().page(2);
    ASSERT_EQ(video.tiles.size(), 10u);
    EXPECT_EQ(video.tiles[9].home, QRect(18, 160, 82, 107)) << "the 10th tile starts the second row";
    EXPECT_EQ(picker().Pages().page(3).tiles.size(), 1u);
    EXPECT_TRUE(picker().Pages().page(0).tiles.empty());

    picker().Open();
    // The panel starts as a strip 50 wide and grows to the left. Its right edge stays put: 901 +
    // 50 and 25 + 926 are both 951.
    EXPECT_EQ(picker().geometry(), QRect(951 - 50, 142, 50, 306));
    EXPECT_TRUE(picker().Growing());
    // The tiles wait until the panel is fully out, so their timer must not run yet.
    EXPECT_FALSE(picker().Ani().isActive());
    picker().FinishGrowing();
    EXPECT_EQ(picker().geometry(), QRect(25, 142, 926, 306));
    // The canvas keeps 8 free on the left, top and right: 926 - 16 = 910.
    EXPECT_EQ(picker().Menu_Canvas()->geometry(), QRect(8, 8, 910, 296));
    EXPECT_TRUE(picker().Ani().isActive());
    EXPECT_EQ(picker().Ani().interval(), 1);

    // A press on the window's own surface closes it; the format button opens it again.
    send(&window, QEvent::MouseButtonPress, QPoint(300, 560), Qt::LeftButton);
    // The press at y 560 was below the panel, whose lower edge is at 142 + 306 = 448.
    EXPECT_FALSE(picker().IsOpen());
    EXPECT_FALSE(picker().Ani().isActive());
    format->OnClick();
    EXPECT_TRUE(picker().IsOpen());

    // A guard (the wait window is up) refuses to open.
    picker().HidePanel();
    // The panel was hidden first, so a closed panel after Open can only come from the guard's
    // refusal.
    picker().SetOpenGuard([] { return false; });
    picker().Open();
    EXPECT_FALSE(picker().IsOpen());
}

// The animation timer runs only while tiles move: an open, idle panel uses no processor time.
TEST_F(Picker, AnimationTimerStopsWhenTheTilesRest)
{
    picker().Open();
    picker().FinishGrowing();
    ASSERT_TRUE(picker().Ani().isActive());
    // The limit of 200 makes a timer that does not stop fail the check below instead of hanging
    // the test.
    for (int i = 0; i < 200 && picker().Ani().isActive(); ++i)
        picker().AniTick();
    EXPECT_FALSE(picker().Pages().animating());
    EXPECT_FALSE(picker().Ani().isActive());
    // Another tab opens its page with the timer again, until its tiles rest.
    const QPoint audioTab = PickerPages::tabRect(3).center();
    send(picker().Menu_Canvas(), QEvent::MouseButtonPress, audioTab, Qt::LeftButton);
    EXPECT_TRUE(picker().Ani().isActive());
    for (int i = 0; i < 200 && picker().Ani().isActive(); ++i)
        picker().AniTick();
    EXPECT_FALSE(picker().Ani().isActive());
    EXPECT_TRUE(picker().IsOpen());
}

TEST_F(Picker, PickingAppliesTheProfileEverywhereAndRemembersIt)
{
    addTasks();
    // A value no profile here sets: after the pick it must have given way to the profile's -1.
    tasks.at(0).OutVideoBitrate = 777000;
    openFully();
    pickTile(3, 0); // "Audio MP3", index 10

    EXPECT_FALSE(picker().IsOpen());
    EXPECT_FALSE(picker().Ani().isActive());
    // Checked on both tasks, though only the second is current.
    for (const TaskPtr& t : tasks.tasks()) {
        EXPECT_EQ(t->ProfileIndex, 10);
        EXPECT_EQ(t->OutExt, ".mp3");
        EXPECT_EQ(t->OutVideoBitrate, -1);
    }
    EXPECT_EQ(format->MYText(), QString("MP3"));
    EXPECT_EQ(chooser->Summary()->FormatLabel()->Caption(), QString("Format: MP3"));
    EXPECT_EQ(chooser->Summary()->VideoLabel()->Caption(), QString("Video Codec: Smart Fit"));
    EXPECT_EQ(chooser->Bar()->Name(), QString("Audio MP3"));
    EXPECT_EQ(chooser->Bar()->Category(), 3);
    EXPECT_EQ(ini("LastClick", "Root"), "Audio");
    EXPECT_EQ(ini("LastClick", "Subitem"), "10");
    EXPECT_EQ(settings.defaultProfile(), 10);
    EXPECT_EQ(settings.recent(1), 10);
    EXPECT_EQ(profiles.current(), 10);
    // Page 1 lists recent picks and has been rebuilt by the pick, without a call to BuildPages
    // here.
    ASSERT_EQ(picker().Pages().page(1).tiles.size(), 1u);
    EXPECT_EQ(picker().Pages().page(1).tiles[0].profile, 10);
    // The settings dialog shows the picked profile's lists; its video encoder box the "-1" item.
    EXPECT_EQ(dialog.Video_Encoder()->currentText(), QString("-1"));
    // Two items, from the profile's list "AAC,MP3".
    EXPECT_EQ(dialog.Audio_Encoder()->count(), 2);
    EXPECT_EQ(dialog.Audio_Encoder()->currentText(), QString("MP3"));
}

TEST_F(Picker, PickingTheCurrentProfileAgainOnlyRewritesLastClick)
{
    addTasks();
    // Profile 1 is made the default, the newest recent entry and, through loadCurrent, the current
    // profile, so that picking it again changes none of them.
    settings.setDefaultProfile(1);
    settings.setRecent(1, 1);
    settings.setRecent(2, 4);
    profiles.loadCurrent(settings.defaultProfile());
    // SetUp built the pages before these recent entries were written, so without this call the
    // Recent page would have no tile to press.
    picker().BuildPages();
    // A width the profile does not set, to show that picking the same profile still applies it
    // afresh.
    tasks.at(1).OutWidth = 1280;

    openFully();
    pickTile(1, 0); // the Recent page's first tile: profile 1 again

    EXPECT_EQ(ini("LastClick", "Root"), "Recent");
    // The stored number is the profile's index, 1, and not the tile's position on the page, which
    // is 0.
    EXPECT_EQ(ini("LastClick", "Subitem"), "1");
    EXPECT_EQ(settings.defaultProfile(), 1);
    EXPECT_EQ(settings.recent(1), 1);
    EXPECT_EQ(settings.recent(2), 4);
    // Had profile 1 been put in front once more, the 4 would have moved from the second place to
    // the third.
    EXPECT_EQ(ini("ProFiles", "Recent_3"), "<none>") << "the list did not move";
    for (const TaskPtr& t : tasks.tasks()) {
        EXPECT_EQ(t->ProfileIndex, 1);
        EXPECT_EQ(t->OutWidth, -1) << "the profile is still applied to every task";
    }
}

TEST_F(Picker, PressesBesideTheTilesOnlySwitchTabs)
{
    openFully();
    QWidget* canvas = picker().Menu_Canvas();
    // x 880 is to the right of the ninth column, which ends at 778 + 82 = 860, and y 250 is far
    // below the tabs.
    send(canvas, QEvent::MouseMove, QPoint(880, 250));
    send(canvas, QEvent::MouseButtonPress, QPoint(880, 250), Qt::LeftButton);
    EXPECT_TRUE(picker().IsOpen());
    send(canvas, QEvent::MouseButtonPress, PickerPages::tabRect(3).center(), Qt::LeftButton);
    EXPECT_EQ(picker().Pages().selected(), 3);
    // No tick has run since the tab was pressed, so the first tile still has its starting width.
    EXPECT_EQ(picker().Pages().page(3).tiles[0].draw.width(), 0) << "the new page opens";
    EXPECT_TRUE(picker().IsOpen());
    // readRaw gives nullopt for a key that is absent: neither the press beside the tiles nor the
    // tab press counted as a pick.
    EXPECT_EQ(settings.ini().readRaw("LastClick", "Root"), std::nullopt);
}

TEST_F(Picker, PaintsTabsTilesAndTheHoveredName)
{
    openFully();
    const QPoint over = PickerPages::tilePosition(9) + QPoint(41, 50);
    // Hovering grows this tile from x 18 to x 13, so the pixel at x 14 read below belongs to it
    // only while the mouse is over it.
    send(picker().Menu_Canvas(), QEvent::MouseMove, over);
    const QImage shot = picker().Menu_Canvas()->compose();
    EXPECT_EQ(shot.size(), QSize(910, 296));
    // The first row ends at 40 + 107 = 147 and the second starts at 160, or 155 when grown, so y
    // 150 shows bare background.
    EXPECT_EQ(shot.pixelColor(300, 150), QColor(237, 238, 242)) << "sheet between the tiles";
    EXPECT_EQ(shot.pixelColor(PickerPages::tabRect(2).topLeft() + QPoint(6, 5)), QColor(237, 238, 242))
        << "selected tab";
    EXPECT_EQ(shot.pixelColor(PickerPages::tabRect(5).topLeft() + QPoint(6, 5)), QColor(204, 206, 216));
    // The tile (a drawn stand-in: no artwork here) covers its grown rectangle.
    EXPECT_NE(shot.pixelColor(18 - 4, 160 + 20), QColor(237, 238, 242));
    // The name strip carries dark text.
    int dark = 0;
    // Counts dark pixels instead of comparing an image, since letter shapes differ with the
    // installed fonts. The strip starts at y 280, below the grown tile's end at 272.
    for (int x = 5; x < 120; ++x)
        for (int y = 280; y < 294; ++y)
            dark += shot.pixelColor(x, y).lightness() < 120;
    EXPECT_GT(dark, 20);
}

TEST_F(Picker, EachWindowShowsThePickInItsOwnSummaryAndBar)
{
    QWidget other;
    other.setFixedSize(950, 599);
    // Works on the same profiles, tasks and settings as the fixture's chooser but belongs to
    // another window.
    ProfileChooser second(&other, profiles, tasks, settings);
    ASSERT_EQ(other.findChildren<ProfilePreview*>().size(), 1);
    EXPECT_EQ(second.Summary()->PaintBox2()->geometry(), QRect(739, 143, 200, 230));
    EXPECT_EQ(second.Bar()->parentWidget(), &other);
    // Picks without the mouse, and without buttons or a settings dialog having been set on this
    // chooser.
    second.Pick(3, "Video");
    EXPECT_EQ(settings.defaultProfile(), 3);
    EXPECT_EQ(second.Bar()->Name(), QString("Video 3"));
    EXPECT_EQ(second.Summary()->FormatLabel()->Caption(), QString("Format: MP4"));
    // A press on the picture opens that window's picker.
    other.show();
    send(second.Summary()->PaintBox2(), QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton);
    EXPECT_TRUE(second.Picker()->IsOpen());
    // The fixture's picker must stay closed, although both choosers share their lists.
    EXPECT_FALSE(picker().IsOpen());
}

TEST(ProfileSummary, ShowsTheFirstTasksCodecsOrTheProfilesOwn)
{
    TFormat p = profilesui::profile("MP4", 2);
    p.VideoEncoder = "h264";
    p.AudioEncoder = "-1";
    TaskList tasks;
    // With no task in the list the profile's own encoders are shown: "h264" in upper case, "-1" as
    // "Smart Fit".
    SummaryTexts s = summaryTexts(p, tasks);
    EXPECT_EQ(s.format, QString("Format: MP4"));
    EXPECT_EQ(s.video, QString("Video Codec: H264"));
    EXPECT_EQ(s.audio, QString("Audio Codec: Smart Fit"));

    TaskPtr first = profilesui::fileTask("/a.avi", 320, 240), second = profilesui::fileTask("/b.avi", 320, 240);
    first->OutVideoCodec = "-1";
    first->OutAudioCodec = "MP3";
    second->OutVideoCodec = "XVID";
    tasks.append(first);
    tasks.append(second);
    s = summaryTexts(p, tasks);
    // The first task decides, even with "-1": neither the profile's h264 nor the second task's
    // XVID is shown.
    EXPECT_EQ(s.video, QString("Video Codec: Smart Fit"));
    EXPECT_EQ(s.audio, QString("Audio Codec: MP3"));
}

TEST(ProfileBar, CutsALongNameShortOfTheEdge)
{
    profilesui::app();
    profilesui::ProgramFolderScope folder;
    ProfilePictures pictures;
    QWidget window;
    ProfileBar bar(&window, pictures);
    EXPECT_EQ(bar.geometry(), QRect(586, 569, 349, 19));
    TFormat p = profilesui::profile("Short name", 4);
    bar.Show(p);
    EXPECT_EQ(bar.ShownName(), QString("Short name"));
    // 120 letters would fit into the 304 pixels left for the name only if a W were about 2.5
    // pixels wide, so the name has to be cut.
    p.Name = std::string(120, 'W');
    bar.Show(p);
    const QString shown = bar.ShownName();
    // U+2026 is the single ellipsis character, not three dots.
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(bar.fontMetrics().horizontalAdvance(shown), 349 - 25 - 20);
    EXPECT_EQ(bar.Category(), 4);
}

TEST(ProfilePictures, PicturesComeFromTheProgramFolderOnlyByPlainNames)
{
    profilesui::app();
    profilesui::ProgramFolderScope folder;
    // Tiles are read from Skin/Tiles and large pictures from Format, so the same name "mp4" can
    // stand for two different images.
    std::filesystem::create_directories(folder.path() / "Skin" / "Tiles");
    std::filesystem::create_directories(folder.path() / "Format");
    QImage tile(82, 107, QImage::Format_RGB32);
    tile.fill(QColor(10, 200, 30));
    ASSERT_TRUE(tile.save(QString::fromStdString(folder.file("Skin/Tiles/mp4.png"))));
    QImage large(200, 230, QImage::Format_ARGB32);
    // Half-transparent blue, so that a loader which flattens the picture would show up as an alpha
    // of 255.
    large.fill(QColor(0, 0, 255, 128));
    ASSERT_TRUE(large.save(QString::fromStdString(folder.file("Format/mp4.png"))));
    // Readable, but 40 by 40 and not the 82 by 107 of a tile, so the card has to be drawn in its
    // place.
    QImage wrong(40, 40, QImage::Format_RGB32);
    wrong.fill(Qt::red);
    ASSERT_TRUE(wrong.save(QString::fromStdString(folder.file("Skin/Tiles/odd.png"))));

    ProfilePictures pictures;
    EXPECT_EQ(pictures.tile("mp4", "MP4").toImage().pixelColor(40, 50), QColor(10, 200, 30));
    EXPECT_EQ(pictures.large("mp4").toImage().pixelColor(100, 100).alpha(), 128) << "kept with its transparency";
    // A missing, misnamed or misshapen picture gives the drawn card; a path never leaves the folder.
    for (const char* name : {"none", "odd", "../Format/mp4", "a/b"}) {
        const QPixmap p = pictures.tile(name, "Name");
        EXPECT_EQ(p.size(), QSize(82, 107)) << name;
        // The drawn card must not have the green of mp4.png, which would mean that the file had
        // been used after all.
        EXPECT_NE(p.toImage().pixelColor(40, 50), QColor(10, 200, 30)) << name;
    }
    // Seen from Format, this path leads back to the mp4.png saved above. The null result therefore
    // shows that the name was refused, not that the file was missing. Unlike tile, large draws no
    // card in its place.
    EXPECT_TRUE(pictures.large("../Format/mp4").isNull());
}

} // namespace
