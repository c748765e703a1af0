// brindle-cli --dvd: listing a disc and converting its titles with a chosen audio track.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "DvdFixture.h"
#include "TestSupport.h"

using namespace dvdtest;
using testsupport::quote;
using testsupport::run;

namespace {

std::string cli() { return std::string(BRINDLE_PROGRAM_DIR) + "/brindle-cli"; }

// Returns the exit status; error output is dropped, so the refusals tested below stay quiet.
int cliRun(const std::string& args, std::string* out = nullptr)
{
    return run(quote(cli()) + " " + args + " 2>/dev/null", out);
}

// The tone of a second of a file's audio (the first by default), from its zero crossings.
double toneOf(const std::string& file, double from = 0)
{
    std::string pcm;
    run("ffmpeg -v error -ss " + std::to_string(from) + " -i " + quote(file) + " -t 1 -ac 1 -ar 48000 -f s16le -",
        &pcm);
    int crossings = 0;
    int16_t prev = 0;
    for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
        int16_t s;
        std::memcpy(&s, pcm.data() + i, 2);
        if ((prev < 0) != (s < 0))
            ++crossings;
        prev = s;
    }
    return crossings / 2.0 / (static_cast<double>(pcm.size()) / 2 / 48000);
}

} // namespace

TEST(DvdCli, AFolderAndItsImageListTheSameTitles)
{
    std::string folder, image;
    ASSERT_EQ(cliRun("--dvd " + quote(palFolder() + "/VIDEO_TS"), &folder), 0);
    ASSERT_EQ(cliRun("--dvd " + quote(palIso()), &image), 0);
    // Drops the first line, where the image shows its volume label, and compares only the title
    // rows.
    auto titles = [](const std::string& s) { return s.substr(s.find('\n') + 1); };
    EXPECT_EQ(titles(folder), titles(image));
    EXPECT_EQ(titles(image),
              "1\t00:00:06\t6 MB\t1 English AC3,48KHz; 2 German Mpeg-1,48KHz,2ch\n"
              "2\t00:00:06\t7 MB\t1 Japanese LPCM,48KHz\tmain movie\n");
    EXPECT_NE(image.find("BRINDLE_PAL"), std::string::npos);

    // Each of these is refused with status 2: a title past the last, a language the title lacks, a
    // source that does not exist, and a title number without a disc.
    for (const auto& [args, status] :
         {std::pair{"--dvd " + quote(palIso()) + " --title 3", 2},
          std::pair{"--dvd " + quote(palIso()) + " --title 1 --audio ko", 2},
          std::pair{"--dvd " + quote(fixture("nothing")), 2}, std::pair{std::string("--title 1 x.mp4"), 2}})
        EXPECT_EQ(cliRun(args), status) << args;
}

TEST(DvdCli, ATitleConvertsWithTheChosenTrackAndItsShape)
{
    testsupport::TempDir out;
    const std::string common = " --profile 0 --output " + quote(out.path().string());
    ASSERT_EQ(cliRun("--dvd " + quote(palIso()) + " --title 1 --audio German" + common), 0);
    const std::string wide = out.file("BRINDLE_PAL_Title1.mp4");
    EXPECT_EQ(testsupport::probe(wide, "stream=display_aspect_ratio", "v:0"), "16:9");
    EXPECT_NEAR(toneOf(wide), 660, 15);
    EXPECT_NEAR(testsupport::probeDuration(wide), 6, 0.3);

    // The main movie is read from its title set's first sector, not from its longest chain
    // inside part 2: both chains, 5 + 10 s.
    ASSERT_EQ(cliRun("--dvd " + quote(ntscIso()) + " --main-movie --audio 1" + common), 0);
    const std::string main = out.file("BRINDLE_NTSC_Title1.mp4");
    EXPECT_EQ(testsupport::probe(main, "stream=display_aspect_ratio", "v:0"), "4:3");
    EXPECT_EQ(testsupport::probe(main, "stream=height", "v:0"), "480");
    EXPECT_NEAR(toneOf(main), 440, 15);
    EXPECT_NEAR(testsupport::probeDuration(main), 15, 0.3);
}

TEST(DvdCli, TitlesAreListedAndReadWhole)
{
    std::string list;
    ASSERT_EQ(cliRun("--dvd " + quote(wholeIso()), &list), 0);
    // Every part counts, the last one under 4 MiB too; the main movie's row is its whole set.
    EXPECT_EQ(list.substr(list.find('\n') + 1),
              "1\t00:00:24\t25 MB\t1 English AC3,48KHz\tmain movie\n"
              "2\t00:00:16\t15 MB\t1 English AC3,48KHz\n");

    testsupport::TempDir out;
    const std::string common = " --profile 0 --output " + quote(out.path().string());
    ASSERT_EQ(cliRun("--dvd " + quote(wholeFolder()) + " --title 2" + common), 0);
    EXPECT_NEAR(testsupport::probeDuration(out.file("whole_Title2.mp4")), 16, 0.3);
    // The main movie starts with its first chain (500 Hz), not with the longest (900 Hz), and
    // its three chains, each restarting the clock, follow one another: 4 + 8 + 12 s.
    ASSERT_EQ(cliRun("--dvd " + quote(wholeIso()) + " --main-movie" + common), 0);
    const std::string main = out.file("BRINDLE_WHOLE_Title1.mp4");
    EXPECT_NEAR(toneOf(main), 500, 15);
    EXPECT_NEAR(toneOf(main, 6), 700, 15);
    EXPECT_NEAR(toneOf(main, 20), 900, 15);
    EXPECT_NEAR(testsupport::probeDuration(main), 24, 0.3);
    EXPECT_EQ(testsupport::probe(main, "stream=nb_frames", "v:0"), "600");
}
