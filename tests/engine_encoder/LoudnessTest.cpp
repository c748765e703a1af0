// Loudness normalisation: the sound measured in a first pass, then brought to the target.
#include "EncoderHelpers.h"

#include <gtest/gtest.h>

using namespace brindle::engine;
using testsupport::makeMedia;
using testsupport::quote;
using testsupport::run;
using testsupport::TempDir;

namespace {

struct Loudness {
    double integrated = 0, truePeak = 0;
};

// What the ffmpeg program's EBU R128 meter says of a file.
Loudness measured(const std::string& path)
{
    std::string out;
    run("ffmpeg -nostdin -v info -i " + quote(path) + " -af ebur128=peak=true -f null - 2>&1", &out);
    Loudness l;
    const size_t summary = out.rfind("Summary:");
    if (summary == std::string::npos)
        return l;
    const size_t i = out.find("I:", summary), tp = out.find("Peak:", summary);
    l.integrated = i == std::string::npos ? 0 : std::atof(out.c_str() + i + 2);
    l.truePeak = tp == std::string::npos ? 0 : std::atof(out.c_str() + tp + 5);
    return l;
}

} // namespace

// Quiet, broadcast-level and loud sources all end within 1 LU of the target, their peaks under
// its ceiling; one whose clicks would go over it is limited.
TEST(Loudness, BringsEachSourceToTheTarget)
{
    struct Case {
        const char* name;
        const char* source; // lavfi graph
        double approx; // its loudness, roughly
    } cases[] = {
        {"quiet", "sine=f=440:d=4:sample_rate=48000,volume=-13.2dB", -35},
        {"broadcast", "sine=f=440:d=4:sample_rate=48000,volume=-1.2dB", -23},
        {"loud", "sine=f=440:d=4:sample_rate=48000,volume=11.8dB", -10},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in =
            makeMedia(std::string("loud_") + c.name + ".wav", std::string("-f lavfi -i \"") + c.source + "\" -ac 2");
        ASSERT_FALSE(in.empty());
        EXPECT_NEAR(measured(in).integrated, c.approx, 1.0) << "the clip itself";
        for (const double target : {-16.0, -23.0}) {
            const std::string out = dir.file(std::string(c.name) + std::to_string(int(target)) + ".m4a");
            TTerminateInfo r =
                convertOne(in, "", out, " -c:a aac -b:a 192k -loudness I=" + std::to_string(int(target)) + ":TP=-1.5");
            ASSERT_TRUE(r.finished()) << r.errorText;
            const Loudness l = measured(out);
            EXPECT_NEAR(l.integrated, target, 1.0) << target;
            EXPECT_LE(l.truePeak, -1.5 + 0.5) << target;
        }
    }

    // A quiet tone with clicks near full scale: the gain alone would clip them.
    const std::string clicks = makeMedia("loud_clicks.wav",
                                         "-f lavfi -i \"sine=f=440:d=4:sample_rate=48000,volume=-12dB\" -f lavfi -i "
                                         "\"aevalsrc=0.95*lt(mod(n\\,24000)\\,3):s=48000:d=4\" -filter_complex "
                                         "\"[0][1]amix=inputs=2:normalize=0\" -ac 2");
    ASSERT_FALSE(clicks.empty());
    ASSERT_GT(measured(clicks).truePeak + (-16 - measured(clicks).integrated), 6.0);
    const std::string out = dir.file("clicks.wav");
    ASSERT_TRUE(convertOne(clicks, "", out, " -c:a pcm_s16le -loudness I=-16:TP=-1.5").finished());
    const Loudness l = measured(out);
    EXPECT_LE(l.truePeak, -1.0);
    EXPECT_NEAR(l.integrated, -16, 2.5); // the clicks' own share of the loudness is what the limiter takes
}

// Without the option the sound is left as it is; silence is never raised.
TEST(Loudness, OnlyWhenAskedAndNeverSilence)
{
    const std::string tone = makeMedia("loud_plain.wav", "-f lavfi -i \"sine=f=440:d=2:sample_rate=48000\" -ac 2");
    const std::string silence = makeMedia("loud_silence.wav", "-f lavfi -i anullsrc=r=48000:cl=stereo -t 2");
    ASSERT_FALSE(tone.empty());
    ASSERT_FALSE(silence.empty());
    TempDir dir;
    ASSERT_TRUE(convertOne(tone, "", dir.file("plain.wav"), " -c:a pcm_s16le").finished());
    EXPECT_NEAR(measured(dir.file("plain.wav")).integrated, measured(tone).integrated, 0.2);
    ASSERT_TRUE(convertOne(silence, "", dir.file("silence.wav"), " -c:a pcm_s16le -loudness I=-16").finished());
    std::string max;
    run("ffmpeg -nostdin -v info -i " + quote(dir.file("silence.wav")) + " -af volumedetect -f null - 2>&1", &max);
    EXPECT_NE(max.find("max_volume: -91"), std::string::npos) << max;
}
