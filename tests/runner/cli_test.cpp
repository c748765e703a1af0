// brindle-cli as a user runs it: a copy of the program in a folder of its own, so the settings it
// writes land there.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "AddFiles.h"
#include "CliFront.h"
#include "IniFile.h"
#include "MediaMarks.h"
#include "ProfileList.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::quote;

struct Result {
    int status = -1;
    std::string out, err;
};

class CliTest : public ::testing::Test {
protected:
    CliTest()
    {
        fs::copy_file(fs::path(BRINDLE_PROGRAM_DIR) / "brindle-cli", dir.path() / "brindle-cli");
        fs::copy_file(testsupport::sourceDir() / "resources" / "format.dat", dir.path() / "format.dat");
        std::string error;
        EXPECT_TRUE(catalogue.loadCatalogue(dir.path() / "format.dat", &error)) << error;
    }

    Result cli(const std::string& args, const std::string& env = "")
    {
        Result r;
        const std::string errFile = dir.file("stderr.txt");
        r.status = testsupport::run("cd " + quote(dir.path().string()) + " && " + env + " ./brindle-cli " + args +
                                        " 2>" + quote(errFile),
                                    &r.out);
        std::ifstream in(errFile);
        std::stringstream ss;
        ss << in.rdbuf();
        r.err = ss.str();
        return r;
    }

