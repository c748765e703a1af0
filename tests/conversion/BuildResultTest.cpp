// Picture geometry, output paths, merge parts, threads, hooks and what a build writes back.
#include <cstdint>
#include <limits>

#include "BuilderFixture.h"

namespace brindle::conversion::test {
namespace {

// One row of the geometry table: the change made to a fresh task, and the filter chain and aspect
// the build must give for it. An empty filters text means that no -vf value is expected.
struct GeometryCase {
    const char* name;
    Tweak tweak;
    const char* filters; // value of -vf without quotes
    const char* aspect; // value of -aspect, "" when absent
};

TEST_F(BuilderTest, PictureGeometry)
{
    // Sets the stored size and the aspect separately, because the two may disagree: 320 x 240 with
    // an aspect of 1.5 has pixels that are not square. The aspect is text, so a row can also pass
    // something that is no number.
    auto src = [](TDVDItem& t, int w, int h, const char* aspect) {
        t.InWidth = w;
        t.InHeight = h;
        t.SrcAspect = aspect;
    };
    // Takes the edges of the kept area and not its size: left 100 and right 500 keep 400 columns.
    // The crop filter wants width:height:x:y, so the build has to subtract.
    auto crop = [](TDVDItem& t, int l, int r, int top, int b) {
        t.Effects.CropOn = true;
        t.CropRectLeft = l;
        t.CropRectRight = r;
        t.CropRectTop = top;
        t.CropRectBottom = b;
    };
    const std::vector<GeometryCase> cases = {
        {"crop keeps square pixels square",
         [&](TDVDItem& t) {
             // 500 - 100 and 440 - 40 give a 400 x 400 area. Its aspect becomes 1, not the 1.333
             // of the whole picture.
             src(t, 640, 480, "1.33333333333333");
             crop(t, 100, 500, 40, 440);
         },
         "crop=400:400:100:40,scale=400:400", "1"},
        {"a crop of the whole picture adds no crop filter",
         [&](TDVDItem& t) {
             // Crop is switched on here, but its edges are those of the picture, so the result
             // must equal that of no crop.
             src(t, 640, 480, "1.33333333333333");
             crop(t, 0, 640, 0, 480);
         },
         "scale=640:480", "1.33333333333333"},
        {"odd crop sizes are made even",
         [&](TDVDItem& t) {
             // The area is 334 - 1 = 333 by 204 - 3 = 201. The crop filter keeps these odd numbers
             // and the scale that follows brings them down to 332 x 200, so the aspect is 332 /
             // 200 = 1.66.
             src(t, 640, 480, "1.33333333333333");
             crop(t, 1, 334, 3, 204);
         },
         "crop=333:201:1:3,scale=332:200", "1.66"},
        {"a crop of a wide DVD title is widened to its shape on screen",
         [&](TDVDItem& t) {
             // The stored pixels of a wide title are not square, so the 700 columns are scaled to
             // 894 while the height stays. The aspect follows the scaled size: 894 / 480 = 1.8625.
             src(t, 720, 480, "1.5");
             t.AspectClass = 1;
             crop(t, 10, 710, 0, 480);
         },
         "crop=700:480:10:0,scale=894:480", "1.8625"},
        {"4:3 into 16:9 gets bars left and right",
         [&](TDVDItem& t) {
             // At 16:9 a height of 480 needs 480 * 16 / 9 = 853.3 columns, taken down to the even
             // 852. The bars share the difference: (852 - 640) / 2 = 106 on the left.
             src(t, 640, 480, "1.33333333333333");
             t.OutWidth = 1280;
             t.OutHeight = 720;
         },
         "pad=852:480:106:0:black,scale=1280:720", "1.77777777777778"},
        {"an unreadable source aspect falls back to the picture's shape",
         [&](TDVDItem& t) {
             // With "abc" as aspect the shape comes from 640 / 480, so the expected text is the
             // same as in the row before.
             src(t, 640, 480, "abc");
             t.OutWidth = 1280;
             t.OutHeight = 720;
         },
         "pad=852:480:106:0:black,scale=1280:720", "1.77777777777778"},
        {"16:9 into 4:3 gets bars above and below",
         [&](TDVDItem& t) {
             // The width stays and the height grows to 1920 * 3 / 4 = 1440, which puts the picture
             // (1440 - 1080) / 2 = 180 rows down. Scaling comes after padding, so pad sizes are in
             // source pixels.
             src(t, 1920, 1080, "1.77777777777778");
             t.OutWidth = 640;
             t.OutHeight = 480;
         },
         "pad=1920:1440:0:180:black,scale=640:480", "1.33333333333333"},
        {"a portrait picture into landscape",
         [&](TDVDItem& t) {
             // The height of 640 calls for 853.3 columns at 4:3, again cut to 852, and (852 - 480)
             // / 2 = 186 is the left bar.
             src(t, 480, 640, "0.75");
             t.OutWidth = 640;
             t.OutHeight = 480;
         },
         "pad=852:640:186:0:black,scale=640:480", "1.33333333333333"},
        {"avi recomputes the shape even at the same size",
         [&](TDVDItem& t) {
             // The source is shown at 1.5 but 320 x 240 is 1.333, so bars are added although no
             // size changes. The picture sits (268 - 240) / 2 = 14 rows down.
             src(t, 320, 240, "1.5");
             t.OutExt = ".avi";
         },
         "pad=320:268:0:14:black,scale=320:240", "1.33333333333333"},
        {"the same size elsewhere keeps the source aspect", [&](TDVDItem& t) { src(t, 320, 240, "1.5"); },
         "scale=320:240", "1.5"},
        {"merge mode recomputes the shape",
         [&](TDVDItem& t) {
             // The same source and result as the .avi row, reached through merge mode while the
             // extension stays as the fixture set it.
             src(t, 320, 240, "1.5");
             t.MergeThis = true;
         },
         "pad=320:268:0:14:black,scale=320:240", "1.33333333333333"},
        {"a chosen aspect", [&](TDVDItem& t) { t.AspectChoice = "16:9"; }, "scale=320:240", "16:9"},
        {"Auto is the source's aspect", [&](TDVDItem& t) { t.AspectChoice = "Auto"; }, "scale=320:240",
         "1.33333333333333"},
        {"a wide DVD title at its own size",
         [&](TDVDItem& t) {
             // Here the aspect is written as the ratio 16:9 and not as a decimal, and no bars are
             // added.
             src(t, 720, 480, "1.77777777777778");
             t.AspectClass = 1;
             t.OutExt = ".mpg";
         },
         "scale=720:480", "16:9"},
        {"a narrow DVD title at its own size",
         [&](TDVDItem& t) {
             src(t, 720, 480, "1.33333333333333");
             t.AspectClass = 0;
             t.OutExt = ".mpg";
         },
         "scale=720:480", "4:3"},
        {"a wide DVD title at a new size",
         [&](TDVDItem& t) {
             // With a new size the title loses its fixed ratio and is fitted like a file. Shown at
             // 16:9 it needs 480 * (16 / 9) / (4 / 3) = 640 rows, with 80 above the picture.
             src(t, 720, 480, "1.77777777777778");
             t.AspectClass = 1;
             t.OutWidth = 640;
             t.OutHeight = 480;
         },
         "pad=720:640:0:80:black,scale=640:480", "1.33333333333333"},
        {"audio only has neither filters nor aspect", [&](TDVDItem& t) { t.OutWidth = t.OutHeight = 0; }, "", ""},
    };
    // The task's own MergeThis flag is one half of merging; the run must be in merge mode too, so
    // such rows get these settings.
    RunSettings merging = settings_;
    merging.mergeMode = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TaskPtr t = task(c.tweak);
        OutputOptions o = build(*t, t->MergeThis ? merging : settings_);
        const std::string vf = valueOf(o.options, "-vf ");
        // The filter chain stands in quotes in the option string. The table leaves them out, and
        // they are added here unless the row expects no filter.
        EXPECT_EQ(vf, *c.filters ? std::string("\"") + c.filters + "\"" : "") << o.options;
        EXPECT_EQ(valueOf(o.options, "-aspect "), c.aspect) << o.options;
        // valueOf yields a single value, so a second -aspect would go unnoticed without this
        // count.
        EXPECT_LE(occurrences(o.options, "-aspect "), 1u) << o.options;
    }
}

// A size of 0 x 0 means sound alone. The options for picture size, frame rate and video bit rate
// must all be gone, not just set to zero.
TEST_F(BuilderTest, AudioOnlyOutput)
{
    TaskPtr t = task([](TDVDItem& t) {
        t.OutExt = ".wav";
        t.OutWidth = t.OutHeight = 0;
        t.Effects.Lightness = 20; // picture edits without a picture draw nothing
    });
    OutputOptions o = build(*t);
    // The match includes both spaces before -t, so a change in how the option pieces are joined
    // shows up here.
    EXPECT_NE(o.options.find(" -vn  -t "), std::string::npos) << o.options;
    EXPECT_EQ(o.options.find("-aspect "), std::string::npos) << o.options;
    EXPECT_EQ(o.options.find("-r "), std::string::npos) << o.options;
    EXPECT_EQ(o.options.find("-b:v "), std::string::npos) << o.options;
    // Lightness is set, yet neither hook may be asked for, since there is no picture to draw on.
    EXPECT_FALSE(o.videoInputHook);
    EXPECT_FALSE(o.videoOutputHook);
}

TEST_F(BuilderTest, OutputPathTakesTheFirstFreeName)
{
    const std::string first = out_ + "movie_avi_Output_1.mp4";
    // Builds a new task with the same wanted name on each call, so the files put on the disk in
    // between are what changes the answer.
    auto path = [&] {
        TaskPtr t = task([](TDVDItem& t) { t.OutputName = "movie_avi_Output_1"; });
        return build(*t).path;
    };
    EXPECT_EQ(path(), first);
    touch(first);
    // The number goes between the name and the extension, so the file keeps its type.
    EXPECT_EQ(path(), out_ + "movie_avi_Output_1_(new_1).mp4");
    touch(out_ + "movie_avi_Output_1_(new_1).mp4");
    EXPECT_EQ(path(), out_ + "movie_avi_Output_1_(new_2).mp4");
    // A link that leads nowhere is a name in use too.
    std::filesystem::create_symlink(dir_.file("nowhere"), out_ + "movie_avi_Output_1_(new_2).mp4");
    // std::filesystem::exists follows links and would report this name as free; the link itself
    // has to be looked at.
    EXPECT_EQ(path(), out_ + "movie_avi_Output_1_(new_3).mp4");
}

TEST_F(BuilderTest, OutputPathFolderAndName)
{
    struct Case {
        const char* name;
        std::string outputDir;
        std::string outputName;
        std::string expected;
    };
    // The output folder without its closing slash; the build must add the slash before it appends
    // the name.
    const std::string bare = out_.substr(0, out_.size() - 1);
    const std::string program = dir_.path().string() + "/";
    // std::string can repeat a single char, but the accented letter used below takes two bytes in
    // UTF-8, hence this helper.
    const auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += s;
        return out;
    };
    // The long names show a limit of 250 bytes for the whole file name: 246 + 4 for ".mp4". For
    // the two-byte letter 123 * 2 = 246 comes out the same, so the limit counts bytes and not
    // characters.
    const std::vector<Case> cases = {
        {"separator added", bare, "clip", out_ + "clip.mp4"},
        {"extension of the name removed", out_, "clip.part1", out_ + "clip.mp4"},
        {"folders in the name stay out", out_, "../../elsewhere/clip", out_ + "clip.mp4"},
        {"no folder means the default output folder", "", "clip", program + "clip.mp4"},
        {"control characters replaced", out_, "two\nlines\tand\x7f", out_ + "two_lines_and_.mp4"},
        {"a name past the file system's limit, with room for the temporary suffix, is cut", out_, std::string(300, 'n'),
         out_ + std::string(246, 'n') + ".mp4"},
        {"cut between characters, never inside one", out_, repeat("\xc3\xa9", 150),
         out_ + repeat("\xc3\xa9", 123) + ".mp4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunSettings rs = settings_;
        rs.outputDir = c.outputDir;
        TaskPtr t = task([&](TDVDItem& t) { t.OutputName = c.outputName; });
        EXPECT_EQ(build(*t, rs).path, c.expected);
    }
    // The suffix of a taken name and the extension survive the cut.
    touch(out_ + std::string(246, 'n') + ".mp4");
    TaskPtr t = task([](TDVDItem& t) { t.OutputName = std::string(300, 'n'); });
    // "_(new_1)" takes 8 bytes, so the name itself shrinks to 238: 238 + 8 + 4 = 250 again.
    // Cutting after the suffix was added would lose the suffix and give the taken name once more.
    EXPECT_EQ(build(*t, settings_).path, out_ + std::string(238, 'n') + "_(new_1).mp4");
}

TEST_F(BuilderTest, MergePartsAndJoin)
{
    RunSettings rs = settings_;
    rs.mergeMode = true;
    // Parts of a merge go to a folder of their own under a fixed name; neither the output folder
    // nor the task's name plays a part.
    const std::string part = dir_.path().string() + "/MergeVideo/Merge_Temp.mp4";
    EXPECT_EQ(mergeFolder(), dir_.path().string() + "/MergeVideo/");

    // Reading the common values leaves the merge list alone.
    TaskPtr t = task([](TDVDItem& t) { t.MergeThis = true; });
    // With this purpose the path is worked out as usual but not noted in the run state. A part
    // noted here would be joined twice after the real build.
    auto common = buildOutputOptions(*t, rs, state_, BuildPurpose::CommonValues);
    ASSERT_TRUE(common);
    EXPECT_EQ(common->path, part);
    EXPECT_TRUE(state_.mergeList.empty());

    OutputOptions o = build(*t, rs);
    EXPECT_EQ(o.path, part);
    // A single part is an ordinary output with its streams mapped; join stays off for it.
    EXPECT_FALSE(o.join);
    EXPECT_NE(o.options.find(" -map 0:v -map 0:1"), std::string::npos) << o.options;
    std::filesystem::create_directories(mergeFolder());
    // Without the file on disk the second part would get the same path and overwrite the first.
    touch(part); // the engine creates the part as soon as the output is set
    TaskPtr second = task([](TDVDItem& t) { t.MergeThis = true; });
    EXPECT_EQ(build(*second, rs).path, dir_.path().string() + "/MergeVideo/Merge_Temp_(new_1).mp4");
    // Both paths are in the list in the order of the builds.
    EXPECT_EQ(state_.mergeList,
              (std::vector<std::string>{part, dir_.path().string() + "/MergeVideo/Merge_Temp_(new_1).mp4"}));

    // A task outside the merge while merging is on joins its inputs and maps nothing.
    TaskPtr joined = task(nullptr);
    OutputOptions j = build(*joined, rs);
    // Merge mode is on in the run but MergeThis is not set on the task. Its output goes to the
    // normal folder under its own name.
    EXPECT_TRUE(j.join);
    EXPECT_EQ(j.options.find("-map "), std::string::npos) << j.options;
    EXPECT_EQ(j.path, out_ + "movie_mp4_Output_1.mp4");
    // Still the two parts from before: a joining task is not a part itself.
    EXPECT_EQ(state_.mergeList.size(), 2u);
}

// Checks two separate things: the -threads value in the options, and the number of threads added
// to the run state. They need not agree; .mkv at 640 on 4 cores has no -threads but adds 8.
TEST_F(BuilderTest, ThreadDemand)
{
    struct Case {
        const char* ext;
        const char* videoCodec;
        int outWidth; // -1 keeps the size (stream copy where possible)
        int cores;
        const char* threads; // value of -threads, "" when absent
        int demand;
    };
    const Case cases[] = {
        {".mp4", "", 640, 4, "4", 4},     {".mp4", "", 640, 1, "", 0}, {".mkv", "", 640, 4, "4", 8},
        {".mkv", "", -1, 2, "", 2},       {".mov", "", 640, 2, "", 2}, {".m4v", "MPEG4", 640, 3, "", 0},
        {".m4v", "DIVX", 640, 3, "", 3},  {".mov", "", 640, 1, "", 1}, {".avi", "XVID", 640, 4, "", 0},
        {".avi", "x264", 640, 2, "2", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ext) + " " + c.videoCodec + " " + std::to_string(c.cores));
        RunSettings rs = settings_;
        rs.coreCount = c.cores;
        // A new state for each row, because the demand is added to whatever the state holds
        // already.
        RunState state;
        TaskPtr t = task([&](TDVDItem& t) {
            t.OutExt = c.ext;
            // An empty codec name leaves the choice to the build. The .m4v and .avi rows differ by
            // the codec alone: MPEG4 and XVID add nothing, DIVX and x264 add the number of cores.
            t.OutVideoCodec = c.videoCodec;
            t.OutWidth = c.outWidth;
        });
        auto o = buildOutputOptions(*t, rs, state);
        ASSERT_TRUE(o);
        EXPECT_EQ(valueOf(o->options, "-threads "), c.threads) << o->options;
        EXPECT_EQ(state.threadDemand, c.demand);
    }
    // The demand adds up over a batch.
    RunSettings rs = settings_;
    rs.coreCount = 3;
    for (int i = 0; i < 2; ++i) {
        TaskPtr t = task([](TDVDItem& t) {
            t.OutExt = ".mkv";
            t.OutWidth = 640;
        });
        build(*t, rs);
    }
    // Each .mkv that gets a new size adds twice the cores, 3 * 2 = 6, and two of them in the
    // fixture's shared state make 12.
    EXPECT_EQ(state_.threadDemand, 12);
}

