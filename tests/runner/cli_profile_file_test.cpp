// brindle-cli's profile files, from copies of the program in folders of their own (two
// machines), each with its own "User.ini".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::quote;

// Carries custom profiles from one copy of the program to another and compares the exported files
// byte for byte. Each Copy owns a temporary folder with the program and its catalogue, and cli()
// runs it from there. The test is one chain: a imports a hand-made file twice, b imports a's
// export, and the later steps rely on what b then holds.
struct Copy {
    testsupport::TempDir dir;
    Copy()
    {
        fs::copy_file(fs::path(BRINDLE_PROGRAM_DIR) / "brindle-cli", dir.path() / "brindle-cli");
        fs::copy_file(testsupport::sourceDir() / "resources" / "format.dat", dir.path() / "format.dat");
    }
    // Standard output and error together, and the status.
    int cli(const std::string& args, std::string& out)
    {
        out.clear();
        return testsupport::run("cd " + quote(dir.path().string()) + " && ./brindle-cli " + args + " 2>&1", &out);
    }
};

std::string slurp(const fs::path& file)
{
    // Binary mode keeps the bytes unchanged for the comparisons. A file that cannot be opened
    // gives an empty string.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(CliProfileFiles, ExportImportRoundTripFreeNamesAndRefusals)
{
    Copy a, b;
    const fs::path handMade = a.dir.path() / "hand.txt";
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the program reads it.
    std::ofstream(handMade) << "[Profile]\nName=Small\nIndex=0\nWidth=320\nHeight=240\n\n"
                               "[Profile]\nName=Quality\nIndex=1\nQuality_Level=20\nFrame_Rate=23.976\n";
    std::string out;
    ASSERT_EQ(a.cli("--import-profile " + quote(handMade.string()), out), 0) << out;
    EXPECT_EQ(out, "imported \"Quality\"\nimported \"Small\"\n");
    // Importing the same file again must add renamed profiles, not replace the first two.
    ASSERT_EQ(a.cli("--import-profile " + quote(handMade.string()), out), 0) << out;
    EXPECT_EQ(out,
              "imported \"Quality (2)\" (a custom profile \"Quality\" exists already)\n"
              "imported \"Small (2)\" (a custom profile \"Small\" exists already)\n");

    const fs::path all = a.dir.path() / "all.txt";
    ASSERT_EQ(a.cli("--export-all-profiles " + quote(all.string()), out), 0) << out;
    ASSERT_EQ(b.cli("--import-profile " + quote(all.string()), out), 0) << out;
    const fs::path back = b.dir.path() / "back.txt";
    ASSERT_EQ(b.cli("--export-all-profiles " + quote(back.string()), out), 0) << out;
    // b had no custom profiles before, so no name clashes and the two exports must match exactly.
    EXPECT_EQ(slurp(back), slurp(all));
    // Also rules out that the comparison above passed on two empty strings.
    EXPECT_NE(slurp(all).find("Name=Small (2)\nIndex=0\nCatalogue="), std::string::npos);

    const fs::path one = b.dir.path() / "one.txt";
    ASSERT_EQ(b.cli("--export-profile " + quote("Quality") + " " + quote(one.string()), out), 0) << out;
    EXPECT_EQ(out, "exported \"Quality\" to " + one.string() + "\n");
    EXPECT_NE(slurp(one).find("Quality_Level=20\n"), std::string::npos);
    EXPECT_EQ(slurp(one).find("Small"), std::string::npos);

    // A catalogue profile is not exported; a bad file changes nothing.
    EXPECT_EQ(b.cli("--export-profile 0 " + quote(one.string()), out), 2);
    EXPECT_NE(out.find("\"0\" is no custom profile"), std::string::npos) << out;
    std::ofstream(one) << "[Profile]\nName=Bad\nIndex=0\nSample_Rate=1\n";
    EXPECT_EQ(b.cli("--import-profile " + quote(one.string()), out), 1);
    EXPECT_NE(out.find("line 4: Sample_Rate=1 is outside 8000 to 192000"), std::string::npos) << out;
    ASSERT_EQ(b.cli("--export-all-profiles " + quote(back.string()), out), 0) << out;
    // Still equal to a's export, so the failed import left nothing behind in b.
    EXPECT_EQ(slurp(back), slurp(all));
    EXPECT_EQ(b.cli("--import-profile", out), 2);
    EXPECT_NE(out.find("--import-profile needs a file"), std::string::npos) << out;
}

} // namespace