    // Starts the program in the background with stdout and stderr in files; its process id.
    pid_t start(const std::string& args, const std::string& env = "")
    {
        const std::string command = "cd " + quote(dir.path().string()) + " && " + env + " exec ./brindle-cli " + args +
            " >" + quote(dir.file("stdout.txt")) + " 2>" + quote(dir.file("stderr.txt"));
        fs::remove(dir.path() / "stdout.txt"); // what an earlier run wrote must not be read as this one's
        const pid_t pid = testsupport::start(command);
        EXPECT_GT(pid, 0);
        return pid;
    }
    std::string fileText(const std::string& name) const
    {
        std::ifstream in(dir.file(name));
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Waits (a generous limit) until the program's stdout holds `text`.
    bool waitForOutput(const std::string& text)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!fs::exists(dir.path() / "stdout.txt") || fileText("stdout.txt").find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    static int exitStatus(pid_t pid) { return testsupport::exitStatus(pid); }

    static std::vector<std::string> linesOf(const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    testsupport::TempDir dir;
    brindle::ProfileList catalogue;
};

TEST_F(CliTest, ListsProfilesByPage)
{
    Result all = cli("--list-profiles");
    ASSERT_EQ(all.status, 0) << all.err;
    const auto lines = linesOf(all.out);
    ASSERT_EQ(static_cast<int>(lines.size()), catalogue.size());
    for (int i = 0; i < catalogue.size(); ++i)
        EXPECT_EQ(lines[i],
                  std::to_string(i) + "\t" + brindle::CategoryNames[catalogue[i].CategoryId] + "\t" +
                      catalogue[i].Name);

    Result audio = cli("--list-profiles audio");
    ASSERT_EQ(audio.status, 0);
    const auto audioLines = linesOf(audio.out);
    EXPECT_FALSE(audioLines.empty());
    for (const std::string& line : audioLines)
        EXPECT_NE(line.find("\tAudio\t"), std::string::npos) << line;

    Result unknown = cli("--list-profiles Gramophone");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("unknown category \"Gramophone\""), std::string::npos) << unknown.err;
}

TEST_F(CliTest, ConvertsWithTheChosenProfileAndRemembersIt)
{
    const std::string clip = testsupport::makeClip("cli.avi", "-c:v mpeg4 -c:a aac");
    const std::string out = dir.file("out");
    Result r = cli("--profile \"mp4 video (mpeg-4)\" --output " + quote(out) + " --batch 1 " + quote(clip));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = linesOf(r.out);
    ASSERT_FALSE(lines.empty());
    const std::string file = lines.back(); // the results come last, one path a line
    EXPECT_EQ(fs::path(file).parent_path(), fs::path(out));
    EXPECT_EQ(testsupport::probe(file, "stream=codec_name", "v:0"), "mpeg4");
    EXPECT_NE(r.out.find("done  cli.avi"), std::string::npos) << r.out; // plain progress lines

    // The profile becomes the desktop program's current one; the one-off folder is not stored.
    brindle::IniFile ini(dir.path() / "Se001.ini");
    const int index = static_cast<int>(ini.readInt("ProFiles", "Default", -1));
    EXPECT_EQ(catalogue[index].Name, "MP4 Video (MPEG-4)");
    EXPECT_EQ(ini.readInt("ProFiles", "Recent_1", -1), index);
    EXPECT_FALSE(ini.readRaw("Setup", "OutputDIR"));
}

// Each output of a run with --normalize-loudness reaches the level asked for, whatever its
// source's; the stored choice stays off.
TEST_F(CliTest, NormalizesLoudnessWhenAsked)
{
    const std::string quiet =
        testsupport::makeMedia("cli_quiet.wav", "-f lavfi -i \"sine=f=440:d=3,volume=-13dB\" -ac 2");
    const std::string loud = testsupport::makeMedia("cli_loud.wav", "-f lavfi -i \"sine=f=440:d=3,volume=12dB\" -ac 2");
    const std::string out = dir.file("out");
    Result r = cli("--profile \"MP3 Audio\" --normalize-loudness -20 --output " + quote(out) + " " + quote(quiet) +
                   " " + quote(loud));
    ASSERT_EQ(r.status, 0) << r.err;
    int checked = 0;
    for (const auto& file : linesOf(r.out)) {
        if (fs::path(file).extension() != ".mp3")
            continue;
        std::string meter;
        testsupport::run("ffmpeg -nostdin -v info -i " + quote(file) + " -af ebur128 -f null - 2>&1", &meter);
        const size_t i = meter.find("I:", meter.rfind("Summary:"));
        ASSERT_NE(i, std::string::npos) << meter;
        EXPECT_NEAR(std::atof(meter.c_str() + i + 2), -20, 1.0) << file;
        ++checked;
    }
    EXPECT_EQ(checked, 2) << r.out;
    brindle::IniFile ini(dir.path() / "Se001.ini");
    EXPECT_FALSE(ini.readRaw("Setup", "NormalizeLoudness"));
}

// A target size is met within 3 % under and 1 % over by H.264 in two passes (MP4, and MKV with
// its AC-3 sound) and by MPEG-4 held by its buffer; a target too small for the picture is refused
// with the smallest sensible size and nothing is written.
TEST_F(CliTest, TargetSizeIsMet)
{
    const std::string busy =
        testsupport::makeMedia("cli_busy720.mp4",
                               "-f lavfi -i \"testsrc2=size=1280x720:rate=30,noise=alls=8:allf=t\" -f lavfi -i "
                               "\"sine=f=440:sample_rate=48000\" -t 8 -c:v libx264 -preset ultrafast -crf 18 -c:a aac");
    struct Case {
        const char* profile;
        const char* target;
        double bytes;
    };
    for (const Case& c : {Case{"MP4 Video (H.264)", "2MB", 2e6}, Case{"MKV Video (H.264)", "2.5MB", 2.5e6},
                          Case{"MP4 Video (MPEG-4)", "4MB", 4e6}}) {
        const std::string out = dir.file(std::string("target_") + c.target);
        Result r = cli(std::string("--profile \"") + c.profile + "\" --target-size " + c.target + " --output " +
                       quote(out) + " " + quote(busy));
        ASSERT_EQ(r.status, 0) << c.profile << "\n" << r.err;
        const auto lines = linesOf(r.out);
        ASSERT_FALSE(lines.empty()) << r.out;
        const double size = static_cast<double>(fs::file_size(lines.back()));
        EXPECT_GE(size, c.bytes * 0.97) << c.profile;
        EXPECT_LE(size, c.bytes * 1.01) << c.profile;
        EXPECT_NEAR(testsupport::probeDuration(lines.back()), 8.0, 0.2) << c.profile;
    }
    const std::string out = dir.file("target_small");
    Result r = cli("--profile \"MP4 Video (H.264)\" --target-size 200KB --output " + quote(out) + " " + quote(busy));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("The target size 200 KB is too small for a watchable picture of cli_busy720.mp4: the "
                         "smallest sensible size is 500 KB."),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(!fs::exists(out) || fs::is_empty(out));
}

// A quality level holds H.264 at its rate factor and MPEG-4 at its quantiser: each output
// decodes whole at the source's length, a better (lower) level makes the larger file, and a
// level out of range or beside a target size is refused before anything is written.
TEST_F(CliTest, QualityLevelDecidesTheSize)
{
    const std::string busy =
        testsupport::makeMedia("cli_busy360.mp4",
                               "-f lavfi -i \"testsrc2=size=640x360:rate=25,noise=alls=8:allf=t\" -f lavfi -i "
                               "\"sine=f=440:sample_rate=48000\" -t 4 -c:v libx264 -preset ultrafast -crf 16 -c:a aac");
    struct Case {
        const char* profile;
        const char* option; // what the level becomes for this encoder
    };
    for (const Case& c : {Case{"MP4 Video (H.264)", "-crf 20"}, Case{"MP4 Video (MPEG-4)", "-q:v 3"}}) {
        SCOPED_TRACE(c.profile);
        std::vector<double> sizes;
        for (const char* level : {"20", "32"}) {
            const std::string out = dir.file(std::string("quality_") + level + (c.option[1] == 'c' ? "_h264" : "_m4"));
            Result r = cli(std::string("--profile \"") + c.profile + "\" --quality-level " + level +
                           " --show-options --output " + quote(out) + " " + quote(busy));
            ASSERT_EQ(r.status, 0) << r.err;
            if (std::string(level) == "20") {
                EXPECT_NE(r.err.find(c.option), std::string::npos) << r.err;
            }
            EXPECT_EQ(r.err.find("-b:v"), std::string::npos) << r.err;
            const auto lines = linesOf(r.out);
            ASSERT_FALSE(lines.empty()) << r.out;
            std::string decodeErrors;
            EXPECT_EQ(testsupport::run("ffmpeg -v error -i " + quote(lines.back()) + " -f null - 2>&1", &decodeErrors),
                      0);
            EXPECT_EQ(decodeErrors, "");
            EXPECT_NEAR(testsupport::probeDuration(lines.back()), 4.0, 0.2);
            EXPECT_EQ(testsupport::probe(lines.back(), "stream=nb_frames", "v:0"), "100");
            sizes.push_back(static_cast<double>(fs::file_size(lines.back())));
        }
        ASSERT_EQ(sizes.size(), 2u);
        EXPECT_GT(sizes[0], sizes[1] * 1.3) << sizes[0] << " at 20, " << sizes[1] << " at 32";
    }
    for (const char* bad : {"52", "-1", "high"}) {
        const std::string out = dir.file(std::string("quality_bad") + bad);
        Result r = cli(std::string("--quality-level ") + bad + " --output " + quote(out) + " " + quote(busy));
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_NE(r.err.find(std::string("--quality-level takes a level from 0 (the best) to 51, not \"") + bad + "\""),
                  std::string::npos)
            << r.err;
        EXPECT_TRUE(!fs::exists(out) || fs::is_empty(out));
    }
    Result both =
        cli("--quality-level 23 --target-size 2MB --output " + quote(dir.file("quality_both")) + " " + quote(busy));
    EXPECT_EQ(both.status, 2);
    EXPECT_NE(both.err.find("--target-size and --quality-level cannot both decide the rate"), std::string::npos)
        << both.err;
}

// The size a row promises is what the conversion writes, within 15 %, on the catalogue's main
// profiles: the same rates, from the same rule. The source is noisy so every encoder needs the
// whole rate it is given, its sound noise so the sound encoders do too.
TEST_F(CliTest, WrittenSizeIsTheEstimatedOne)
{
    const std::string busy = testsupport::makeMedia(
        "cli_estimate360.mp4",
        "-f lavfi -i \"testsrc2=size=640x360:rate=25,noise=alls=24:allf=t+u\" -f lavfi -i "
        "\"anoisesrc=color=pink:sample_rate=44100:amplitude=0.3\" -t 10 -ac 2 -c:v libx264 -preset ultrafast "
        "-b:v 1500k -c:a aac -b:a 160k");
    ASSERT_FALSE(busy.empty());
    for (const char* name : {"MP4 Video (H.264)", "AVI Video (XviD)", "MP4 Video (MPEG-4)", "WMV Video",
                             "MKV Video (H.264)", "MP3 Audio", "WebM Video"}) {
        std::string error;
        const int index = brindle::cli::findProfile(catalogue, name, error);
        ASSERT_GE(index, 0) << name << ": " << error;
        brindle::engine::TFFDecoder decoder;
        brindle::FileTaskContext context;
        context.profiles = &catalogue;
        context.profileIndex = index;
        context.pictures = false;
        const brindle::TaskPtr task = brindle::makeFileTask(decoder, busy, context);
        ASSERT_TRUE(task) << name;
        const double estimate = static_cast<double>(brindle::estimatedBytes(*task, false));

        const std::string out = dir.file(std::string("estimate_") + std::to_string(index));
        const Result r = cli(std::string("--profile \"") + name + "\" --output " + quote(out) + " " + quote(busy));
        ASSERT_EQ(r.status, 0) << name << "\n" << r.err;
        const auto lines = linesOf(r.out);
        ASSERT_FALSE(lines.empty()) << r.out;
        const double written = static_cast<double>(fs::file_size(lines.back()));
        EXPECT_NEAR(written / estimate, 1.0, 0.15) << name << ": " << written << " bytes written, " << estimate
                                                   << " estimated (" << task->OutputSizeText << ")";
    }
}

TEST_F(CliTest, MergesIntoOneFile)
{
    const std::string a = testsupport::makeClip("cli_a.avi", "-c:v mpeg4 -c:a aac");
    const std::string b = testsupport::makeClip("cli_b.avi", "-c:v mpeg4 -c:a aac", 2.0, "640x480");
    Result r = cli("--merge --profile mp4 --output " + quote(dir.file("out")) + " " + quote(a) + " " + quote(b));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("will be merged to one video file"), std::string::npos) << r.err; // the tip, once
    const auto lines = linesOf(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_NEAR(testsupport::probeDuration(lines.back()), 4.0, 0.25);
    EXPECT_EQ(fs::path(lines.back()).filename().string(), "cli_b_avi_Output_2.mp4");
}

TEST_F(CliTest, ErrorsAreClearAndFailuresShowInTheStatus)
{
    const std::string clip = testsupport::makeClip("cli.avi", "-c:v mpeg4 -c:a aac");
    const std::string text = dir.file("notes.txt");
    std::ofstream(text) << "not a video at all\n";
    struct Case {
        std::string args;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"--profile nonesuch " + quote(clip), 2, "unknown profile \"nonesuch\""},
        {"--profile 100000 " + quote(clip), 2, "no profile with the index 100000"},
        {quote(dir.file("missing.avi")), 1, "cannot convert " + dir.file("missing.avi") + ": no such file"},
        {"--batch 11 " + quote(clip), 2, "--batch takes a number from 1 to 10"},
        {"--frobnicate " + quote(clip), 2, "unknown option --frobnicate"},
        {"", 2, "no files to convert"},
        {quote(text), 1, "cannot convert " + text},
        // The good file is converted all the same; the status still tells of the other.
        {"--output " + quote(dir.file("out")) + " " + quote(text) + " " + quote(clip), 1, "cannot convert " + text},
    };
    for (const Case& c : cases) {
        Result r = cli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
    }
    EXPECT_TRUE(fs::exists(dir.file("out/cli_avi_Output_1.mp4")));
}

