/*
 * Checks how one task becomes a row of the list: the texts chosen for it, the picture cell of its
 * edit button, the blending of pictures onto the row, and the placing of texts. The text and blend
 * tests compare exact values, so a change of wording or rounding shows up here. The layout test
 * instead checks relations between boxes, using a task with very long texts and an ordinary one,
 * both idle and converting. Tasks start from the shared fileTask(), and each test changes only the
 * fields it is about.
 */
#include <gtest/gtest.h>

#include <QFontInfo>

#include "MainWindowTest.h"
#include "RowBlend.h"
#include "ListGeometry.h"
#include "RowPainter.h"

using namespace brindle;

// The output duration comes from the trim range, not from DurationText: 62500000 - 500000 =
// 62000000 microseconds, shown as 00:01:02, while the source side keeps 00:00:02.
TEST(RowTexts, FileRowFacts)
{
    TaskPtr t = mwtest::fileTask("clip_part1_avi_Output_3");
    t->SourceSizeText = "12 MB";
    t->OutputSizeText = "9 MB";
    t->TrimStart = 500000;
    t->TrimEnd = 62500000;
    t->OutWidth = 640;
    t->OutHeight = 360;
    RowTexts r = rowTexts(*t, false, false);
    EXPECT_EQ(r.title, "clip_part1_avi_Output_3.mp4");
    EXPECT_FALSE(r.titleBold);
    EXPECT_EQ(r.sourceFormat, "Format:AVI");
    EXPECT_EQ(r.sourceDuration, "Duration:00:00:02");
    EXPECT_EQ(r.sourceSize, "Size:12 MB");
    EXPECT_EQ(r.sourceResolution, "Resolution:320x240");
    // The output format is the extension without its dot, in capitals.
    EXPECT_EQ(r.outputFormat, "Format:MP4");
    EXPECT_EQ(r.outputDuration, "Duration:00:01:02");
    EXPECT_EQ(r.outputSize, "Size:9 MB");
    EXPECT_EQ(r.outputResolution, "Resolution:640x360");
    EXPECT_EQ(r.audio, "English aac, 48000 Hz, stereo,1");
    EXPECT_EQ(r.subtitle, "None");
    // An idle task with no progress has no progress text at all; the converting case below shows
    // 0% for the same value.
    EXPECT_TRUE(r.progress.isEmpty());
    EXPECT_EQ(r.progressBarWidth, 0);
}

