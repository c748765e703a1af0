// Pictures deeper than 8 bits and HDR pictures: what an 8-bit output and a 10-bit one make of them.
#include "EncoderHelpers.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace brindle::engine;
using testsupport::makeMedia;
using testsupport::probe;
using testsupport::quote;
using testsupport::run;
using testsupport::TempDir;

namespace {

const char* const Mastering = "G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,50)";

// The test picture as SDR BT.709, and the same scene as an HDR clip whose white is SDR white
// (100 cd/m²), made with zscale and tagged with setparams.
std::string sdrReference() { return makeMedia("sdr.mkv", "-f lavfi -i testsrc2=s=320x240:r=25:d=1 -c:v ffv1"); }

std::string hdrClip(const std::string& transfer)
{
    const bool pq = transfer == "smpte2084";
    return makeMedia(transfer + ".mkv",
                     "-f lavfi -i testsrc2=s=320x240:r=25:d=1 -vf \"format=gbrp,zscale=tin=bt709:pin=bt709:min=gbr:"
                     "rin=full:t=" +
                         transfer +
                         ":p=bt2020:m=bt2020nc:r=tv:npl=100,format=yuv420p10le,setparams=color_primaries="
                         "bt2020:color_trc=" +
                         transfer +
                         ":colorspace=bt2020nc\" -c:v libx265 -preset ultrafast -x265-params \"log-level=error" +
                         (pq ? std::string(":hdr10=1:master-display=") + Mastering + ":max-cll=1000,400" : "") + "\"");
}

// Average and peak luma of the first picture, in 8-bit steps.
std::pair<double, double> lightness(const std::string& path)
{
    std::string out;
    run("ffmpeg -v error -i " + quote(path) +
            " -frames:v 1 -vf signalstats,metadata=print:file=- -f null - 2>/dev/null",
        &out);
    auto value = [&](const std::string& key) {
        const size_t p = out.find(key + "=");
        return p == std::string::npos ? -1.0 : std::atof(out.c_str() + p + key.size() + 1);
    };
    const double scale = probe(path, "stream=pix_fmt", "v:0").find("10") != std::string::npos ? 4.0 : 1.0;
    return {value("lavfi.signalstats.YAVG") / scale, value("lavfi.signalstats.YMAX") / scale};
}

std::string streamSideData(const std::string& path)
{
    std::string out;
    run("ffprobe -v error -select_streams v:0 -show_entries stream_side_data -of flat " + quote(path), &out);
    return out;
}

} // namespace

// PQ and HLG into an 8-bit H.264 output: BT.709 tags, and a picture about as light as the SDR
// original.
TEST(Colour, HdrIntoEightBitIsToneMappedNearTheSdrPicture)
{
    const std::string ref = sdrReference();
    ASSERT_FALSE(ref.empty());
    const auto [refAvg, refPeak] = lightness(ref);
    ASSERT_GT(refAvg, 50);
    TempDir dir;
    for (const std::string transfer : {"smpte2084", "arib-std-b67"}) {
        SCOPED_TRACE(transfer);
        const std::string in = hdrClip(transfer);
        ASSERT_FALSE(in.empty());
        const std::string out = dir.file(transfer + ".mp4");
        TTerminateInfo r = convertOne(in, "", out, " -c:v libx264 -b:v 2000k -an");
        ASSERT_TRUE(r.finished()) << r.errorText;
        EXPECT_EQ(probe(out, "stream=pix_fmt", "v:0"), "yuv420p");
        EXPECT_EQ(probe(out, "stream=color_transfer", "v:0"), "bt709");
        EXPECT_EQ(probe(out, "stream=color_primaries", "v:0"), "bt709");
        EXPECT_EQ(probe(out, "stream=color_space", "v:0"), "bt709");
        const auto [avg, peak] = lightness(out);
        EXPECT_NEAR(avg, refAvg, refAvg * 0.2) << "average";
        EXPECT_NEAR(peak, refPeak, refPeak * 0.15) << "peak";
    }
}