// A stop signal cancels like Ctrl+C: the task that finished stays, the one cut short leaves
// neither a half file nor an empty reservation, and the status tells which signal it was. The
// completion sound is on, as it was when SDL's handlers swallowed SIGTERM after the first task.
TEST_F(CliTest, StopSignalsCancelAndCleanUp)
{
    const std::string quick = testsupport::makeClip("quick.avi", "-c:v mpeg4 -c:a aac", 1.0, "160x120");
    const std::string slow = testsupport::makeClip("slow.avi", "-c:v mpeg4 -c:a aac", 60.0, "640x480");
    ASSERT_FALSE(quick.empty() || slow.empty());
    std::ofstream(dir.path() / "Se001.ini") << "[Setup]\nSound=1\n";
    fs::copy_file(fs::path(BRINDLE_PROGRAM_DIR) / "Complete.wav", dir.path() / "Complete.wav");
    const struct {
        int signal;
        int status;
    } cases[] = {{SIGTERM, 143}, {SIGHUP, 129}, {SIGINT, 130}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        const fs::path out = dir.path() / ("out" + std::to_string(c.signal));
        const pid_t pid = start("--profile \"mp4 video (mpeg-4)\" --batch 1 --output " + quote(out.string()) + " " +
                                    quote(quick) + " " + quote(slow),
                                "SDL_AUDIODRIVER=dummy");
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(waitForOutput("done  quick.avi")) << fileText("stdout.txt") << fileText("stderr.txt");
        // The slow task is anywhere from not yet started to converting: each way must clean up.
        ::kill(pid, c.signal);
        EXPECT_EQ(testsupport::exitStatusWithin(pid, 120), c.status) << fileText("stderr.txt");
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(out))
            left.push_back(e.path().filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"quick_avi_Output_1.mp4"}))
            << fileText("stdout.txt") << fileText("stderr.txt");
        EXPECT_NEAR(testsupport::probeDuration((out / "quick_avi_Output_1.mp4").string()), 1.0, 0.2);
    }
}