// Each case alters a fresh fileTask(), so nothing carries over between cases. The two flags go to
// rowTexts() in the order dvd, converting.
TEST(RowTexts, SpecialValues)
{
    struct Case {
        const char* what;
        std::function<void(TDVDItem&)> set;
        bool dvd, converting;
        std::function<void(const RowTexts&)> check;
    };
    const Case cases[] = {
        {"audio only source", [](TDVDItem& t) { t.SrcWidth = t.SrcHeight = t.InWidth = t.InHeight = -1; }, false, false,
         [](const RowTexts& r) {
             // The spelling is the one the program displays and is compared exactly.
             EXPECT_EQ(r.sourceResolution, "Resolution:Unknow");
             EXPECT_TRUE(r.outputResolution.isEmpty()) << "no picture is written";
         }},
        {"HDR source", [](TDVDItem& t) { t.SrcHdr = "PQ"; }, false, false,
         [](const RowTexts& r) { EXPECT_EQ(r.sourceResolution, "Resolution:320x240 HDR"); }},
        {"extension without a dot", [](TDVDItem& t) { t.OutExt = "mp4"; }, false, false,
         [](const RowTexts& r) { EXPECT_EQ(r.outputFormat, "Format:Unknow"); }},
        {"DVD title keeps its own duration",
         [](TDVDItem& t) {
             // With TrimEnd at 0 the trim range holds no usable length, so the expected value can
             // only come from DurationText.
             t.DurationText = "01:30:00";
             t.TrimEnd = 0;
         },
         true, false, [](const RowTexts& r) { EXPECT_EQ(r.outputDuration, "Duration:01:30:00"); }},
        {"no stream chosen",
         [](TDVDItem& t) {
             // Index 5 lies past the two audio entries, and the subtitle list is empty; both read
             // as nothing chosen yet. An index of -1 on a DVD title, below, means disabled
             // instead.
             t.AudioIndex = 5;
             t.SubtitleList.clear();
         },
         false, false,
         [](const RowTexts& r) {
             EXPECT_EQ(r.audio, "Waiting");
             EXPECT_EQ(r.subtitle, "Waiting");
         }},
        {"DVD title with its sound disabled", [](TDVDItem& t) { t.AudioIndex = -1; }, true, false,
         [](const RowTexts& r) { EXPECT_EQ(r.audio, "Disable"); }},
        {"progress shown while converting", [](TDVDItem&) {}, false, true,
         [](const RowTexts& r) {
             EXPECT_EQ(r.progress, "0%");
             EXPECT_EQ(r.progressBarWidth, 0);
         }},
        {"progress bar", [](TDVDItem& t) { t.Progress = 46; }, false, false,
         [](const RowTexts& r) {
             EXPECT_EQ(r.progress, "46%");
             EXPECT_EQ(r.progressBarWidth, 194); // 0.46 x 422 = 194.12
         }},
        {"full bar", [](TDVDItem& t) { t.Progress = 100; }, false, false,
         [](const RowTexts& r) { EXPECT_EQ(r.progressBarWidth, 422); }},
        {"main movie", [](TDVDItem& t) { t.MainMovie = true; }, true, false,
         [](const RowTexts& r) { EXPECT_TRUE(r.titleBold); }},
        {"download",
         [](TDVDItem& t) {
             // A downloading task fills its own set of texts. The format is in capitals in its own
             // field but keeps its lower case as the file name's extension.
             t.Downloading = true;
             t.OutputBase = "Sailing";
             t.SrcFormat = "flv";
             t.setDownloadProgress(62, "Downloading...", "1.2 MB/s");
         },
         false, false,
         [](const RowTexts& r) {
             EXPECT_EQ(r.downloadTitle, "Download Filename:Sailing.flv");
             EXPECT_EQ(r.downloadFormat, "Format : FLV");
             EXPECT_EQ(r.downloadState, "Downloading...");
             EXPECT_EQ(r.downloadStatus, "1.2 MB/s");
             // The full width here is 449, unlike the 422 of the conversion bar, and the fraction
             // is dropped.
             EXPECT_EQ(r.downloadBarWidth, 278); // 62 x 4.49 = 278.38
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TaskPtr t = mwtest::fileTask("x");
        c.set(*t);
        c.check(rowTexts(*t, c.dvd, c.converting));
    }
}

// The checks build on each other, as task and look keep their earlier changes. An effect selects
// cell 3, converting brings back 0, and a nonzero editState wins over both.
TEST(RowTexts, EditButtonCell)
{
    TaskPtr t = mwtest::fileTask("x");
    RowLook look;
    EXPECT_EQ(editCell(*t, look), 0);
    t->Effects.Rotation = 90;
    EXPECT_EQ(editCell(*t, look), 3);
    look.converting = true;
    EXPECT_EQ(editCell(*t, look), 0);
    look.editState = 2;
    EXPECT_EQ(editCell(*t, look), 2);
}

TEST(RowBlend, ChannelArithmetic)
{
    // Per channel: bg + (fg - bg) x alpha / 255, truncated toward zero; with a blend level L,
    // alpha = max(0, m + L - 255).
    struct Case {
        // For m 200 and level 100, alpha is 45 and 100 x 45 / 255 = 17.6, giving 117. For 200
        // towards 100 the step is -50.2, cut to -50, so the result is 150; rounding down would
        // give 149. With m 100 and level 80 the sum stays below 255, alpha is 0 and the background
        // remains.
        int bg, fg, m, level, expected;
    };
    for (const Case c : {Case{100, 200, 128, 255, 150}, Case{200, 100, 128, 255, 150}, Case{0, 255, 255, 255, 255},
                         Case{0, 255, 0, 255, 0}, Case{100, 200, 200, 100, 117}, Case{100, 200, 100, 80, 100},
                         Case{10, 250, 1, 255, 10}}) {
        // The source covers only the middle pixel, so pixel 0 shows whether the blend spilled
        // outside it.
        QImage target(3, 1, QImage::Format_RGB32);
        target.fill(qRgb(c.bg, c.bg, c.bg));
        QImage source(1, 1, QImage::Format_RGB32);
        source.fill(qRgb(c.fg, 0, c.fg));
        QImage mask(1, 1, QImage::Format_RGB32);
        // Red carries the tested opacity, green is fully open and blue closed. At level 100
        // green's alpha is 100, so a background of 100 blended towards 0 becomes 100 - 39 = 61.
        mask.fill(qRgb(c.m, 255, 0));
        rowblend::blendMasked(target, QPoint(1, 0), source, mask, c.level);
        const QRgb p = target.pixel(1, 0);
        EXPECT_EQ(qRed(p), c.expected) << c.bg << " " << c.fg << " " << c.m << " " << c.level;
        // Each channel has its own opacity: green fully open only at full level, blue shut.
        EXPECT_EQ(qGreen(p), c.level == 255 ? 0 : c.bg + (0 - c.bg) * c.level / 255);
        EXPECT_EQ(qBlue(p), c.bg);
        EXPECT_EQ(target.pixel(0, 0), qRgb(c.bg, c.bg, c.bg));
    }
}

TEST(RowBlend, PlainBlendAndClipping)
{
    QImage target(4, 4, QImage::Format_RGB32);
    target.fill(qRgb(0, 0, 0));
    QImage source(3, 3, QImage::Format_RGB32);
    source.fill(qRgb(255, 255, 255));
    // The source spans columns -1 to 1 and rows 2 to 4, of which columns 0 to 1 and rows 2 to 3
    // lie inside the target. White over black at level 80 gives 80.
    rowblend::blendPlain(target, QPoint(-1, 2), source, 80); // only a 2 x 2 corner lands
    EXPECT_EQ(qRed(target.pixel(0, 2)), 80);
    EXPECT_EQ(qRed(target.pixel(1, 3)), 80);
    // These two pixels touch the landed corner on its right and from above, so an offset wrong by
    // one would colour one of them.
    EXPECT_EQ(qRed(target.pixel(2, 2)), 0);
    EXPECT_EQ(qRed(target.pixel(0, 1)), 0);
}

// Rows are laid out for Arial at 14 pixels: with the longest texts people meet, no text reaches
// another text, a picture or a button; short ones are shown whole at full size.
TEST(RowLayout, LongestTextsStayInTheirRoom)
{
    // Fonts need the application object, so this must stay ahead of the font metrics.
    mwtest::AppUser user;
    const QFontMetricsF fm = rowMetrics(rowFont());
    EXPECT_LE(fm.ascent() + fm.descent(), 14.0);
    EXPECT_GT(fm.ascent() + fm.descent(), 13.0);
    // QFontInfo names the font actually found, not the one asked for. Liberation Sans is accepted
    // because its character widths match Arial's; another substitute would make the measurements
    // below meaningless.
    const QString family = QFontInfo(rowFont()).family();
    EXPECT_TRUE(family == "Liberation Sans" || family == "Arial") << family.toStdString();

    const ListPictures pictures =
        ListPictures::load(QString::fromStdString((mwtest::builtProgramFolder() / "Skin").string()));
    const std::vector<QRect> elements = rowElementBoxes(pictures);

    TaskPtr longest = mwtest::fileTask("Family holiday at the seaside filmed on the new camera 2026_Output_12");
    longest->OutExt = ".webm";
    longest->SrcFormat = "MOV,MP4,M4A,3GP,3G2,MJ2";
    longest->DurationText = "10:59:59";
    // In microseconds: 39599 seconds is 10 x 3600 + 59 x 60 + 59, the same 10:59:59 as the source
    // text.
    longest->TrimEnd = 39599000000;
    longest->SourceSizeText = "12345 MB";
    longest->OutputSizeText = "23456 MB";
    longest->SrcWidth = 3840;
    longest->SrcHeight = 2160;
    longest->OutWidth = 1920;
    longest->OutHeight = 1080;
    longest->Progress = 100;
    longest->StatusText = "Remaining time: ??:??:??";
    longest->AudioList = {"English aac (LC), 48000 Hz, 5.1(side), fltp, 384 kb/s,1"};
    longest->AudioIndex = 0;
    longest->SubtitleList = {"None", "English (forced, hearing impaired) subrip,3"};
    longest->SubtitleIndex = 1;
    longest->MainMovie = true;

    // A finished row's bar goes over its facts: none may show past its end.
    const QRect fullBar(listgeo::ProgressBarAt, QSize(listgeo::ProgressBarFull, listgeo::ProgressBarHeight));

    TaskPtr plain = mwtest::fileTask("clip");
    for (const TaskPtr& task : {longest, plain}) {
        for (bool converting : {false, true}) {
            RowLook look;
            look.converting = converting;
            const std::vector<RowTextBox> boxes = layRowTexts(*task, look);
            // The loops below would pass on an empty result, so a minimum number of texts is
            // required first.
            ASSERT_GE(boxes.size(), 13u);
            for (size_t i = 0; i < boxes.size(); ++i) {
                const RowTextBox& a = boxes[i];
                const std::string what = a.text.toStdString();
                // The room is the space allotted to a text, the box what it takes up.
                EXPECT_TRUE(a.room.contains(a.box)) << what;
                for (const QRect& e : elements)
                    EXPECT_FALSE(a.box.intersects(e)) << what;
                // Only texts that start at or below the bar's top count as lying under it; one
                // that starts higher and merely reaches into it is exempt.
                const bool underBar = a.box.top() >= fullBar.top() && a.box.intersects(fullBar);
                EXPECT_TRUE(!underBar || a.box.right() <= fullBar.right()) << what;
                // Starting at i + 1 compares each pair once and never a box with itself.
                for (size_t j = i + 1; j < boxes.size(); ++j)
                    EXPECT_FALSE(a.box.intersects(boxes[j].box)) << what << " / " << boxes[j].text.toStdString();
                // The picture size of the common sources is shown whole, however small.
                if (a.text.startsWith("Resolution:") && a.text.size() <= 20) {
                    // The limit of 20 characters just admits four digits on both sides, as in
                    // Resolution:3840x2160, so the longest task is covered too.
                    EXPECT_EQ(a.shown, a.text);
                }
                // The chosen audio and subtitle entries can be of any length and have a fixed
                // field each, so they may be shortened even in the plain row.
                const bool choice = a.room == listgeo::AudioChoiceRect || a.room == listgeo::SubtitleChoiceRect;
                if (task == plain && !choice) {
                    EXPECT_EQ(a.shown, a.text) << what;
                    // Showing the full text is not enough for the plain task: it must not have
                    // been narrowed to fit either.
                    EXPECT_EQ(a.squeeze, 0) << what;
                }
            }
        }
    }
}
