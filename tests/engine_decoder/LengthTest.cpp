#include "FFDecoder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace brindle::engine;

namespace {

std::string bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The length a source is given is what it holds or what its header states, read from the packets
// where it states nothing, and never the end of a time line that starts far from zero.
TEST(SourceLength, StatedMeasuredOrCorrected)
{
    testsupport::TempDir dir;
    const std::string avi = testsupport::makeMedia(
        "len.avi",
        "-f lavfi -i testsrc=size=160x120:rate=25:duration=4 -f lavfi -i sine=duration=4 -c:v mpeg4 "
        "-c:a libmp3lame");
    const std::string wav = testsupport::makeMedia("len.wav", "-f lavfi -i sine=duration=2 -ac 2");
    const std::string mkv = testsupport::makeMedia(
        "len_far.mkv",
        "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -f lavfi -i sine=duration=2 -c:v libx264 "
        "-c:a aac -output_ts_offset 3000000000");
    ASSERT_FALSE(avi.empty() || wav.empty() || mkv.empty());
    const std::string aviBytes = bytesOf(avi), wavBytes = bytesOf(wav);
    // Junk before the header: what is left is read as a bare MPEG-4 stream that states nothing.
    std::ofstream(dir.file("junk.avi"), std::ios::binary) << std::string(1000, 'J') << aviBytes;
    std::ofstream(dir.file("cut.avi"), std::ios::binary) << aviBytes.substr(0, aviBytes.size() / 5);
    std::ofstream(dir.file("cut.wav"), std::ios::binary) << wavBytes.substr(0, 8800);
    // A writer that could not go back leaves a placeholder for the size: the samples count.
    std::string streamed = wavBytes;
    const size_t data = streamed.find("data");
    ASSERT_NE(data, std::string::npos);
    streamed.replace(data + 4, 4, "\xff\xff\xff\x7f");
    std::ofstream(dir.file("streamed.wav"), std::ios::binary) << streamed;

    struct Case {
        std::string path;
        double seconds;
        bool measured; // the rates come from the packets
    };
    const Case cases[] = {
        {dir.file("junk.avi"), 4.0, true},
        {dir.file("cut.avi"), 4.0, false},
        {dir.file("cut.wav"), 2.0, false},
        {dir.file("streamed.wav"), 2.0, false},
        {mkv, 2.0, false},
        {avi, 4.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        TFFDecoder dec;
        ASSERT_TRUE(dec.open(c.path)) << dec.lastError();
        EXPECT_NEAR(dec.duration() / 1e6, c.seconds, 0.1);
        EXPECT_NE(dec.informationText().find("Duration: 00:00:0" + std::to_string(int(c.seconds))), std::string::npos)
            << dec.informationText();
        if (c.measured) {
            EXPECT_GT(dec.bitRate(), 0);
            EXPECT_GT(dec.videoInfo().bitRate, 1000);
            EXPECT_EQ(dec.informationText().find("bitrate: N/A"), std::string::npos) << dec.informationText();
        }
        // Whatever was read to find the length, decoding starts at the first picture.
        if (dec.videoStreamCount() > 0) {
            ASSERT_TRUE(dec.decodeNextVideoFrame());
            ASSERT_TRUE(dec.currentTime().has_value());
            EXPECT_LT(*dec.currentTime(), 50000);
        }
    }
}

} // namespace