// One bad entry among the files is refused with what it is; the rest are converted and the
// status says something was refused. The same file named three ways is one task.
TEST_F(CliTest, BadEntriesAreRefusedWithTheirReasonAndTheRestConverted)
{
    const std::string clip = testsupport::makeClip("cli.avi", "-c:v mpeg4 -c:a aac");
    fs::copy_file(clip, dir.path() / "x.avi");
    fs::create_directories(dir.path() / "folder.avi");
    ASSERT_EQ(::mkfifo(dir.file("pipe.avi").c_str(), 0600), 0);
    std::ofstream(dir.path() / "locked.avi") << "data";
    fs::permissions(dir.path() / "locked.avi", fs::perms::none);
    const bool root = ::geteuid() == 0; // reads anything
    struct Case {
        std::string entry;
        std::string message;
    };
    std::vector<Case> cases = {
        {dir.file("folder.avi"), "is a folder without media files"},
        {dir.file("pipe.avi"), "is not a regular file (a pipe)"},
        {"/dev/null", "is not a regular file (a device)"},
        {dir.file("missing.avi"), "no such file"},
    };
    if (!root)
        cases.push_back({dir.file("locked.avi"), "cannot be read: permission denied"});
    std::string args = "--output " + quote(dir.file("out")) + " x.avi ./x.avi folder.avi/../x.avi";
    for (const Case& c : cases)
        args += " " + quote(c.entry);
    Result r = cli(args);
    EXPECT_EQ(r.status, 1) << r.err;
    for (const Case& c : cases)
        EXPECT_NE(r.err.find("cannot convert " + c.entry + ": " + c.message), std::string::npos) << c.entry << "\n"
                                                                                                 << r.err;
    EXPECT_EQ(r.err.find("no such file: "), std::string::npos) << r.err;
    std::vector<std::string> made;
    for (const auto& e : fs::directory_iterator(dir.path() / "out"))
        made.push_back(e.path().filename().string());
    EXPECT_EQ(made, (std::vector<std::string>{"x_avi_Output_1.mp4"}));
    EXPECT_NE(r.err.find("given twice"), std::string::npos) << r.err;
}

// A source that ends before its stated length is converted as far as it goes, with a warning and
// status 1; a whole one is not warned about.
TEST_F(CliTest, ASourceShorterThanItSaysIsAWarning)
{
    const std::string whole =
        testsupport::makeClip("whole.mp4", "-c:v libx264 -preset veryfast -c:a aac -movflags +faststart", 3.0);
    ASSERT_FALSE(whole.empty());
    const std::string cut = dir.file("cut.mp4");
    {
        std::ifstream in(whole, std::ios::binary);
        std::string data((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(cut, std::ios::binary) << data.substr(0, data.size() / 4); // the header says 3 s
    }
    Result r = cli("--profile \"mp4 video (mpeg-4)\" --output " + quote(dir.file("out")) + " " + quote(cut));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("cut.mp4: The source ends at 00:00:0"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" of 00:00:03; the output is shorter."), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("done, The source ends"), std::string::npos) << r.out;

    // WAV and AVI files cut short: their headers state the length they had.
    struct Cut {
        std::string name, source, stated;
        size_t keep;
    };
    const std::string avi = testsupport::makeClip("whole.avi", "-c:v mpeg4 -c:a libmp3lame", 4.0);
    const std::string wav = testsupport::makeMedia("whole.wav", "-f lavfi -i sine=duration=2 -ac 2");
    ASSERT_FALSE(avi.empty() || wav.empty());
    for (const Cut& c : {Cut{"cut.wav", wav, "00:00:02", 8800}, Cut{"cut.avi", avi, "00:00:04", 0}}) {
        std::ifstream in(c.source, std::ios::binary);
        std::string data((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(dir.file(c.name), std::ios::binary) << data.substr(0, c.keep ? c.keep : data.size() / 5);
        Result cutRun = cli("--output " + quote(dir.file("out_" + c.name)) + " " + quote(dir.file(c.name)));
        EXPECT_EQ(cutRun.status, 1) << cutRun.err;
        EXPECT_NE(cutRun.err.find(c.name + ": The source ends at 00:00:0"), std::string::npos) << cutRun.err;
        EXPECT_NE(cutRun.err.find(" of " + c.stated + "; the output is shorter."), std::string::npos) << cutRun.err;
    }

    // A WAV with a header and no samples makes an output without a packet.
    const std::string silent = dir.file("nosamples.wav");
    {
        const unsigned char header[] = {'R', 'I', 'F', 'F', 36, 0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
                                        ' ', 16,  0,   0,   0,  1, 0,   2,   0,   0x44, 0xac, 0,   0,   0x10, 0xb1,
                                        2,   0,   4,   0,   16, 0, 'd', 'a', 't', 'a',  0,    0,   0,   0};
        const std::string h(reinterpret_cast<const char*>(header), sizeof header);
        std::ofstream(silent, std::ios::binary) << h;
    }
    Result none = cli("--profile \"mp3 audio\" --output " + quote(dir.file("out3")) + " " + quote(silent));
    EXPECT_EQ(none.status, 1) << none.err;
    EXPECT_NE(none.err.find("nosamples.wav: The source holds no sound or picture; the output is empty."),
              std::string::npos)
        << none.err;
    EXPECT_TRUE(fs::is_empty(dir.file("out3"))) << "an empty output is not kept";

    // Time stamps that start at 3e9 s: the container's duration is where the time line ends.
    const std::string far = testsupport::makeMedia(
        "far.mkv",
        "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -f lavfi -i sine=duration=2 -c:v libx264 "
        "-c:a aac -output_ts_offset 3000000000");
    ASSERT_FALSE(far.empty());
    Result farRun = cli("--output " + quote(dir.file("out4")) + " " + quote(far));
    EXPECT_EQ(farRun.status, 0) << farRun.err;

    Result ok = cli("--profile \"mp4 video (mpeg-4)\" --output " + quote(dir.file("out2")) + " " + quote(whole));
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.err.find("shorter"), std::string::npos) << ok.err;
}

// The output found in `folder` whose name starts with `stem`; "" when none.
std::string outputOf(const fs::path& folder, const std::string& stem)
{
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().filename().string().rfind(stem + "_", 0) == 0)
            return e.path().string();
    return {};
}

// Every picture and sound of the source reaches the output, in step, where its clock restarts:
// recordings joined end to end (with and without a leap of the clock), DVD program chains one
// after another read as a file, and a clock that wraps at 2^33.
TEST_F(CliTest, ClocksThatRestartLoseNothing)
{
    auto part = [](const std::string& name, int seconds, const std::string& args) {
        return testsupport::makeMedia(
            name, testsupport::markedInputs() + " -t " + std::to_string(seconds) + " -c:v mpeg2video -c:a mp2 " + args);
    };
    const std::string ts = part("clock5.ts", 5, "-f mpegts");
    const std::string leap = part("clock5_leap.ts", 5, "-output_ts_offset 40 -f mpegts");
    const std::string wrap = part("clock8_wrap.ts", 8, "-output_ts_offset 95440 -f mpegts");
    const std::string chain = part("chain2.vob", 2, "-f vob");
    ASSERT_FALSE(ts.empty() || leap.empty() || wrap.empty() || chain.empty());
    struct Case {
        std::string name;
        std::vector<std::string> parts;
        double seconds;
    };
    const Case cases[] = {
        {"joined.ts", {ts, ts}, 10},
        {"leap.ts", {ts, leap}, 10},
        {"chains.vob", {chain, chain, chain}, 6},
        {"wrap.ts", {wrap}, 8},
    };
    std::string args = "--profile \"MP4 Video (H.264)\" --output " + quote(dir.file("out"));
    for (const Case& c : cases) {
        std::ofstream joined(dir.file(c.name), std::ios::binary);
        for (const std::string& p : c.parts)
            joined << std::ifstream(p, std::ios::binary).rdbuf();
        args += " " + quote(dir.file(c.name));
    }
    Result r = cli(args);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string stem = c.name.substr(0, c.name.find('.'));
        const testsupport::MediaMarks m = testsupport::readMarks(outputOf(dir.path() / "out", stem));
        EXPECT_NEAR(m.pictures, 25 * c.seconds, 1);
        EXPECT_NEAR(m.videoEnd, c.seconds, 0.1);
        EXPECT_NEAR(m.audioEnd, c.seconds, 0.1);
        EXPECT_EQ(m.flashes.size(), size_t(c.seconds));
        EXPECT_EQ(m.beeps.size(), size_t(c.seconds));
        EXPECT_NEAR(m.beepMinusFlash(), 0, 0.04);
    }
}