TEST_F(BuilderTest, EncoderThreadsAndTheUsefulRateFitTheEncoderAndPicture)
{
    struct Case {
        const char* name;
        Tweak tweak;
        int cores;
        const char* threads; // value of -threads:v, "" when absent
        const char* rate; // value of -b:v
    };
    // Input and output get the same size, so scaling plays no part and a row depends on the
    // encoder, picture, rate and cores.
    auto size = [](TDVDItem& t, const char* ext, int w, int h, int fps) {
        t.OutExt = ext;
        t.InWidth = t.OutWidth = w;
        t.InHeight = t.OutHeight = h;
        t.SrcFps = fps;
        t.SrcAspect = "1.77777777777778";
    };
    // In the first row 1920 * 1080 * 30 / 10 = 6220800, which matches the expected 6220k. Slices:
    // 360 rows are 23 macroblock rows, and 23 / 5 gives 4 threads; 576 rows are 36, and 36 / 5
    // gives 7. Fewer cores lower the number, as the rows with 4 cores and 1 core show.
    const Case cases[] = {
        // VP8 from H.264: twice the source's rate asked, held at what libvpx can use.
        {"vp8 1080p", [&](TDVDItem& t) { size(t, ".webm", 1920, 1080, 30), t.SrcVideoBitrate = 6597000; }, 10, "6",
         "6220k"},
        {"vp8 1080p, four cores", [&](TDVDItem& t) { size(t, ".webm", 1920, 1080, 30), t.SrcVideoBitrate = 6597000; },
         4, "4", "6220k"},
        {"vp8 under the ceiling", [&](TDVDItem& t) { size(t, ".webm", 640, 360, 25), t.SrcVideoBitrate = 200000; }, 10,
         "6", "200k"},
        {"vp8, a rate the user chose",
         [&](TDVDItem& t) {
             size(t, ".webm", 1920, 1080, 30);
             // This is well above the 6220k of the same picture in the first row, and is still
             // passed on as it is: the ceiling does not touch a rate set on the task.
             t.OutVideoBitrate = 13000000;
         },
         10, "6", "13000k"},
        // MPEG-4 and MPEG-2 thread by slices of at least five macroblock rows.
        {"mpeg4 360 rows", [&](TDVDItem& t) { size(t, ".avi", 640, 360, 25), t.OutVideoCodec = "MPEG4"; }, 10, "4",
         "1000k"},
        {"mpeg4 one core", [&](TDVDItem& t) { size(t, ".avi", 640, 360, 25), t.OutVideoCodec = "MPEG4"; }, 1, "1",
         "1000k"},
        {"mpeg2 576 rows", [&](TDVDItem& t) { size(t, ".mpg", 720, 576, 25); }, 10, "7", "1000k"},
        {"copied video", [&](TDVDItem& t) { t.OutExt = ".mp4"; }, 10, "", "500k"},
        {"no video", [&](TDVDItem& t) { t.OutExt = ".mp3", t.VideoStreamCount = 0; }, 10, "", "500k"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunSettings rs = settings_;
        rs.coreCount = c.cores;
        RunState state;
        TaskPtr t = task(c.tweak);
        auto o = buildOutputOptions(*t, rs, state);
        ASSERT_TRUE(o);
        EXPECT_EQ(valueOf(o->options, "-threads:v "), c.threads) << o->options;
        EXPECT_EQ(valueOf(o->options, "-b:v "), c.rate) << o->options;
        // A rate lowered to the ceiling must replace the first one. Two -b:v options would leave
        // it to the engine which one counts.
        EXPECT_EQ(occurrences(o->options, "-b:v "), 1u) << o->options;
        // Threads given by -threads:v are not counted in the demand of the run.
        EXPECT_EQ(state.threadDemand, 0);
    }
}

// The input hook works on the picture before it is scaled, the output hook after. Drawing on the
// smaller of the two means fewer pixels to change, and at equal size the output is taken.
TEST_F(BuilderTest, HooksDrawOnTheSmallerPicture)
{
    struct Case {
        const char* name;
        Tweak tweak;
        bool edited, in, out;
    };
    const std::vector<Case> cases = {
        {"no edits", nullptr, false, false, false},
        {"a trim is no picture edit", [](TDVDItem& t) { t.TrimStart = 500000; }, false, false, false},
        {"a larger output",
         [](TDVDItem& t) {
             // The output is larger than the source, so the edit is drawn before the picture is
             // scaled up.
             t.Effects.Lightness = 10;
             t.OutWidth = 640;
             t.OutHeight = 480;
         },
         true, true, false},
        {"the same size", [](TDVDItem& t) { t.Effects.Sharpen = 2; }, true, false, true},
        {"a smaller output",
         [](TDVDItem& t) {
             // 160 x 120 is below the source size, so the drawing waits until the picture has been
             // scaled down.
             t.Effects.Rotation = 90;
             t.OutWidth = 160;
             t.OutHeight = 120;
         },
         true, false, true},
        {"a crop",
         [](TDVDItem& t) {
             t.Effects.CropOn = true;
             t.CropRectRight = 200;
             t.CropRectBottom = 200;
         },
         true, false, true},
        {"a sketch",
         [](TDVDItem& t) {
             t.Effects.Sketch = true;
             t.OutWidth = 640;
             t.OutHeight = 480;
         },
         true, true, false},
        {"no picture",
         [](TDVDItem& t) {
             // The edited flag follows the effects and stays true even with no picture, so it does
             // not tell whether a hook is in use.
             t.Effects.Mosaic = 8;
             t.OutWidth = t.OutHeight = 0;
         },
         true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TaskPtr t = task(c.tweak);
        OutputOptions o = build(*t);
        EXPECT_EQ(o.videoInputHook, c.in);
        EXPECT_EQ(o.videoOutputHook, c.out);
        // The flag is written to the task by the build, so it can be read after build has
        // returned.
        EXPECT_EQ(t->PictureEdited, c.edited);
    }
}

// The size is written back; the codec names stay as the user saw them (the list and the saved
// task list show them), while the options name the encoders.
TEST_F(BuilderTest, WritesBackTheSizeButKeepsTheCodecNames)
{
    // The names as they stand in the task before the build, next to the encoders the options must
    // name. The first two are also the names expected after it.
    struct Case {
        const char* videoIn;
        const char* audioIn;
        const char* videoEncoder; // -c:v
        const char* audioEncoder; // -c:a
    };
    // "Smart Fit", "-1" and the empty name all leave the choice open and end in a stream copy
    // here. XviD has to be encoded, and Mp3 becomes aac for this output.
    const Case cases[] = {
        {"H264", "AAC", "copy", "copy"},   {"Smart Fit", "-1", "copy", "copy"}, {"XviD", "Mp3", "libxvid", "aac"},
        {"", "Smart Fit", "copy", "copy"}, {"mpeg4", "aac", "mpeg4", "copy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.videoIn) + "/" + c.audioIn);
        TaskPtr t = task([&](TDVDItem& t) {
            t.OutVideoCodec = c.videoIn;
            t.OutAudioCodec = c.audioIn;
            // The build must clear the flag when there is no edit, not merely set it when there is
            // one.
            t.PictureEdited = true; // stale from an earlier build
        });
        const OutputOptions o = build(*t);
        EXPECT_EQ(t->OutVideoCodec, c.videoIn);
        EXPECT_EQ(t->OutAudioCodec, c.audioIn);
        EXPECT_EQ(valueOf(o.options, "-c:v "), c.videoEncoder) << o.options;
        EXPECT_EQ(valueOf(o.options, "-c:a "), c.audioEncoder) << o.options;
        // The size in use replaces what the task held, so code that reads the task after the build
        // finds real numbers.
        EXPECT_EQ(t->OutWidth, 320);
        EXPECT_EQ(t->OutHeight, 240);
        EXPECT_FALSE(t->PictureEdited);
    }
    TaskPtr edited = task([](TDVDItem& t) {
        t.Effects.Emboss = 1;
        t.OutWidth = 640;
    });
    build(*edited);
    EXPECT_TRUE(edited->PictureEdited);
    EXPECT_EQ(edited->OutWidth, 640);
    // The width alone was changed. The height comes out as 240 and is not scaled along with the
    // 640.
    EXPECT_EQ(edited->OutHeight, 240);
}

TEST_F(BuilderTest, StreamSelection)
{
    // The number that counts is the 2 behind the 73 spaces, not the 1 right after the comma; the
    // expected map is 0:2.
    const std::string dvdLabel = "English,AC3,48KHz,6ch,1" + std::string(73, ' ') + "2";
    struct Case {
        const char* name;
        Tweak tweak;
        bool dvdMode;
        // Ends in -vf in the rows below, so the match also proves that no further map stands
        // between the last expected option and the filters.
        std::string expected; // options after "-t 2"
    };
    const std::vector<Case> cases = {
        {"file entry", nullptr, false, " -map 0:v -map 0:1 -vf"},
        {"second audio stream",
         [](TDVDItem& t) {
             // Index 1 picks the second entry, and the stream is the number after its last comma,
             // 3. The comma before "5.1" must not end the search, and the space before the 3 is
             // skipped.
             t.AudioList = {"English aac, 44100 Hz, stereo,1", "French ac3, 48000 Hz, 5.1, 3"};
             t.AudioIndex = 1;
         },
         false, " -map 0:v -map 0:3 -vf"},
        {"DVD label with its engine index at the end", [&](TDVDItem& t) { t.AudioList = {dvdLabel}; }, true,
         " -map 0:v -map 0:2 -vf"},
        // An entry without an engine index maps nothing: stream 0 is the picture (or a DVD's
        // navigation data), so "-map 0:0" would drop the sound.
        {"entry without a number", [](TDVDItem& t) { t.AudioList = {"Language 2"}; }, false, " -vf"},
        {"entry with text after its comma", [](TDVDItem& t) { t.AudioList = {"English, stereo"}; }, false, " -vf"},
        {"entry with a non-integer after its comma", [](TDVDItem& t) { t.AudioList = {"English,5.1"}; }, false, " -vf"},
        {"DVD track the probe tied to no stream",
         [](TDVDItem& t) {
             // The labels end in a number, but it follows "48KHz" and not a comma of its own. It
             // is no stream index, so nothing is mapped.
             t.AudioList = {"English,AC3,48KHz 1", "German,AC3,48KHz 2"};
         },
         true, " -vf"},
        {"DVD title whose probe failed", [](TDVDItem& t) { t.AudioList = {"Error."}; }, true, " -vf"},
        {"DVD title with its sound disabled", [](TDVDItem& t) { t.AudioIndex = -1; }, true, " -an -vf"},
        {"no sound", [](TDVDItem& t) { t.AudioList = {"None"}; }, false, " -vf"},
        {"no choice", [](TDVDItem& t) { t.AudioIndex = 3; }, false, " -vf"},
        {"no choice below the list", [](TDVDItem& t) { t.AudioIndex = -1; }, false, " -vf"},
        {"no video stream", [](TDVDItem& t) { t.VideoStreamCount = 0; }, false, " -vf"},
        {"subtitles off", [](TDVDItem& t) { t.SubtitleIndex = NoSubtitles; }, false, " -sn -map 0:v -map 0:1 -vf"},
        {"a chosen subtitle is none outside Matroska",
         [](TDVDItem& t) {
             // Entry 2 names stream 3, and still no "-map 0:3" may appear, as this output is not
             // .mkv.
             t.SubtitleList = {"None", "English,2", "French,3"};
             t.SubtitleIndex = 2;
         },
         false, " -map 0:v -map 0:1 -vf"},
        {"mkv keeps the chosen subtitle",
         [](TDVDItem& t) {
             // The same list and choice as in the row above; with .mkv the subtitle is copied and
             // mapped after picture and sound.
             t.OutExt = ".mkv";
             t.SubtitleList = {"None", "English,2", "French,3"};
             t.SubtitleIndex = 2;
         },
         false, " -c:s copy -map 0:v -map 0:1 -map 0:3 -vf"},
        {"DVD subtitles are left to the title", [](TDVDItem& t) { t.SubtitleIndex = 1; }, true,
         " -map 0:v -map 0:1 -vf"},
        {"mkv keeps subtitles", [](TDVDItem& t) { t.OutExt = ".mkv"; }, false, " -c:s copy -map 0:v -map 0:1 -vf"},
        {"mkv with subtitles off",
         [](TDVDItem& t) {
             // Switching subtitles off wins over the .mkv rule: -sn takes the place of "-c:s
             // copy".
             t.OutExt = ".mkv";
             t.SubtitleIndex = NoSubtitles;
         },
         false, " -sn -map 0:v -map 0:1 -vf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunSettings rs = settings_;
        rs.dvdMode = c.dvdMode;
        std::string o = options(c.tweak, &rs);
        const size_t t = o.find(" -t 2");
        // Has to stop the test: npos + 5 wraps round to 4, and the comparison would then run on
        // unrelated text.
        ASSERT_NE(t, std::string::npos) << o;
        // " -t 2" is 5 characters long, so the comparison starts just behind it.
        EXPECT_EQ(o.substr(t + 5, c.expected.size()), c.expected) << o;
    }
}

// Trim points are in microseconds and -t holds the length, not the end: 1750000 - 500000 = 1250000
// gives "1.25". Zeros at the end are dropped, so two whole seconds read "2".
TEST_F(BuilderTest, Cut)
{
    struct Case {
        int64_t start, end;
        const char* t;
    };
    const Case cases[] = {{0, 2000000, "2"}, {500000, 1750000, "1.25"}, {0, 3723040000, "3723.04"}};
    for (const auto& c : cases) {
        std::string o = options([&](TDVDItem& t) {
            t.TrimStart = c.start;
            t.TrimEnd = c.end;
        });
        EXPECT_EQ(valueOf(o, "-t "), c.t) << o;
    }
}

// The start of the trim goes to the input as -ss, in seconds, and is left out when it is 0.
// Formats treated as sound files also get -vn, which keeps cover pictures from being read as
// video; M4A is not among them.
TEST_F(BuilderTest, InputOptions)
{
    struct Case {
        const char* format;
        int64_t trimStart;
        const char* expected;
    };
    // The format names come in upper and lower case, and "flac" must be recognised as well as
    // "MP3".
    const Case cases[] = {
        {"MP3", 0, " -vn"}, {"flac", 0, " -vn"}, {"AIFF", 0, " -vn"},          {"MKA", 1500000, " -vn -ss 1.5"},
        {"MP4", 0, ""},     {"M4A", 0, ""},      {"AVI", 62000000, " -ss 62"}, {"DVD", 250000, " -ss 0.25"},
        {"", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        TaskPtr t = task([&](TDVDItem& t) {
            t.SrcFormat = c.format;
            t.TrimStart = c.trimStart;
        });
        InputOptions in = buildInputOptions(*t);
        EXPECT_EQ(in.fileName, "/media/movie.mp4");
        EXPECT_EQ(in.options, c.expected);
    }
}

// Nonsense facts from a damaged source or a broken profile still give a usable string.
TEST_F(BuilderTest, DegenerateTasksStillBuild)
{
    // The rows aim at divisions, roundings and products in the size and rate calculations. No
    // exact options are expected, just a build that ends with a path in the output folder.
    const std::vector<std::pair<const char*, Tweak>> cases = {
        {"zero source height",
         [](TDVDItem& t) {
             // Width divided by this height has no finite result, and the aspect text "0" offers
             // no way out either.
             t.InHeight = 0;
             t.SrcAspect = "0";
             t.OutWidth = 640;
             t.OutHeight = 480;
         }},
        {"zero source size",
         [](TDVDItem& t) {
             t.InWidth = t.InHeight = 0;
             // "nan" is read as a number by the usual text conversions, so a check for unreadable
             // text alone does not catch it. Comparisons with it are false.
             t.SrcAspect = "nan";
             t.OutWidth = 640;
             t.OutHeight = 480;
         }},
        {"no picture at all",
         [](TDVDItem& t) {
             t.InWidth = t.InHeight = -1;
             t.SrcVideoCodec.clear();
             t.VideoStreamCount = 0;
         }},
        {"infinite aspect",
         [](TDVDItem& t) {
             // Like "nan" this can pass as a number, and a width worked out from it does not fit
             // an integer.
             t.SrcAspect = "inf";
             t.OutWidth = 640;
             t.OutHeight = 360;
         }},
        {"negative aspect",
         [](TDVDItem& t) {
             t.SrcAspect = "-1";
             t.OutWidth = 640;
             t.OutHeight = 360;
         }},
        {"inverted crop",
         [](TDVDItem& t) {
             // The edges are swapped, so the area would be 10 - 300 = -290 columns by 5 - 200 =
             // -195 rows.
             t.Effects.CropOn = true;
             t.CropRectLeft = 300;
             t.CropRectRight = 10;
             t.CropRectTop = 200;
             t.CropRectBottom = 5;
         }},
        {"one-line crop",
         [](TDVDItem& t) {
             // The area is a single row high. Rounding down to an even number, as for other odd
             // crops, would leave a height of 0.
             t.Effects.CropOn = true;
             t.CropRectRight = 320;
             t.CropRectTop = 100;
             t.CropRectBottom = 101;
         }},
        {"portrait with a zero aspect term",
         [](TDVDItem& t) {
             // A portrait picture combined with a negative aspect, so the sign is wrong in the
             // branch for tall pictures too.
             t.InWidth = 240;
             t.InHeight = 320;
             t.SrcAspect = "-0.25";
             t.OutWidth = 640;
             t.OutHeight = 480;
         }},
        {"no extension", [](TDVDItem& t) { t.OutExt.clear(); }},
        {"a bare dot", [](TDVDItem& t) { t.OutExt = "."; }},
        {"empty audio list", [](TDVDItem& t) { t.AudioList.clear(); }},
        {"huge bit rates",
         [](TDVDItem& t) {
             // The largest 64-bit value: doubling it, or adding to it in order to round, would
             // overflow.
             t.SrcVideoBitrate = INT64_MAX;
             t.SrcAudioBitrate = INT64_MAX;
             t.OutVideoCodec = "MPEG4";
         }},
        {"garbage frame rate", [](TDVDItem& t) { t.SrcFps = std::numeric_limits<double>::quiet_NaN(); }},
    };
    for (const auto& [name, tweak] : cases) {
        SCOPED_TRACE(name);
        TaskPtr t = task(tweak);
        OutputOptions o = build(*t);
        EXPECT_FALSE(o.path.empty());
        // rfind with position 0 looks for a match at the very start, so this says that the path
        // begins with the output folder.
        EXPECT_EQ(o.path.rfind(out_, 0), 0u) << o.path;
    }
}

} // namespace
} // namespace brindle::conversion::test
