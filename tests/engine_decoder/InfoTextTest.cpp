/*
 * Compares the text the decoder reports about an opened file with the exact forms its readers
 * depend on. The first two tests feed numbers straight to the size and duration formatters; the
 * others generate a small clip, open it and search the resulting text. Several pass that text to
 * readStreamLists, so the writer and the parser of the stream lines are held together: changing a
 * separator, bracket or field order on one side breaks these tests.
 */
#include "FFDecoder.h"
#include "Media.h"
#include "StreamList.h"

#include <gtest/gtest.h>

#include <regex>

using namespace brindle::engine;

// A larger unit takes over once the size exceeds one whole unit, not when it reaches it. So 1024
// stays "1024 Byte", while 1025 / 1024 = 1.0009 prints as "1.00 KB".
TEST(InfoText, FileSizeThresholds)
{
    const int64_t KiB = 1024, MiB = KiB * 1024, GiB = MiB * 1024;
    // Sizes are computed in integers: MiB * 1234 / 100 truncates to 12939427 bytes, which is
    // 12.33999 MB and rounds back to "12.34 MB". A negative size means unknown.
    struct Case {
        int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 Byte"},
        {1024, "1024 Byte"},
        {1025, "1.00 KB"},
        {1536, "1.50 KB"},
        {MiB, "1024.00 KB"},
        {MiB + 1, "1.00 MB"},
        {MiB * 1234 / 100, "12.34 MB"},
        {GiB, "1024.00 MB"},
        {GiB + 1, "1.00 GB"},
        {GiB * 11 / 2, "5.50 GB"},
        {-1, "N/A"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fileSizeText(c.bytes), c.text) << c.bytes;
}

TEST(InfoText, DurationForm)
{
    // Microseconds are rounded to the nearest millisecond, and the rounding may carry: 1999499
    // gives 1.999 s, 1999500 gives 2.000 s. Hours are not wrapped or cut to two digits, so 360000
    // s reads as 100 hours.
    struct Case {
        int64_t us;
        const char* text;
    } cases[] = {
        {0, "00:00:00.000"},
        {40000, "00:00:00.040"},
        {1999499, "00:00:01.999"},
        {1999500, "00:00:02.000"},
        {3723004000, "01:02:03.004"},
        {360000000000, "100:00:00.000"},
        {-1, "N/A"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(durationText(c.us), c.text) << c.us;
}

TEST(InfoText, MarkersOfAFile)
{
    const std::string path = media::mp4();
    TFFDecoder dec;
    ASSERT_TRUE(dec.open(path)) << dec.lastError();
    const std::string& text = dec.informationText();

    // Every line ends in CR LF.
    for (size_t i = 0; i < text.size(); ++i) {
        // The i > 0 test comes first so that a line feed at the very start fails the check instead
        // of reading before the string.
        if (text[i] == '\n') {
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare line feed at " << i;
        }
    }
    // With fewer than two characters, size() - 2 would wrap around and substr would throw, so stop
    // here first.
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");

    EXPECT_NE(text.find("File Size: " + fileSizeText(dec.fileSize()) + "\r\n"), std::string::npos) << text;
    std::smatch m;
    // Fatal on failure, because the captured duration and bit rate are read from m below.
    ASSERT_TRUE(std::regex_search(text, m,
                                  std::regex("  Duration: (\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d), start: \\d+\\.\\d{6}, "
                                             "bitrate: (\\d+) kb/s\r\n")))
        << text;
    EXPECT_EQ(m[1].str(), durationText(dec.duration()));
    // The text gives whole kilobits, cut and not rounded: 129999 bit/s would read as 129.
    EXPECT_EQ(std::stoll(m[2].str()), dec.bitRate() / 1000);
    EXPECT_LT(text.find("Duration: "), text.find("Stream #"));

    // The bracketed id is optional in the pattern, so the line passes with or without it.
    EXPECT_TRUE(std::regex_search(text,
                                  std::regex("  Stream #0(\\[0x1\\])?, 1/\\d+: Video: h264 \\(\\w+\\), yuv420p, "
                                             "320x240 \\[SAR 1:1 DAR 4:3\\], \\d+ kb/s, 25 fps \\(default\\)\r\n")))
        << text;
    EXPECT_TRUE(std::regex_search(text,
                                  std::regex("  Stream #1(\\[0x2\\])?, 1/48000: Audio: aac, 48000 Hz, stereo, fltp, "
                                             "\\d+ kb/s \\(default\\)\r\n")))
        << text;
}

TEST(InfoText, AStillPictureLastsOneFrame)
{
    // The adding code refuses files whose duration reads 00:00:00.040.
    const std::string path =
        testsupport::makeMedia("dec_still.jpg", "-f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 1");
    TFFDecoder dec;
    ASSERT_TRUE(dec.open(path)) << dec.lastError();
    const std::string& text = dec.informationText();
    // Skips the 10 characters of "Duration: " and takes the 12 of the time. One frame at 25 fps
    // lasts 1/25 s, hence 40 ms.
    EXPECT_EQ(text.substr(text.find("Duration: ") + 10, 12), "00:00:00.040") << text;
}

TEST(InfoText, StreamLinesReadIntoTheTasksAudioAndSubtitleLists)
{
    // Read by the adding-files code's own reader: languages, titles, details, numbers, default.
    TFFDecoder dec;
    ASSERT_TRUE(dec.open(media::twoAudioMkv())) << dec.lastError();
    brindle::StreamLists lists = brindle::readStreamLists(dec.informationText());
    // The number after the last comma is the stream number. The Japanese track comes first
    // although its number is higher, because it is flagged default; its title is left out since a
    // language is known.
    EXPECT_EQ(lists.audio, (std::vector<std::string>{"jpn aac, 48000 Hz, stereo,2", "English aac, 48000 Hz, stereo,1"}))
        << dec.informationText();
    EXPECT_EQ(lists.subtitles, (std::vector<std::string>{"English,3"}));
    EXPECT_NE(dec.informationText().find("\r\n    title           : Commentary\r\n"), std::string::npos);

    // Without a language the title names the track.
    const std::string titled = testsupport::makeMedia(
        "dec_titled.mkv",
        "-f lavfi -i sine=sample_rate=48000:duration=1 -ac 2 -c:a aac -metadata:s:a:0 title=Commentary");
    ASSERT_TRUE(dec.open(titled)) << dec.lastError();
    // The same decoder is opened a second time here, so nothing of the earlier file may linger in
    // its text.
    EXPECT_EQ(brindle::readStreamLists(dec.informationText()).audio,
              (std::vector<std::string>{"Commentary aac, 48000 Hz, stereo,0"}));
}

TEST(InfoText, ProgramStreamIdsFollowTheNumber)
{
    TFFDecoder dec;
    ASSERT_TRUE(dec.open(media::vob())) << dec.lastError();
    const std::string& text = dec.informationText();
    EXPECT_NE(text.find("  Stream #0[0x1e0], 1/90000: Video: mpeg2video"), std::string::npos) << text;
    EXPECT_NE(text.find("  Stream #1[0x80], 1/90000: Audio: ac3, 48000 Hz, stereo, fltp"), std::string::npos) << text;
    // With neither language nor title the reader puts "Unknow" in front.
    EXPECT_EQ(brindle::readStreamLists(text).audio, (std::vector<std::string>{"Unknow ac3, 48000 Hz, stereo,1"}));

    // With a language the id comes after it, so "(" still follows the number.
    const std::string ts =
        testsupport::makeClip("dec_lang.ts", "-c:v mpeg2video -c:a mp2 -metadata:s:a:0 language=fre");
    ASSERT_TRUE(dec.open(ts)) << dec.lastError();
    EXPECT_TRUE(
        std::regex_search(dec.informationText(), std::regex("  Stream #1\\(fre\\)\\[0x\\w+\\], 1/90000: Audio: ")))
        << dec.informationText();
    EXPECT_EQ(brindle::readStreamLists(dec.informationText()).audio,
              (std::vector<std::string>{"French mp2, 48000 Hz, stereo,1"}));
}

TEST(InfoText, MetadataCannotPoseAsAStreamOrBreakALine)
{
    // Both titles imitate a stream line: the file's title on one line, the track's after a CR LF
    // of its own.
    const std::string path =
        testsupport::makeMedia("dec_inject.mkv",
                               "-f lavfi -i sine=duration=1 -c:a aac -metadata " +
                                   testsupport::quote("title=Stream #7(eng), 1/1: Audio: fake") + " -metadata:s:a:0 " +
                                   testsupport::quote("title=line one\r\n  Stream #5(fre), 1/1: Audio: x, 1 Hz, mono"));
    ASSERT_FALSE(path.empty());
    TFFDecoder dec;
    ASSERT_TRUE(dec.open(path)) << dec.lastError();
    // One entry must come out, for the real stream 0. The CR LF turned into two spaces, which with
    // the two already there makes the four after "line one", so the forged line stays part of the
    // title.
    EXPECT_EQ(brindle::readStreamLists(dec.informationText()).audio,
              (std::vector<std::string>{"line one    Stream#5(fre), 1/1: Audio: x, 1 Hz, mono aac, 44100 Hz, mono,0"}))
        << dec.informationText();
}