// Sources that state no video bit rate (an MPEG-TS file; a local HLS playlist, whose
// container's rate is that of its own few lines) convert at a rate near the source's, never at a
// placeholder's.
TEST_F(CliTest, ASourceThatStatesNoVideoRateConvertsAtAUsefulOne)
{
    const std::string ts =
        testsupport::makeMedia("rateless.ts",
                               "-f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=frequency=440 -t 4 "
                               "-c:v mpeg4 -b:v 900k -c:a aac -f mpegts"); // a picture that needs its rate
    ASSERT_FALSE(ts.empty());
    fs::create_directories(dir.path() / "hls");
    const std::string playlist = dir.file("hls/listed.m3u8");
    ASSERT_EQ(testsupport::run("ffmpeg -nostdin -v error -i " + quote(ts) +
                               " -c copy -f hls -hls_time 1 -hls_list_size 0 -hls_playlist_type vod " +
                               quote(playlist) + " 2>&1"),
              0);
    ASSERT_EQ(testsupport::probe(ts, "stream=bit_rate", "v:0"), "N/A");
    const double sourceRate = static_cast<double>(fs::file_size(ts)) * 8 / 4;

    const Result r = cli("--profile \"MP4 Video (H.264)\" --show-options --output " + quote(dir.file("out")) + " " +
                         quote(ts) + " " + quote(playlist));
    ASSERT_EQ(r.status, 0) << r.err;
    for (const std::string stem : {"rateless", "listed"}) {
        SCOPED_TRACE(stem);
        const std::string out = outputOf(dir.path() / "out", stem);
        ASSERT_FALSE(out.empty()) << r.err;
        const double rate = std::stod("0" + testsupport::probe(out, "stream=bit_rate", "v:0"));
        EXPECT_GT(rate, sourceRate * 0.4) << r.err;
        EXPECT_LT(rate, sourceRate * 2.5) << r.err;
    }
    // Each asked for a rate of its own: none left to the encoder, none below 100k.
    size_t at = 0, rates = 0;
    while ((at = r.err.find("Output options: -b:v ", at)) != std::string::npos) {
        at += 21;
        EXPECT_GE(std::stoi(r.err.substr(at)), 100) << r.err;
        ++rates;
    }
    EXPECT_EQ(rates, 2u) << r.err;
}

// Sound that starts half a second after the picture, and a picture that starts about as late
// after the sound (on the picture rate's grid), keep their place in every container of the catalogue: where the container
// cannot say so, the engine pads the late stream (silence, the first picture held).
TEST_F(CliTest, LateStreamsKeepTheirPlaceInEveryContainer)
{
    struct Source {
        std::string name, args;
    };
    const Source sources[] = {
        {"late_sound.mp4", testsupport::markedInputs(0.5) + " -t 4 -c:v libx264 -c:a aac -b:a 96k"},
        {"late_picture.mp4",
         testsupport::markedInputs(0, 0.48) + " -t 4 -fps_mode passthrough -c:v libx264 -c:a aac -b:a 96k"},
    };
    for (const Source& src : sources) {
        const std::string late = testsupport::makeMedia(src.name, src.args);
        ASSERT_FALSE(late.empty());
        const double source = testsupport::readMarks(late).beepMinusFlash();
        ASSERT_NEAR(source, 0, 0.05);
        std::vector<std::string> seen;
        for (int i = 0; i < catalogue.size(); ++i) {
            const brindle::TFormat& f = catalogue[i];
            // One video profile per container; DV takes only its own picture sizes.
            if ((f.Width == 0 && f.Height == 0) || f.Ext == ".dv" ||
                std::find(seen.begin(), seen.end(), f.Ext) != seen.end())
                continue;
            seen.push_back(f.Ext);
            SCOPED_TRACE(src.name + " " + f.Name);
            const std::string out = dir.file(src.name + f.Ext);
            Result r = cli("--profile " + quote(f.Name) + " --output " + quote(out) + " " + quote(late));
            ASSERT_EQ(r.status, 0) << r.err;
            const testsupport::MediaMarks m =
                testsupport::readMarks(outputOf(out, src.name.substr(0, src.name.find('.'))));
            EXPECT_GE(m.flashes.size(), 3u);
            EXPECT_EQ(m.beeps.size(), 4u);
            EXPECT_NEAR(m.beepMinusFlash(), source, 0.04);
        }
        EXPECT_GE(seen.size(), 15u);
    }
}

