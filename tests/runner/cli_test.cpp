// brindle-cli as a user runs it: a copy of the program in a folder of its own, so the settings it
// writes land there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "CliFront.h"
#include "IniFile.h"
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

    Result cli(const std::string& args)
    {
        Result r;
        const std::string errFile = dir.file("stderr.txt");
        r.status = testsupport::run(
            "cd " + quote(dir.path().string()) + " && ./brindle-cli " + args + " 2>" + quote(errFile), &r.out);
        std::ifstream in(errFile);
        std::stringstream ss;
        ss << in.rdbuf();
        r.err = ss.str();
        return r;
    }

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
        {quote(dir.file("missing.avi")), 2, "no such file: " + dir.file("missing.avi")},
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

TEST(CliFront, CommandLine)
{
    std::string error;
    auto cl = brindle::cli::parseCommandLine({"--batch", "auto", "--merge", "--", "--odd name.avi", "b.avi"}, error);
    ASSERT_TRUE(cl) << error;
    EXPECT_EQ(cl->batchCountIndex, 0);
    EXPECT_TRUE(cl->merge);
    EXPECT_EQ(cl->files, (std::vector<std::string>{"--odd name.avi", "b.avi"}));

    cl = brindle::cli::parseCommandLine({"--list-profiles", "--profile", "3"}, error);
    ASSERT_TRUE(cl) << error;
    EXPECT_TRUE(cl->listProfiles);
    EXPECT_EQ(cl->category, "");

    for (std::vector<std::string> bad :
         {std::vector<std::string>{"--batch", "0", "a.avi"}, {"--output"}, {"--profile"}})
        EXPECT_FALSE(brindle::cli::parseCommandLine(bad, error)) << bad[0];
}

} // namespace