// Into 10-bit HEVC and AV1 the picture stays HDR: transfer, primaries and matrix tagged, the
// mastering display and content light levels in the stream.
TEST(Colour, HdrIntoTenBitKeepsItsTagsAndMetadata)
{
    TempDir dir;
    struct Case {
        const char* transfer;
        const char* encoder;
        bool metadata;
    } cases[] = {
        {"smpte2084", "libx265", true},
        {"smpte2084", "libsvtav1", true},
        {"arib-std-b67", "libx265", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.transfer) + " " + c.encoder);
        const std::string in = hdrClip(c.transfer);
        ASSERT_FALSE(in.empty());
        const std::string out = dir.file(std::string(c.transfer) + c.encoder + ".mkv");
        const std::string own =
            std::string(c.encoder) == "libx265" ? " -preset ultrafast -x265-params log-level=error" : " -preset 12";
        TTerminateInfo r =
            convertOne(in, "", out, std::string(" -c:v ") + c.encoder + " -pix_fmt yuv420p10le -b:v 1000k" + own);
        ASSERT_TRUE(r.finished()) << r.errorText;
        EXPECT_EQ(probe(out, "stream=pix_fmt", "v:0"), "yuv420p10le");
        EXPECT_EQ(probe(out, "stream=color_transfer", "v:0"), c.transfer);
        EXPECT_EQ(probe(out, "stream=color_primaries", "v:0"), "bt2020");
        EXPECT_EQ(probe(out, "stream=color_space", "v:0"), "bt2020nc");
        const std::string side = streamSideData(out);
        if (c.metadata) {
            EXPECT_NE(side.find("max_content=1000"), std::string::npos) << side;
            EXPECT_NE(side.find("max_average=400"), std::string::npos) << side;
            EXPECT_NE(side.find("max_luminance=\"1000/1\""), std::string::npos) << side;
            EXPECT_NE(side.find("red_x=\"17/25\""), std::string::npos) << side;
        } else {
            EXPECT_EQ(side.find("Mastering"), std::string::npos) << side;
        }
    }
}

// A 10-bit grey half-way between two 8-bit steps becomes a dithered mix of both in an 8-bit
// output, not one flat step; into a 10-bit output it stays as it was.
TEST(Colour, TenBitIntoEightBitIsDithered)
{
    const std::string in =
        makeMedia("grey10.mkv",
                  "-f lavfi -i color=c=gray:s=64x64:r=25:d=0.2 -vf \"format=yuv420p10le,lutyuv=y=514:u=512:v=512\" "
                  "-c:v ffv1");
    ASSERT_FALSE(in.empty());
    TempDir dir;
    const std::string out = dir.file("grey8.mkv");
    TTerminateInfo r = convertOne(in, "", out, " -c:v ffv1");
    ASSERT_TRUE(r.finished()) << r.errorText;
    EXPECT_EQ(probe(out, "stream=pix_fmt", "v:0"), "yuv420p");
    std::string y;
    run("ffmpeg -v error -i " + quote(out) + " -frames:v 1 -f rawvideo -", &y);
    ASSERT_EQ(y.size(), 64u * 64u * 3 / 2);
    y.resize(64 * 64); // the luma plane
    std::map<int, int> counts;
    for (unsigned char v : y)
        ++counts[v];
    EXPECT_GT(counts[128], 64 * 64 / 4);
    EXPECT_GT(counts[129], 64 * 64 / 4);

    const std::string deep = dir.file("grey10.mkv");
    r = convertOne(in, "", deep, " -c:v ffv1 -pix_fmt yuv420p10le");
    ASSERT_TRUE(r.finished()) << r.errorText;
    EXPECT_EQ(probe(deep, "stream=pix_fmt", "v:0"), "yuv420p10le");
}