// A run of the command line opens no sound device, even with the completion sound on: the
// sound library's disk driver would leave its file behind.
TEST_F(CliTest, NoSoundDeviceIsOpened)
{
    const std::string clip = testsupport::makeClip("cli.avi", "-c:v mpeg4 -c:a aac", 1.0, "160x120");
    fs::copy_file(fs::path(BRINDLE_PROGRAM_DIR) / "Complete.wav", dir.path() / "Complete.wav");
    std::ofstream(dir.path() / "Se001.ini") << "[Setup]\nSound=1\n";
    const std::string audio = dir.file("audio.raw");
    Result r = cli("--output " + quote(dir.file("out")) + " " + quote(clip) + " " + quote(clip),
                   "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + quote(audio) + " SDL_DISKAUDIODELAY=0");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(audio));
}

// With few descriptors allowed, a long batch still converts every file: only the tasks that
// run hold files open.
TEST_F(CliTest, ALongBatchNeedsDescriptorsOnlyForTheTasksRunning)
{
    const std::string tone = testsupport::makeMedia(
        "tick.mp3", "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=0.3 -ac 1 -c:a libmp3lame -b:a 32k");
    ASSERT_FALSE(tone.empty());
    fs::create_directories(dir.path() / "in");
    std::string files;
    for (int i = 0; i < 300; ++i) {
        const std::string name = "in/t" + std::to_string(i) + ".mp3";
        fs::copy_file(tone, dir.path() / name);
        files += " " + name;
    }
    Result r = cli("--profile \"wav audio\" --output out" + files, "ulimit -n 128 &&");
    EXPECT_EQ(r.status, 0) << r.err.substr(0, 2000);
    int made = 0;
    for (const auto& e : fs::directory_iterator(dir.path() / "out"))
        made += e.path().extension() == ".wav" && fs::file_size(e.path()) > 44;
    EXPECT_EQ(made, 300);
}

// A copy laid out as installed (bin/ beside share/brindle) writes nothing beside itself, even for
// root: settings go to the configuration folder, outputs to the videos folder, and a work folder
// that cannot be made is reported without the advice to log in as administrator.
TEST_F(CliTest, InstalledCopyWritesOnlyIntoTheUsersFolders)
{
    const fs::path prefix = dir.path() / "usr";
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share" / "brindle");
    fs::copy_file(dir.path() / "brindle-cli", prefix / "bin" / "brindle-cli");
    fs::copy_file(dir.path() / "format.dat", prefix / "share" / "brindle" / "format.dat");
    const auto tree = [&] {
        std::vector<std::string> paths;
        for (const auto& e : fs::recursive_directory_iterator(prefix))
            paths.push_back(e.path().string() + " " + std::to_string(e.last_write_time().time_since_epoch().count()));
        std::sort(paths.begin(), paths.end());
        return paths;
    };
    const auto before = tree();
    const fs::path home = dir.path() / "home";
    fs::create_directories(home);
    const auto run = [&](const std::string& env, const std::string& args) {
        Result r;
        r.status = testsupport::run(
            "env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME HOME=" + quote(home.string()) + " " + env + " " +
                quote((prefix / "bin" / "brindle-cli").string()) + " " + args + " 2>" + quote(dir.file("stderr.txt")),
            &r.out);
        r.err = fileText("stderr.txt");
        return r;
    };
    const std::string clip = testsupport::makeMedia("cli_installed.wav", "-f lavfi -i sine=f=440:d=1");
    Result r = run("", "--profile \"WAV Audio\" --batch 1 " + quote(clip));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string file = linesOf(r.out).back();
    EXPECT_EQ(fs::path(file).parent_path(), home / "Videos" / "Brindle");
    EXPECT_TRUE(fs::exists(home / ".config" / "brindle" / "Se001.ini"));
    EXPECT_EQ(tree(), before);

    std::ofstream(dir.path() / "not-a-folder") << "x";
    r = run("XDG_CACHE_HOME=" + quote(dir.file("not-a-folder")),
            "--merge --profile \"WAV Audio\" " + quote(clip) + " " + quote(clip));
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("Can't create merge folder"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("administrator"), std::string::npos) << r.err;
    EXPECT_EQ(tree(), before);
}

// Per-run changes reach the output, as ffprobe reads it: a source of two sound tracks (English
// at 48 kHz, German at 44.1 kHz) and two subtitles, cut to three seconds from the second one.
TEST_F(CliTest, OverridesReachTheOutput)
{
    for (const char* lang : {"en", "fr"})
        std::ofstream(dir.file(std::string(lang) + ".srt")) << "1\n00:00:00,500 --> 00:00:05,000\n" << lang << "\n";
    const std::string source = testsupport::makeMedia(
        "cli_two_tracks.mkv",
        "-f lavfi -i testsrc2=s=640x360:r=25:d=6 -f lavfi -i sine=440:d=6:r=48000 -f lavfi -i "
        "sine=880:d=6:r=44100 -i " +
            quote(dir.file("en.srt")) + " -i " + quote(dir.file("fr.srt")) +
            " -map 0 -map 1 -map 2 -map 3 -map 4 -c:v libx264 -preset ultrafast -c:a aac -c:s srt"
            " -metadata:s:a:0 language=eng -metadata:s:a:1 language=ger"
            " -metadata:s:s:0 language=eng -metadata:s:s:1 language=fre");
    ASSERT_FALSE(source.empty());
    const std::string out = dir.file("overrides");
    Result r = cli("--profile \"MKV Video (H.264)\" --output " + quote(out) +
                   " --size 320x240 --fps 24 --sample-rate 32000 --channels stereo --start 2 --duration 3"
                   " --audio-track German --subtitle fre " +
                   quote(source));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = linesOf(r.out);
    ASSERT_FALSE(lines.empty());
    const std::string file = lines.back();
    EXPECT_EQ(testsupport::probe(file, "stream=width", "v:0"), "320");
    EXPECT_EQ(testsupport::probe(file, "stream=height", "v:0"), "240");
    EXPECT_EQ(testsupport::probe(file, "stream=r_frame_rate", "v:0"), "24/1");
    EXPECT_EQ(testsupport::probe(file, "stream=sample_rate", "a:0"), "32000");
    EXPECT_EQ(testsupport::probe(file, "stream=channels", "a:0"), "2");
    EXPECT_EQ(testsupport::probe(file, "stream_tags=language", "a:0"), "ger");
    EXPECT_EQ(testsupport::probe(file, "stream_tags=language", "s:0"), "fre");
    EXPECT_EQ(testsupport::probe(file, "stream=index", "s:1"), ""); // the chosen one alone
    std::string frames;
    ASSERT_EQ(testsupport::run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                               "stream=nb_read_frames -of csv=p=0 " +
                                   quote(file),
                               &frames),
              0);
    EXPECT_NEAR(std::stoi(frames), 72, 2) << "three seconds at 24 fps";
    // The first sound track by number, and no subtitles.
    r = cli("--profile \"MKV Video (H.264)\" --output " + quote(dir.file("overrides2")) +
            " --audio-track 1 --subtitle none " + quote(source));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string second = linesOf(r.out).back();
    EXPECT_EQ(testsupport::probe(second, "stream_tags=language", "a:0"), "eng");
    EXPECT_EQ(testsupport::probe(second, "stream=index", "s"), "");
    // A value the profile does not offer is a usage error that writes nothing.
    r = cli("--profile \"MKV Video (H.264)\" --output " + quote(dir.file("refused")) + " --sample-rate 22050 " +
            quote(source));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--sample-rate: the profile \"MKV Video (H.264)\" offers 32000, 44100, 48000"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(!fs::exists(dir.file("refused")) || fs::is_empty(dir.file("refused")));
}

