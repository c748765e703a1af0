/*
 * Checks the text file by which custom profiles travel between machines: writing it from a list,
 * parsing it against another list's catalogue, and adding or replacing what was read. Each Machine
 * has its own folder, catalogue and User.ini, so two of them in a test share nothing but the
 * exported file. Reading gives either profiles or an error, which for bad contents starts with the
 * line number. What was read enters a list through addCustom or replaceCustom.
 */
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "CatalogueFixture.h"
#include "ProfileFile.h"
#include "ProfileList.h"
#include "ProgramFolder.h"
#include "TestSupport.h"

using namespace brindle;
namespace fs = std::filesystem;

namespace {

// One machine: a program folder with a three-profile catalogue and its own "User.ini".
struct Machine {
    testsupport::TempDir dir;
    ProfileList list;

    // The catalogue must be on disk before reload() reads it. The assertion sits in reload()
    // because a fatal one returns from its function in a way that GoogleTest does not allow in a
    // constructor.
    Machine()
    {
        std::vector<fixture::Entry> entries(3);
        for (int i = 0; i < 3; ++i) {
            entries[i].name = "P" + std::to_string(i);
            entries[i].picture = "pic" + std::to_string(i);
        }
        std::ofstream(dir.path() / "format.dat") << fixture::catalogue(entries);
        reload();
    }
    void reload()
    {
        std::string error;
        // A fresh list drops whatever was held in memory, so what a test sees after a reload came
        // from the files.
        list = ProfileList();
        ASSERT_TRUE(list.load(dir.path() / "format.dat", dir.path() / "User.ini", 0, &error)) << error;
    }
    std::vector<int> customs() const
    {
        std::vector<int> out;
        for (int i = list.catalogueCount(); i < list.size(); ++i)
            out.push_back(i);
        return out;
    }
};

std::string slurp(const fs::path& file)
{
    // Binary mode keeps line endings as they are, so comparing two results compares bytes.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct ProfileFileTest : ::testing::Test {
    void TearDown() override { setProgramFolder({}); }
};

// Exported on one machine, imported on another and exported there again, the file comes back
// byte for byte, also after the second machine restarted; the imported profiles convert alike.
TEST_F(ProfileFileTest, RoundTripIsByteForByte)
{
    Machine a;
    TDVDItem t;
    ASSERT_TRUE(ApplyProfile(a.list, 2, t, false));
    t.OutWidth = 1280;
    t.OutHeight = 720;
    t.OutFps = 29.97;
    t.OutQualityLevel = 23;
    t.OutAudioCodec = "MP3";
    t.Norm = 2;
    ASSERT_TRUE(a.list.saveCustom(t, "Phone 720p"));
    // Applying profile 1 to the same task overwrites the output values set for the phone profile.
    // The next name contains = and ;, which have a meaning in this kind of file and must come back
    // unchanged.
    ASSERT_TRUE(ApplyProfile(a.list, 1, t, false));
    t.OutVideoBitrate = 2500000;
    t.OutChannels = 6;
    ASSERT_TRUE(a.list.saveCustom(t, "Loud = clear; really"));

    std::string error;
    const fs::path sent = a.dir.path() / "sent.txt";
    ASSERT_TRUE(exportProfiles(a.list, a.customs(), sent, error)) << error;

    Machine b;
    const ProfileFileRead read = readProfileFile(sent, b.list);
    ASSERT_EQ(read.error, "");
    ASSERT_EQ(read.profiles.size(), 2u);
    // The file lists the newest first; adding the oldest first keeps that order.
    for (auto p = read.profiles.rbegin(); p != read.profiles.rend(); ++p)
        ASSERT_TRUE(b.list.addCustom(*p));
    const fs::path back = b.dir.path() / "back.txt";
    ASSERT_TRUE(exportProfiles(b.list, b.customs(), back, error)) << error;
    EXPECT_EQ(slurp(back), slurp(sent));

    // The comparison above used profiles still in memory; this one goes through b's User.ini.
    b.reload();
    ASSERT_TRUE(exportProfiles(b.list, b.customs(), back, error)) << error;
    EXPECT_EQ(slurp(back), slurp(sent));
    const TFormat& phone = b.list[b.list.findCustom("Phone 720p")];
    EXPECT_EQ(phone.Picture, "pic2");
    EXPECT_EQ(phone.CatalogueBase, 2);
    EXPECT_DOUBLE_EQ(phone.Frame_Rate, 29.97);
    EXPECT_EQ(phone.Quality_Level, 23);

    // One profile alone.
    ASSERT_TRUE(exportProfiles(a.list, {a.list.findCustom("Phone 720p")}, sent, error)) << error;
    // The export went over the earlier file; had it been appended, three profiles would be read.
    const ProfileFileRead one = readProfileFile(sent, b.list);
    ASSERT_EQ(one.profiles.size(), 1u);
    EXPECT_EQ(one.profiles[0].Name, "Phone 720p");
}

// A name already taken is imported under a free one, or replaces the fields of the one there
// (in its own section, so the others stay); nothing else is overwritten.
TEST_F(ProfileFileTest, TakenNamesAreFreedOrReplacedInPlace)
{
    Machine m;
    TDVDItem t;
    ASSERT_TRUE(ApplyProfile(m.list, 0, t, false));
    ASSERT_TRUE(m.list.saveCustom(t, "Mine"));
    ASSERT_TRUE(m.list.saveCustom(t, "Other"));
    EXPECT_EQ(m.list.freeCustomName("Mine"), "Mine (2)");
    EXPECT_EQ(m.list.freeCustomName("New"), "New");

    TFormat incoming = m.list[m.list.findCustom("Mine")];
    incoming.Width = 320;
    incoming.Height = 240;
    incoming.Name = m.list.freeCustomName(incoming.Name);
    ASSERT_TRUE(m.list.addCustom(incoming));
    EXPECT_EQ(m.list.freeCustomName("Mine"), "Mine (3)");

    incoming.Width = 800;
    // The incoming record still bears the name "Mine (2)", which another profile has. Replacing
    // keeps the name of the profile written to, so after the reload "Mine" has width 800 and "Mine
    // (2)" still has 320.
    ASSERT_TRUE(m.list.replaceCustom(m.list.findCustom("Mine"), incoming));
    m.reload();
    ASSERT_EQ(m.list.customCount(), 3);
    EXPECT_EQ(m.list[m.list.findCustom("Mine")].Width, 800);
    EXPECT_EQ(m.list[m.list.findCustom("Mine (2)")].Width, 320);
    EXPECT_EQ(m.list[m.list.findCustom("Other")].Width, 640);
}

// Whatever the file holds that a profile cannot, the import is refused, with the line.
TEST_F(ProfileFileTest, BadFilesAreRefusedWithTheLine)
{
    Machine m;
    const std::string good = "[Profile]\nName=A\nIndex=1\nCatalogue=2\n";
    struct Case {
        const char* what;
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"out of range", good + "Width=99999\n", "line 5: Width=99999 is outside 0 to 8192 (or -1)"},
        {"frame rate out of range", good + "Frame_Rate=1000.5\n", "line 5: Frame_Rate=1000.5 is outside"},
        {"quality out of range", good + "Quality_Level=52\n", "line 5: Quality_Level=52 is outside 0 to 51"},
        {"not a number", good + "Sample_Rate=44k\n", "line 5: Sample_Rate=44k is not a number"},
        {"unknown key", good + "Colour=red\n", "line 5: unknown key \"Colour\""},
        {"twice", good + "Height=480\nheight=576\n", "line 6: \"height\" is given twice"},
        {"broken line", "; a comment\n" + good + "Width 640\n", "line 6: \"Width 640\" is neither"},
        {"control characters", good + "Name2=\x01\n", "line 5: the line holds control characters"},
        {"other section", "[Save_1]\nIndex=1\n", "line 1: unknown section [Save_1]"},
        {"before any section", "Name=A\n", "line 1: Name=A comes before any [Profile]"},
        {"no name", "\n[Profile]\nIndex=1\n", "line 2: the profile has no Name"},
        {"no catalogue base", "[Profile]\nName=A\nIndex=7\n", "line 1: Index=7 names no catalogue profile"},
        {"newer catalogue", "[Profile]\nName=A\nIndex=1\nCatalogue=99\n", "line 1: Catalogue=99 is no catalogue"},
        {"second profile bad", good + "[Profile]\nName=B\nChannels=9\n", "line 7: Channels=9 is outside 1 to 8"},
        {"empty", "", "line 1: the file is empty"},
        {"comments only", "; nothing\n\n", "line 2: no [Profile] in the file"},
    };
    for (const Case& c : cases) {
        const ProfileFileRead r = parseProfileFile(c.text, m.list);
        // One bad profile refuses the whole file: where the second profile is bad, the good first
        // one is not returned either. The table gives just the start of each message, hence the
        // prefix comparison below.
        EXPECT_TRUE(r.profiles.empty()) << c.what;
        EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << c.what << ": " << r.error;
    }
    std::string many;
    for (int i = 0; i <= ProfileList::MaxCustom; ++i)
        many += "[Profile]\nName=P" + std::to_string(i) + "\nIndex=0\n";
    EXPECT_EQ(parseProfileFile(many, m.list).error, "line 55: more than 18 profiles");

