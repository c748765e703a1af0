/*
 * Checks that profile indexes stored under an earlier catalogue still name the same profiles after
 * the catalogue grew. The index mapping is tried alone, then held against the names of the first
 * catalogue and the shipped file, and last run through whole settings files by loading a list
 * twice from one folder. An index past the catalogue means a custom profile, so those numbers
 * shift as well. The loading tests set the program folder before they make Settings and clear it
 * at the end.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "Catalogue.h"
#include "CatalogueGenerations.h"
#include "ProfileList.h"
#include "ProgramFolder.h"
#include "TestSupport.h"

using namespace brindle;
namespace fs = std::filesystem;

namespace {

const fs::path shippedFile() { return testsupport::sourceDir() / "resources" / "format.dat"; }

const std::vector<TFormat>& shipped()
{
    static const CatalogueResult r = loadCatalogue(shippedFile());
    return r.profiles;
}

// The names of an earlier catalogue, by index.
std::vector<std::string> generationNames(int generation)
{
    // A profile's index is its place among the lines kept, so blank lines and those starting with
    // # do not count. A file that cannot be opened gives an empty list, which the check for 146
    // names catches.
    std::ifstream in(testsupport::sourceDir() / "tests" / "profiles" / "data" /
                     ("catalogue_generation_" + std::to_string(generation) + ".txt"));
    std::vector<std::string> names;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            names.push_back(line);
    return names;
}

int indexOf(const std::vector<std::string>& names, const std::string& name)
{
    // A name not found gives names.size(), which is also the number of the first custom profile; a
    // result equal to the size is therefore no catalogue index.
    return static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
}

} // namespace

TEST(CatalogueGenerations, IndexesOfTheFirstCatalogueMoveByTheInsertionsBeforeThem)
{
    struct Case {
        int index, generation, expected;
    };
    // Three profiles were inserted before old index 48 and two more before old 70: 47 stays, 48
    // becomes 51, 70 becomes 75. The first custom profile moves by all five, from 146 to 151.
    const Case cases[] = {
        {-1, 1, -1},  {0, 1, 0},     {47, 1, 47},   {48, 1, 51},   {69, 1, 72},
        {70, 1, 75},  {145, 1, 150}, {146, 1, 151}, {163, 1, 168}, // custom profiles after the catalogue
        {0, 0, 0},    {100, 0, 105}, // a generation below the first reads as the first
        {48, 2, 48},  {151, 2, 151}, // the current generation stays
        {48, 99, 48}, // a newer program's numbering is left alone
    };
    for (const Case& c : cases)
        EXPECT_EQ(upgradeProfileIndex(c.index, c.generation), c.expected) << c.index << " of " << c.generation;
}

TEST(CatalogueGenerations, EveryProfileOfTheFirstCatalogueKeepsItsName)
{
    const std::vector<std::string> old = generationNames(1);
    ASSERT_EQ(old.size(), 146u);
    ASSERT_FALSE(shipped().empty());
    int moved = 0;
    for (int i = 0; i < static_cast<int>(old.size()); ++i) {
        const int now = upgradeProfileIndex(i, 1);
        ASSERT_LT(now, static_cast<int>(shipped().size()));
        EXPECT_EQ(shipped()[static_cast<size_t>(now)].Name, old[static_cast<size_t>(i)]) << i;
        moved += now != i;
    }
    EXPECT_GT(moved, 0);
    // Custom profiles come right after the catalogue in both.
    EXPECT_EQ(upgradeProfileIndex(static_cast<int>(old.size()), 1), static_cast<int>(shipped().size()));
}

TEST(CatalogueGenerations, TheShippedFileNamesTheCurrentGeneration)
{
    std::ifstream in(shippedFile());
    std::string header;
    std::getline(in, header);
    // The closing quote is part of the text looked for, so generation 2 would not be found in a
    // header that says 20.
    EXPECT_NE(header.find("Catalogue=\"" + std::to_string(CatalogueGeneration) + "\""), std::string::npos) << header;
}

// A user's files from the first catalogue, with the shipped one installed.
TEST(CatalogueGenerations, FilesOfTheFirstCatalogueNameTheSameProfilesAndAreMovedOnce)
{
    testsupport::TempDir dir;
    setProgramFolder(dir.path());
    const std::vector<std::string> old = generationNames(1);
    const int webm = indexOf(old, "WebM Video"), apple = indexOf(old, "Apple media player 640x480");
    const int web = indexOf(old, "WebM for web pages 640x360"), firstCustom = static_cast<int>(old.size());
    ASSERT_LT(apple, firstCustom);
    ASSERT_NE(upgradeProfileIndex(web, 1), web);
    {
        // No generation is written into this file, so its numbers must be taken as the first
        // catalogue's.
        std::ofstream(dir.path() / "Se001.ini")
            << "[ProFiles]\nDefault=" << apple << "\nRecent_1=" << apple << "\nRecent_2=" << firstCustom
            << "\nRecent_3=" << webm << "\nRecent_4=-1\n[LastClick]\nRoot=Apple\n";
        // The newest custom profile built on "WebM for web pages 640x360"; the older one saved from a custom
        // profile without a base, so its own index was stored.
        std::ofstream(dir.path() / "User.ini") << "[Save_1]\nIndex=" << web << "\nName=Mine\nWidth=1280\n"
                                               << "[Save_2]\nIndex=" << firstCustom << "\nName=Bare\n";
    }
    const auto names = [](const ProfileList& list, const std::vector<int>& indexes) {
        std::vector<std::string> out;
        for (int i : indexes)
            out.push_back(list.find(i) ? list.find(i)->Name : "(none)");
        return out;
    };
    // The second start follows a custom profile saved from "Mine", which moves the old sections
    // down in the new numbering.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "first start" : "second start");
        // New objects on the same files stand for a restart. The first load has to record the
        // current generation; without it the second would add the insertions again to numbers
        // already moved.
        Settings settings(dir.path() / "Se001.ini");
        ProfileList list;
        std::string error;
        ASSERT_TRUE(list.load(shippedFile(), dir.path() / "User.ini", settings, &error)) << error;
        EXPECT_EQ(list[list.current()].Name, "Apple media player 640x480");
        // Recent_2 held 146 and now stands for 151, the first custom slot. That slot is Mine at
        // first and Newest after the save, because a recent entry stores a place and not a name.
        EXPECT_EQ(
            names(list, list.page(ProfileList::RecentPage, settings.profileChoices())),
            (std::vector<std::string>{"Apple media player 640x480", start == 0 ? "Mine" : "Newest", "WebM Video"}));
        ASSERT_EQ(list.customCount(), 2 + start);
        const TFormat& mine = list[list.size() - 2];
        EXPECT_EQ(mine.Name, "Mine");
        ASSERT_GE(mine.CatalogueBase, 0);
        EXPECT_EQ(list[mine.CatalogueBase].Name, "WebM for web pages 640x360");
        EXPECT_EQ(mine.Ext, ".webm");
        // Bare stored 146, a custom slot in the old numbering. Left unmoved it would name a
        // catalogue profile among today's 151; moved to 151 it lies past them, so there is no
        // base.
        EXPECT_EQ(list[list.size() - 1].CatalogueBase, -1);
        EXPECT_EQ(settings.recent(4), -1);
        EXPECT_EQ(settings.profileCatalogue(), CatalogueGeneration);
        if (start == 0) {
            const int base = mine.CatalogueBase;
            TDVDItem t;
            t.ProfileIndex = list.catalogueCount();
            ASSERT_TRUE(list.saveCustom(t, "Newest"));
            EXPECT_EQ(list[list.catalogueCount()].CatalogueBase, base);
        }
    }
    // Keys the file did not hold are not written.
    EXPECT_FALSE(IniFile(dir.path() / "Se001.ini").readRaw("ProFiles", "Recent_5"));
    setProgramFolder({});
}

TEST(CatalogueGenerations, ACustomProfileSavedNowKeepsItsBase)
{
    testsupport::TempDir dir;
    setProgramFolder(dir.path());
    Settings settings(dir.path() / "Se001.ini");
    ProfileList list;
    std::string error;
    ASSERT_TRUE(list.load(shippedFile(), dir.path() / "User.ini", settings, &error)) << error;
    EXPECT_FALSE(fs::exists(dir.path() / "User.ini"));
    TDVDItem t;
    // 80 lies after both insertions: were the new section read as one of the first catalogue, it
    // would come back as 85.
    t.ProfileIndex = 80;
    ASSERT_TRUE(list.saveCustom(t, "Later"));
    ProfileList again;
    ASSERT_TRUE(again.load(shippedFile(), dir.path() / "User.ini", settings, &error)) << error;
    EXPECT_EQ(again[again.catalogueCount()].CatalogueBase, 80);
    setProgramFolder({});
}
