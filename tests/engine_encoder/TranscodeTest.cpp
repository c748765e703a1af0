#include "EncoderHelpers.h"

#include <gtest/gtest.h>

using namespace brindle::engine;
using testsupport::makeClip;
using testsupport::probe;
using testsupport::probeDuration;
using testsupport::TempDir;

TEST(Transcode, Mpeg4Mp3AviScaled)
{
    TempDir dir;
    std::string src = makeClip("src.mp4", "-c:v libx264 -c:a aac");
    ASSERT_FALSE(src.empty());
    std::string out = dir.file("o.avi");
    auto r = convertOne(src, "", out, " -c:v mpeg4 -b:v 500k -vf \"scale=160:120\" -c:a libmp3lame -b:a 128k");
    ASSERT_TRUE(r.finished) << r.errorText;
    EXPECT_EQ(probe(out, "stream=codec_name", "v:0"), "mpeg4");
    EXPECT_EQ(probe(out, "stream=codec_name", "a:0"), "mp3");
    EXPECT_EQ(probeInt(out, "stream=width", "v:0"), 160);
    EXPECT_NEAR(probeDuration(out), 2.0, 0.1);
}