    // A huge file is not read whole: refused at the line where the bound falls.
    const fs::path huge = m.dir.path() / "huge.txt";
    {
        std::ofstream out(huge, std::ios::binary);
        out << good;
        for (int i = 0; i < 100000; ++i)
            out << "; padding padding padding\n";
    }
    const ProfileFileRead r = readProfileFile(huge, m.list);
    EXPECT_TRUE(r.profiles.empty());
    const size_t boundLine = 4 + (MaxProfileFileBytes - good.size()) / 26 + 1; // 26: a padding line
    EXPECT_EQ(r.error.rfind("line " + std::to_string(boundLine) + ": the file goes on past 64 KiB", 0), 0u) << r.error;
    EXPECT_EQ(readProfileFile(m.dir.path() / "none.txt", m.list).error, "no such file");

    // A good one reads, -1 standing for "keep".
    const ProfileFileRead ok = parseProfileFile(good + "Width=-1\r\nFrame_Rate=23.976\n", m.list);
    ASSERT_EQ(ok.error, "");
    ASSERT_EQ(ok.profiles.size(), 1u);
    EXPECT_EQ(ok.profiles[0].Width, -1);
    // This differs from a section of User.ini, where a missing key reads as -1 whatever the base
    // profile has.
    EXPECT_EQ(ok.profiles[0].Height, 480); // left out: the catalogue profile's
    EXPECT_EQ(ok.profiles[0].CatalogueBase, 1);
}

} // namespace