// --progress=json over two tasks, one of which the engine refuses (a custom profile's sample rate
// its sound encoder cannot take): every line of standard output is one JSON object with every
// field, each task's states only go forward, and the failing one names its reason.
TEST_F(CliTest, JsonProgressLinesParse)
{
    std::ofstream(dir.file("User.ini")) << "[Save_1]\nIndex=2\nCatalogue=2\nName=Odd sound\ncategoryid=0\n"
                                           "Sample_Rate=11025\n";
    const std::string silent = testsupport::makeMedia("cli_json_silent.mp4",
                                                      "-f lavfi -i testsrc2=s=320x240:r=25:d=3 "
                                                      "-c:v libx264 -preset ultrafast");
    const std::string sound = testsupport::makeClip("cli_json_sound.mkv", "-c:v mpeg4 -c:a aac", 3.0);
    ASSERT_FALSE(silent.empty() || sound.empty());
    Result r = cli("--progress=json --profile \"Odd sound\" --output " + quote(dir.file("json")) + " " + quote(silent) +
                   " " + quote(sound));
    EXPECT_EQ(r.status, 1) << r.err;
    const QStringList fields = {"task",      "input",  "state",   "percent", "speed",
                                "remaining", "output", "warning", "error"};
    const QStringList order = {"waiting", "converting", "paused", "done", "failed", "stopped"};
    std::map<int, QJsonObject> last;
    for (const std::string& line : linesOf(r.out)) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line;
        ASSERT_TRUE(doc.isObject()) << line;
        const QJsonObject o = doc.object();
        for (const QString& f : fields)
            EXPECT_TRUE(o.contains(f)) << f.toStdString() << " in " << line;
        EXPECT_EQ(o.size(), fields.size()) << line;
        const int task = o["task"].toInt();
        ASSERT_TRUE(task == 1 || task == 2) << line;
        const int percent = o["percent"].toInt(-1);
        EXPECT_TRUE(percent >= 0 && percent <= 100) << line;
        if (last.count(task)) {
            EXPECT_GE(order.indexOf(o["state"].toString()), order.indexOf(last[task]["state"].toString())) << line;
            EXPECT_GE(percent, last[task]["percent"].toInt()) << line;
        }
        last[task] = o;
    }
    ASSERT_EQ(last.size(), 2u) << r.out;
    EXPECT_EQ(last[1]["state"].toString(), "done");
    EXPECT_EQ(last[1]["input"].toString().toStdString(), silent);
    EXPECT_EQ(last[1]["percent"].toInt(), 100);
    EXPECT_TRUE(fs::is_regular_file(last[1]["output"].toString().toStdString())) << r.out;
    EXPECT_TRUE(last[1]["error"].isNull());
    EXPECT_EQ(last[2]["state"].toString(), "failed");
    EXPECT_TRUE(last[2]["output"].isNull());
    EXPECT_NE(last[2]["error"].toString().toStdString().find("cli_json_sound.mkv: "), std::string::npos) << r.out;
}

