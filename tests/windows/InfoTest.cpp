/*
 * Makes small media files, reads them through the decoder and compares the information lines with
 * probed values, then opens the window itself to see those lines shown. The helpers work out
 * expected rates and durations from the probe, as the encoder's exact figures aren't known
 * beforehand. Line tests call the functions without a window; window tests need the application
 * object first and run the dialog under a guard. Bit rate units differ by source: Kb/s for a DVD
 * title, kbps for a stream's own rate, kb/s for the container's.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <QPlainTextEdit>
#include <QTest>

#include "FFDecoder.h"
#include "TForm_INFO.h"
#include "TVelButton.h"
#include "WindowsTest.h"

using brindle::TForm_INFO;
using testsupport::probe;

namespace {

// Whole division cuts the rest, so 191999 gives 191. Text that holds no number, such as N/A, makes
// stoll throw and fails the test.
QString kb(const std::string& bitsPerSecond) { return QString::number(std::stoll(bitsPerSecond) / 1000); }

// The engine's duration text of what ffprobe measured: hh:mm:ss.mmm.
QString durationOf(const std::string& path)
{
    // Rounded to whole milliseconds before splitting, so a carry reaches the seconds: 1.9996 s is
    // 2000 ms and reads 00:00:02.000.
    const long long ms = std::llround(testsupport::probeDuration(path) * 1000);
    return QString::asprintf("%02lld:%02lld:%02lld.%03lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
}

TEST(InfoText, FrameRatesAreCutNotRounded)
{
    // Two decimals at most, trailing zeros dropped. 23.976 would round to 23.98 but must read
    // 23.97. 0.29 is the trap: in binary, 0.29 * 100 is 28.999999999999996, so a plain cut would
    // give 0.28.
    const std::pair<double, const char*> cases[] = {
        {30000.0 / 1001, "29.97"},
        {25, "25"},
        {24000.0 / 1001, "23.97"},
        {59.999, "59.99"},
        {12.5, "12.5"},
        {0.29, "0.29"},
        {0, "0"},
    };
    for (const auto& [fps, text] : cases)
        EXPECT_EQ(brindle::cutFrameRateText(fps), QString(text)) << fps;
}

TEST(InfoText, ValuesAfterALabel)
{
    // A value ends at a comma or at the end of its line, so the duration stops before the start
    // time and the bit rate keeps its unit.
    const std::string info = "Format: mp3\r\nFile Size: 31.67 KB\r\n  Duration: 00:00:02.011, start: 0.025057, "
                             "bitrate: 128 kb/s\r\n  Stream #0:0, 1/14112000: Audio: mp3, 44100 Hz\r\n";
    EXPECT_EQ(brindle::informationValue(info, "Duration: "), "00:00:02.011");
    EXPECT_EQ(brindle::informationValue(info, "bitrate: "), "128 kb/s");
    EXPECT_EQ(brindle::informationValue(info, "Nothing: "), "");
    // At most 50 characters are looked at.
    const std::string longValue = "bitrate: " + std::string(70, 'x');
    EXPECT_EQ(brindle::informationValue(longValue, "bitrate: "), std::string(50, 'x'));
}

TEST(InfoLines, DvdTitleShowsTheTasksValues)
{
    brindle::TDVDItem title;
    title.DurationText = "01:32:10";
    title.InWidth = 720;
    title.InHeight = 480;
    // Both bit rates sit one below a round figure to show that they are cut: 5999999 reads 5999,
    // and 191999 reads 191.
    title.SrcVideoBitrate = 5999999;
    title.SrcFps = 30000.0 / 1001;
    title.SrcSampleRate = 48000;
    title.SrcAudioBitrate = 191999;
    title.SrcChannels = 6;
    EXPECT_EQ(brindle::dvdInfoLines(title),
              (QStringList{
                  "Name: DVD Video",
                  "Duration: 01:32:10",
                  "Resolution: 720 * 480",
                  "Video Bit Rate: 5999 Kb/s",
                  "Frame Rate: 29.97",
                  "Smaple Rate: 48000 Hz",
                  "Audio Bit Rate: 191 Kb/s",
                  "Channels: 6",
              }));
}

TEST(InfoLines, VideoWithSound)
{
    const std::string path = testsupport::makeClip("info_av.mp4", "-c:v mpeg4 -b:v 400k -c:a aac -b:a 96k");
    ASSERT_FALSE(path.empty());
    brindle::engine::TFFDecoder decoder;
    const auto lines = brindle::fileInfoLines(decoder, path);
    ASSERT_TRUE(lines);
    EXPECT_FALSE(decoder.isOpen());
    // The audio rate keeps its fraction, unlike the video rate, which kb cuts: 96123 bits per
    // second would read 96.123.
    const double audioKb = std::stod(probe(path, "stream=bit_rate", "a:0")) / 1000;
    EXPECT_EQ(*lines,
              (QStringList{
                  "Name: info_av.mp4",
                  "Duration: " + durationOf(path),
                  "Resolution: 320 * 240",
                  "Video Bit Rate: " + kb(probe(path, "stream=bit_rate", "v:0")) + " kbps",
                  "Frame Rate: 25",
                  "Audio Bit Rate: " + QString::number(audioKb, 'g', 15) + " kbps",
                  "Smaple Rate: 48000 Hz",
                  "Channels: 2",
              }));
}

TEST(InfoLines, VideoWithoutSoundLeavesTheAudioValuesEmpty)
{
    // Matroska keeps no per-stream bit rate, so the container's is shown.
    const std::string path = testsupport::makeMedia(
        "info_silent.mkv", "-f lavfi -i testsrc2=size=160x120:rate=30000/1001:duration=1 -c:v mpeg4");
    ASSERT_FALSE(path.empty());
    brindle::engine::TFFDecoder decoder;
    const auto lines = brindle::fileInfoLines(decoder, path);
    ASSERT_TRUE(lines);
    // The three audio labels stay with nothing after them, so the list still has eight lines.
    EXPECT_EQ(*lines,
              (QStringList{
                  "Name: info_silent.mkv",
                  "Duration: " + durationOf(path),
                  "Resolution: 160 * 120",
                  "Video Bit Rate: " + kb(probe(path, "format=bit_rate")) + " kb/s",
                  "Frame Rate: 29.97",
                  "Audio Bit Rate: ",
                  "Smaple Rate: ",
                  "Channels: ",
              }));
}

// A picture made for HDR displays says so, with its transfer, beside its size.
TEST(InfoLines, HdrSourcesAreNamed)
{
    for (const std::string trc : {"smpte2084", "arib-std-b67"}) {
        const std::string path =
            testsupport::makeMedia("info_" + trc + ".mkv",
                                   "-f lavfi -i testsrc2=size=160x120:duration=0.2 -vf setparams=color_trc=" + trc +
                                       " -c:v ffv1 -color_trc " + trc);
        ASSERT_FALSE(path.empty());
        brindle::engine::TFFDecoder decoder;
        const auto lines = brindle::fileInfoLines(decoder, path);
        ASSERT_TRUE(lines);
        // value gives an empty string when the index is past the end, so a short list fails the
        // comparison instead of stopping the program.
        EXPECT_EQ(lines->value(2),
                  trc == "smpte2084" ? "Resolution: 160 * 120 HDR (PQ)" : "Resolution: 160 * 120 HDR (HLG)");
    }
}

TEST(InfoLines, AudioFileShowsTheContainerRateAndNoPicture)
{
    const std::string path = testsupport::makeMedia(
        "info_tone.mp3", "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -ac 2 -c:a libmp3lame -b:a 128k");
    ASSERT_FALSE(path.empty());
    brindle::engine::TFFDecoder decoder;
    const auto lines = brindle::fileInfoLines(decoder, path);
    ASSERT_TRUE(lines);
    // Six lines: without a picture the size reads -1 by -1, and the video bit rate and frame rate
    // lines are left out.
    EXPECT_EQ(*lines,
              (QStringList{
                  "Name: info_tone.mp3",
                  "Duration: " + durationOf(path),
                  "Resolution: -1 * -1",
                  "Audio Bit Rate: " + kb(probe(path, "format=bit_rate")) + " kb/s",
                  "Smaple Rate: 44100 Hz",
                  "Channels: 2",
              }));
}

class InfoWindow : public ::testing::Test {
protected:
    void SetUp() override { windowstest::app(); }
    windowstest::ProgramFolderScope folder;
};

TEST_F(InfoWindow, BuildsItsLinesOnEveryOpening)
{
    TForm_INFO info;
    EXPECT_EQ(info.size(), QSize(350, 300));
    EXPECT_EQ(info.windowTitle(), QString("INFO"));
    EXPECT_EQ(info.TextArea()->geometry(), QRect(11, 28, 329, 227));
    EXPECT_EQ(info.CloseButton()->geometry(), QRect(312, 2, 38, 17));
    EXPECT_EQ(info.CloseButton2()->geometry(), QRect(253, 270, 82, 25));
    EXPECT_TRUE(info.TextArea()->isReadOnly());

    auto title = std::make_shared<brindle::TDVDItem>();
    title->InWidth = 720;
    title->InHeight = 576;
    QStringList seen;
    auto open = [&](QWidget* closeWith) {
        // Runs while ShowFor is still waiting, so the lines are read from the open window, and the
        // click is what lets the call return.
        windowstest::ModalGuard guard([&] {
            seen = info.Lines();
            QTest::mouseClick(closeWith, Qt::LeftButton, {}, QPoint(4, 4));
        });
        info.ShowFor({true, title, {}});
        EXPECT_FALSE(guard.fired());
    };
    open(info.CloseButton());
    ASSERT_EQ(seen.size(), 8);
    EXPECT_EQ(seen[2], QString("Resolution: 720 * 576"));

    // The same task object changes between two openings of one window, so lines kept from the
    // first would still say 576.
    title->InHeight = 480;
    open(info.CloseButton2());
    EXPECT_EQ(seen[2], QString("Resolution: 720 * 480"));
}

TEST_F(InfoWindow, FileThatCannotBeOpenedClosesTheWindow)
{
    TForm_INFO info;
    brindle::engine::TFFDecoder decoder;
    EXPECT_FALSE(brindle::fileInfoLines(decoder, folder.file("gone.mp4")));

    // Not a media file at all.
    const std::string junk = folder.file("junk.avi");
    FILE* f = std::fopen(junk.c_str(), "wb");
    std::fputs("this is not a video", f);
    std::fclose(f);

    for (const std::string& path : {folder.file("gone.mp4"), junk}) {
        // The callback does nothing, so the window has to close by itself, with Rejected and no
        // lines.
        windowstest::ModalGuard guard([] {}, 10000);
        const int result = info.ShowFor({false, nullptr, path});
        EXPECT_FALSE(guard.fired()) << path;
        EXPECT_EQ(result, QDialog::Rejected);
        EXPECT_TRUE(info.Lines().isEmpty());
    }
}

} // namespace