// Every option the help names is in the manual page and both shell completions, so a new option
// cannot leave them behind.
TEST_F(CliTest, EveryOptionIsInTheManualAndTheCompletions)
{
    Result help = cli("--help");
    ASSERT_EQ(help.status, 0);
    std::set<std::string> options;
    const std::regex option(R"(--[a-z][a-z-]*)");
    for (auto it = std::sregex_iterator(help.out.begin(), help.out.end(), option); it != std::sregex_iterator(); ++it)
        options.insert(it->str());
    EXPECT_GT(options.size(), 10u) << help.out;
    const fs::path desktop = testsupport::sourceDir() / "resources" / "desktop";
    for (const char* name : {"brindle-cli.1", "brindle-cli.bash", "_brindle-cli"}) {
        std::ifstream in(desktop / name);
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string text = std::regex_replace(ss.str(), std::regex(R"(\\-)"), "-"); // the manual's \-
        for (const std::string& o : options)
            EXPECT_TRUE(std::regex_search(text, std::regex(o + "(?![a-z-])"))) << o << " is missing from " << name;
    }
}

// Both programs answer --version (and the desktop one --help) without a display; the library
// versions are the ones ffprobe, an independent reader of the same libraries, reports.
TEST_F(CliTest, VersionAndHelpNeedNoDisplay)
{
    std::string probe;
    ASSERT_EQ(testsupport::run("ffprobe -version", &probe), 0);
    const std::regex codec(R"(libavcodec\s+(\d+)\.\s*(\d+)\.\s*(\d+))");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(probe, m, codec)) << probe;
    const std::string codecLine = "  libavcodec " + m[1].str() + "." + m[2].str() + "." + m[3].str() + "\n";

    const std::string desktop = quote((fs::path(BRINDLE_PROGRAM_DIR) / "brindle").string());
    for (const std::string& command : {std::string("./brindle-cli --version"), desktop + " --version"}) {
        std::string out;
        ASSERT_EQ(testsupport::run("cd " + quote(dir.path().string()) +
                                       " && env -u DISPLAY -u WAYLAND_DISPLAY "
                                       "QT_QPA_PLATFORM=xcb " +
                                       command,
                                   &out),
                  0)
            << command;
        const std::string name = command.find("brindle-cli") != std::string::npos ? "brindle-cli" : "brindle";
        EXPECT_EQ(out.substr(0, out.find('\n')), name + " (Quillmoor Brindle) " + BRINDLE_VERSION) << out;
        EXPECT_NE(out.find(codecLine), std::string::npos) << out;
        for (const char* lib : {"libavformat", "libavfilter", "libavutil", "libswscale", "libswresample"})
            EXPECT_NE(out.find(std::string("  ") + lib + " "), std::string::npos) << lib;
    }
    std::string help;
    ASSERT_EQ(testsupport::run("env -u DISPLAY QT_QPA_PLATFORM=xcb " + desktop + " --help", &help), 0);
    EXPECT_EQ(help.rfind("Usage: brindle [FILE-or-FOLDER...]", 0), 0u) << help;
}

TEST(CliFront, CommandLine)
{
    std::string error;
    auto cl = brindle::cli::parseCommandLine({"--batch", "auto", "--merge", "--", "--odd name.avi", "b.avi"}, error);
    ASSERT_TRUE(cl) << error;
    EXPECT_EQ(cl->batchCountIndex, 0);
    EXPECT_TRUE(cl->merge);
    EXPECT_EQ(cl->files, (std::vector<std::string>{"--odd name.avi", "b.avi"}));

    cl = brindle::cli::parseCommandLine({"--version"}, error);
    ASSERT_TRUE(cl) << error;
    EXPECT_TRUE(cl->version);

    cl = brindle::cli::parseCommandLine({"--list-profiles", "--profile", "3"}, error);
    ASSERT_TRUE(cl) << error;
    EXPECT_TRUE(cl->listProfiles);
    EXPECT_EQ(cl->category, "");

    // The level after --normalize-loudness is optional.
    cl = brindle::cli::parseCommandLine({"--normalize-loudness", "a.avi"}, error);
    ASSERT_TRUE(cl) << error;
    EXPECT_EQ(cl->loudness, -16);
    EXPECT_EQ(cl->files, (std::vector<std::string>{"a.avi"}));
    cl = brindle::cli::parseCommandLine({"--normalize-loudness", "-23.5", "a.avi"}, error);
    ASSERT_TRUE(cl) << error;
    EXPECT_EQ(cl->loudness, -23.5);
    EXPECT_FALSE(brindle::cli::parseCommandLine({"a.avi"}, error)->loudness);

    for (const auto& [text, bytes] : {std::pair<const char*, int64_t>{"25MB", 25000000},
                                      {"4.7GB", 4700000000},
                                      {"700 mb", 700000000},
                                      {"512KiB", 524288}}) {
        cl = brindle::cli::parseCommandLine({"--target-size", text, "a.avi"}, error);
        ASSERT_TRUE(cl) << error;
        EXPECT_EQ(cl->targetSize, bytes) << text;
    }

    for (const auto& [text, level] : {std::pair<const char*, int>{"0", 0}, {"23", 23}, {"51", 51}}) {
        cl = brindle::cli::parseCommandLine({"--quality-level", text, "a.avi"}, error);
        ASSERT_TRUE(cl) << error;
        EXPECT_EQ(cl->qualityLevel, level) << text;
    }
    EXPECT_FALSE(brindle::cli::parseCommandLine({"a.avi"}, error)->qualityLevel);

    for (std::vector<std::string> bad : {std::vector<std::string>{"--batch", "0", "a.avi"},
                                         {"--quality-level", "52", "a.avi"},
                                         {"--quality-level", "2.5", "a.avi"},
                                         {"--quality-level"},
                                         {"--target-size", "25", "a.avi"},
                                         {"--target-size", "0MB", "a.avi"},
                                         {"--target-size", "-3MB", "a.avi"},
                                         {"--output"},
                                         {"--profile"},
                                         {"--normalize-loudness", "-3", "a.avi"},
                                         {"--normalize-loudness", "-2x", "a.avi"}})
        EXPECT_FALSE(brindle::cli::parseCommandLine(bad, error)) << bad[0];
}

} // namespace
