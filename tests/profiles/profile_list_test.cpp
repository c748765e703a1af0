/*
 * Checks the profile list with the settings around it: loading catalogue and custom profiles,
 * saving custom ones, picking, applying a profile to a task and estimating the output size.
 * Indexes run through the catalogue first and then the custom profiles, newest first, so each save
 * moves the older custom ones down by one. The current and recent profiles are stored as such
 * indexes and have to be checked against the list when used. The fixture writes just the
 * catalogue; a test prepares its settings or User.ini and then calls load(). The size tests need
 * no list.
 */
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "Catalogue.h"
#include "CatalogueFixture.h"
#include "ProfileList.h"
#include "ProgramFolder.h"
#include "TestSupport.h"

using namespace brindle;
namespace fs = std::filesystem;

namespace {

// A program folder with a four-profile catalogue: 0 and 1 on "Video", 2 on "Audio", 3 on "HD".
struct ProfileListTest : ::testing::Test {
    testsupport::TempDir dir;
    // Declared after dir because its path is built from it; members are made in the order of their
    // declaration.
    Settings settings{dir.path() / "Se001.ini"};
    ProfileList list;

    void SetUp() override
    {
        // SetUp stops short of loading, so a test can still put the default, the recents or
        // User.ini in place first.
        setProgramFolder(dir.path());
        std::vector<fixture::Entry> entries(4);
        const char* exts[] = {".mp4", ".avi", ".mp3", ".mkv"};
        const int categories[] = {2, 2, 3, 4};
        for (int i = 0; i < 4; ++i) {
            entries[i].name = "P" + std::to_string(i);
            entries[i].ext = exts[i];
            entries[i].picture = "pic" + std::to_string(i);
            entries[i].category = categories[i];
        }
        std::ofstream(dir.path() / "format.dat") << fixture::catalogue(entries);
    }
    void TearDown() override { setProgramFolder({}); }

    // A pick as the picker makes it, stored.
    bool pick(int index, const std::string& pageName)
    {
        // The list's pick works on this copy and may refuse the index. Returning before storePick
        // is what keeps a refused pick from touching the settings, LastClick included.
        ProfileChoices choices = settings.profileChoices();
        if (!list.pick(index, choices))
            return false;
        settings.storePick(pageName, index, choices);
        return true;
    }

    void load()
    {
        // The default profile is read from the settings at each call, so one set before load()
        // becomes the current profile if the list has that index.
        std::string error;
        ASSERT_TRUE(list.load(dir.path() / "format.dat", dir.path() / "User.ini", settings.defaultProfile(), &error))
            << error;
    }
    // Made anew at each call, so a check after a write does not look at an object created before
    // it.
    IniFile se() const { return IniFile(dir.path() / "Se001.ini"); }
    IniFile user() const { return IniFile(dir.path() / "User.ini"); }
    std::vector<int> recents() const
    {
        // Slots count from 1 and the vector from 0: element k - 1 holds Recent_k, and an unused
        // slot reads as -1.
        std::vector<int> r;
        for (int k = 1; k <= Settings::RecentCount; ++k)
            r.push_back(settings.recent(k));
        return r;
    }
};

std::vector<std::string> customNames(const ProfileList& list)
{
    std::vector<std::string> out;
    for (int i = list.catalogueCount(); i < list.size(); ++i)
        out.push_back(list[i].Name);
    return out;
}

} // namespace

TEST_F(ProfileListTest, LoadsCatalogueCustomProfilesAndCurrent)
{
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // when load() reads it. Section Save_1 becomes index 4, right after the four catalogue
    // profiles.
    std::ofstream(dir.path() / "User.ini") << "[Save_1]\nIndex=1\nName=Mine\ncategoryid=0\nWidth=320\nHeight=240\n"
                                              "Frame_Rate=29.97\n";
    settings.setDefaultProfile(3);
    load();
    EXPECT_EQ(list.catalogueCount(), 4);
    EXPECT_EQ(list.size(), 5);
    EXPECT_EQ(list.current(), 3);
    EXPECT_EQ(list.page(2, settings.profileChoices()), (std::vector<int>{0, 1}));
    EXPECT_EQ(list.page(3, settings.profileChoices()), (std::vector<int>{2}));
    EXPECT_EQ(list.page(ProfileList::CustomPage, settings.profileChoices()), (std::vector<int>{4}));
    EXPECT_EQ(list[4].Name, "Mine");
    EXPECT_EQ(list[4].Ext, ".avi"); // from its base profile
    EXPECT_DOUBLE_EQ(list[4].Frame_Rate, 29.97);
}

TEST_F(ProfileListTest, FailedCatalogueLeavesTheListAsItWas)
{
    load();
    // The replacement file is broken at its second line. The load must report that line and keep
    // the four profiles it had, so that indexes already in use still name something.
    std::ofstream(dir.path() / "format.dat") << "<Product>\n<Format \"1\" \".mp4\">\n";
    std::string error;
    EXPECT_FALSE(list.load(dir.path() / "format.dat", dir.path() / "User.ini", settings.defaultProfile(), &error));
    EXPECT_NE(error.find("line 2:"), std::string::npos) << error;
    EXPECT_EQ(list.size(), 4);
}

// A custom profile's numbers outside what a profile can hold read as "keep the source" (-1).
TEST_F(ProfileListTest, CustomValuesOutsideTheirRangeReadAsKeep)
{
    struct Case {
        const char* key;
        const char* value;
        // Reading each field as a double lets one table cover whole numbers and fractions; the
        // whole numbers used here are exact in a double.
        std::function<double(const TFormat&)> field;
        double expected;
    };
    // The limits belong to the range: 240 frames and level 51 are kept, while a width of 8193 and
    // level 52 are not. Zero differs by field: a frame rate of 0 becomes -1, but a width or level
    // of 0 stays.
    const Case cases[] = {
        {"Frame_Rate", "100000", [](const TFormat& f) { return f.Frame_Rate; }, -1},
        {"Frame_Rate", "240", [](const TFormat& f) { return f.Frame_Rate; }, 240},
        {"Frame_Rate", "0", [](const TFormat& f) { return f.Frame_Rate; }, -1},
        {"Sample_Rate", "4000", [](const TFormat& f) { return double(f.Sample_Rate); }, -1},
        {"Sample_Rate", "192000", [](const TFormat& f) { return double(f.Sample_Rate); }, 192000},
        {"Sample_Rate", "384000", [](const TFormat& f) { return double(f.Sample_Rate); }, -1},
        {"Width", "8193", [](const TFormat& f) { return double(f.Width); }, -1},
        {"Width", "0", [](const TFormat& f) { return double(f.Width); }, 0}, // audio only
        {"Height", "-7", [](const TFormat& f) { return double(f.Height); }, -1},
        {"Video_Bitrate", "99999999999", [](const TFormat& f) { return double(f.Video_Bitrate); }, -1},
        {"Video_Bitrate", "1500000", [](const TFormat& f) { return double(f.Video_Bitrate); }, 1500000},
        {"Audio_Bitrate", "10", [](const TFormat& f) { return double(f.Audio_Bitrate); }, -1},
        {"Channels", "64", [](const TFormat& f) { return double(f.Channels); }, -1},
        {"Channels", "6", [](const TFormat& f) { return double(f.Channels); }, 6},
        {"Quality_Level", "0", [](const TFormat& f) { return double(f.Quality_Level); }, 0},
        {"Quality_Level", "51", [](const TFormat& f) { return double(f.Quality_Level); }, 51},
        {"Quality_Level", "52", [](const TFormat& f) { return double(f.Quality_Level); }, -1},
        {"Quality_Level", "fine", [](const TFormat& f) { return double(f.Quality_Level); }, -1},
        // A file from before quality levels: the profile keeps its rate.
        {"Width", "640", [](const TFormat& f) { return double(f.Quality_Level); }, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        // Each case replaces the whole file, so no key of the case before can remain.
        std::ofstream(dir.path() / "User.ini", std::ios::trunc) << "[Save_1]\nIndex=0\nName=Edited\n"
                                                                << c.key << "=" << c.value << "\n";
        load();
        ASSERT_EQ(list.size(), 5);
        EXPECT_DOUBLE_EQ(c.field(list[4]), c.expected);
    }
}

TEST_F(ProfileListTest, CustomIndexOutsideTheCatalogueStartsFromAnEmptyRecord)
{
    // Index -1 marks a free slot, and its section is dropped. 99 and -5 name no catalogue profile
    // either, but those profiles are kept with an empty base, so the three that remain get indexes
    // 4 to 6.
    std::ofstream(dir.path() / "User.ini") << "[Save_1]\nIndex=99\nName=Lost\nWidth=640\n"
                                              "[Save_2]\nIndex=-1\nName=Empty slot\n"
                                              "[Save_3]\nIndex=-5\nName=Negative\n"
                                              "[Save_4]\nIndex=2\nName=Sparse\n";
    load();
    ASSERT_EQ(customNames(list), (std::vector<std::string>{"Lost", "Negative", "Sparse"}));
    const TFormat& lost = list[4];
    EXPECT_EQ(lost.Ext, "");
    EXPECT_EQ(lost.Picture, "");
    EXPECT_EQ(lost.Width, 640);
    EXPECT_EQ(list[5].Ext, "");
    // Keys a section lacks read as -1, empty or -1.0, whatever the base profile had.
    const TFormat& sparse = list[6];
    EXPECT_EQ(sparse.Ext, ".mp3");
    EXPECT_EQ(sparse.Picture, "pic2");
    EXPECT_EQ(sparse.CategoryId, -1);
    EXPECT_EQ(sparse.Width, -1);
    EXPECT_EQ(sparse.Video_Bitrate, -1);
    EXPECT_EQ(sparse.Frame_Rate, -1.0);
    EXPECT_EQ(sparse.AudioEncoder, "");
    EXPECT_EQ(sparse.Norm, -1);
}

TEST_F(ProfileListTest, SavingNineteenCustomProfilesDropsTheOldest)
{
    load();
    TDVDItem t;
    // The base stays valid through all the saves, since saving moves custom profiles and not
    // catalogue ones.
    t.ProfileIndex = 1;
    t.OutWidth = 480;
    t.OutHeight = 272;
    t.OutVideoBitrate = 768000;
    t.OutFps = 29.97;
    t.OutSampleRate = 44100;
    t.OutAudioBitrate = 96000;
    t.OutChannels = 1;
    t.OutAudioCodec = "MP3";
    t.OutVideoCodec = "XVID";
    t.Interpolation = 4;
    t.Norm = 2;
    t.Formate = 5;
    for (int i = 1; i <= 19; ++i)
        ASSERT_TRUE(list.saveCustom(t, "c" + std::to_string(i)));

    // c1 falls off with the nineteenth save. Section numbers run from the newest to the oldest:
    // c19 is in Save_1, and c2, pushed down by 17 later saves, is in Save_18.
    EXPECT_EQ(list.customCount(), ProfileList::MaxCustom);
    std::vector<std::string> expected;
    for (int i = 19; i >= 2; --i)
        expected.push_back("c" + std::to_string(i));
    EXPECT_EQ(customNames(list), expected);

    IniFile ini = user();
    EXPECT_EQ(ini.sections().size(), 18u);
    EXPECT_EQ(ini.readString("Save_1", "Name", ""), "c19");
    EXPECT_EQ(ini.readString("Save_18", "Name", ""), "c2");
    // Icon and extension come from base profile 1, the other values from the task. The frame rate
    // is compared as raw text, because a longer spelling of nearly the same number would be hard
    // to notice once parsed.
    EXPECT_EQ(ini.readString("Save_18", "Icon", ""), "pic1");
    EXPECT_EQ(ini.readRaw("Save_18", "Frame_Rate"), "29.97");
    EXPECT_EQ(ini.readInt("Save_18", "categoryid", -1), 0);

    const TFormat& newest = list[list.catalogueCount()];
    EXPECT_EQ(newest.CategoryId, 0);
    EXPECT_EQ(newest.Ext, ".avi");
    EXPECT_EQ(newest.Picture, "pic1");
    EXPECT_EQ(newest.Width, 480);
    EXPECT_EQ(newest.AudioEncoder, "MP3");
    EXPECT_EQ(newest.Formate, 5);

    // What was saved reads back the same, in the same order.
    ProfileList again;
    std::string error;
    ASSERT_TRUE(again.load(dir.path() / "format.dat", dir.path() / "User.ini", settings.defaultProfile(), &error))
        << error;
    EXPECT_EQ(customNames(again), expected);
    // The last profile is c2, the one moved most often on its way down, so a field lost in a move
    // would show here.
    const TFormat& back = again[again.size() - 1];
    EXPECT_EQ(back.Height, 272);
    EXPECT_EQ(back.Video_Bitrate, 768000);
    EXPECT_DOUBLE_EQ(back.Frame_Rate, 29.97);
    EXPECT_EQ(back.Channels, 1);
    EXPECT_EQ(back.VideoEncoder, "XVID");
    EXPECT_EQ(back.Interpolation, 4);
    EXPECT_EQ(back.Norm, 2);
    EXPECT_EQ(back.Quality_Level, -1);
}

// A quality level is stored with the custom profile, survives the profile's move down the file,
// and an applied profile gives it to the task; a profile without one takes it away.
TEST_F(ProfileListTest, CustomProfileKeepsItsQualityLevel)
{
    load();
    TDVDItem t;
    t.ProfileIndex = 1;
    t.OutWidth = 640;
    t.OutHeight = 360;
    t.OutVideoBitrate = 768000;
    t.OutQualityLevel = 26;
    ASSERT_TRUE(list.saveCustom(t, "quality"));
    t.OutQualityLevel = -1;
    ASSERT_TRUE(list.saveCustom(t, "rate"));
    // The profile saved first is by now in Save_2. The default of -7 differs from -1, so a missing
    // key cannot pass for a stored -1.
    EXPECT_EQ(user().readInt("Save_2", "Quality_Level", -7), 26);
    EXPECT_EQ(user().readInt("Save_1", "Quality_Level", -7), -1);

    ProfileList again;
    std::string error;
    ASSERT_TRUE(again.load(dir.path() / "format.dat", dir.path() / "User.ini", settings.defaultProfile(), &error))
        << error;
    ASSERT_EQ(customNames(again), (std::vector<std::string>{"rate", "quality"}));
    const int quality = again.catalogueCount() + 1;
    EXPECT_EQ(again[quality].Quality_Level, 26);
    // One task takes the profiles in turn, so the rate profile must clear the 26 left by the one
    // before it instead of leaving the field alone.
    TDVDItem task;
    ASSERT_TRUE(ApplyProfile(again, quality, task, false));
    EXPECT_EQ(task.OutQualityLevel, 26);
    ASSERT_TRUE(ApplyProfile(again, quality - 1, task, false));
    EXPECT_EQ(task.OutQualityLevel, -1);
    ASSERT_TRUE(ApplyProfile(again, 0, task, false));
    EXPECT_EQ(task.OutQualityLevel, -1);
}

// A custom profile saved from a custom profile keeps working after a restart: it is stored with
// the catalogue profile at the start of the chain.
TEST_F(ProfileListTest, CustomOfACustomProfileIsStoredWithItsCatalogueBase)
{
    load();
    TDVDItem t;
    ASSERT_TRUE(ApplyProfile(list, 3, t, false));
    t.OutWidth = 960;
    t.OutHeight = 540;
    ASSERT_TRUE(list.saveCustom(t, "first"));
    // Each save puts the newest first, so the chain's custom index moves; follow it by name.
    for (const char* name : {"second", "third"}) {
        // The newest custom profile sits at catalogueCount(), here index 4, so the task now holds
        // a custom index. Saving must store 3 and not 4: slot 4 goes to the profile being saved,
        // which would then name itself as its base.
        ASSERT_TRUE(ApplyProfile(list, list.catalogueCount(), t, false));
        ASSERT_TRUE(list.saveCustom(t, name));
        EXPECT_EQ(user().readInt("Save_1", "Index", -1), 3) << name;
    }
    ProfileList again;
    std::string error;
    ASSERT_TRUE(again.load(dir.path() / "format.dat", dir.path() / "User.ini", settings.defaultProfile(), &error))
        << error;
    ASSERT_EQ(customNames(again), (std::vector<std::string>{"third", "second", "first"}));
    for (int i = again.catalogueCount(); i < again.size(); ++i) {
        EXPECT_EQ(again[i].Ext, ".mkv") << again[i].Name;
        EXPECT_EQ(again[i].Picture, "pic3") << again[i].Name;
        EXPECT_EQ(again[i].CatalogueBase, 3) << again[i].Name;
        EXPECT_EQ(again[i].Width, 960) << again[i].Name;
    }
}

TEST_F(ProfileListTest, SavingFromATaskWhoseProfileIsGoneUsesAnEmptyBase)
{
    load();
    TDVDItem t;
    // 42 is past the end of the list. Saving still succeeds, and the picture is stored as an empty
    // text, which the default "x" below tells apart from a missing key.
    t.ProfileIndex = 42;
    t.OutWidth = 320;
    ASSERT_TRUE(list.saveCustom(t, "orphan"));
    const TFormat& f = list[list.catalogueCount()];
    EXPECT_EQ(f.Name, "orphan");
    EXPECT_EQ(f.Ext, "");
    EXPECT_EQ(f.Width, 320);
    EXPECT_EQ(user().readString("Save_1", "Icon", "x"), "");
}

TEST_F(ProfileListTest, PickingABA)
{
    load();
    // The slots go from 1, to 2 1, to 1 2: picking a profile again moves its entry to the top
    // rather than adding a second one. LastClick keeps the page's name and the profile's index.
    ASSERT_TRUE(pick(1, "Video"));
    ASSERT_TRUE(pick(2, "Audio"));
    ASSERT_TRUE(pick(1, "Recent"));
    std::vector<int> expected(Settings::RecentCount, -1);
    expected[0] = 1;
    expected[1] = 2;
    EXPECT_EQ(recents(), expected);
    EXPECT_EQ(settings.defaultProfile(), 1);
    EXPECT_EQ(list.current(), 1);
    EXPECT_EQ(se().readString("LastClick", "Root", ""), "Recent");
    EXPECT_EQ(se().readInt("LastClick", "Subitem", -1), 1);
    EXPECT_EQ(list.page(ProfileList::RecentPage, settings.profileChoices()), (std::vector<int>{1, 2}));
}

TEST_F(ProfileListTest, PickMovesAnOlderEntryToTheTopAndKeepsSixteenSlots)
{
    load();
    // Recent_k = k - 1 for k = 1..16 (index 0..3 exist; the rest are past the list).
    for (int k = 1; k <= Settings::RecentCount; ++k)
        settings.setRecent(k, k - 1);
    // With 0 as the default, picking 2 is a change; picking the current profile again would shift
    // nothing.
    settings.setDefaultProfile(0);
    ASSERT_TRUE(pick(2, "Audio"));
    std::vector<int> r = recents();
    // The whole row shifts down by one and 2 goes on top. Its old entry, moved from r[2] to r[3],
    // becomes a hole of -1 that is not closed up, so 3 lands at r[4]. The page skips such holes.
    EXPECT_EQ(r[0], 2);
    EXPECT_EQ(r[1], 0);
    EXPECT_EQ(r[2], 1);
    EXPECT_EQ(r[3], -1); // where 2 came from, after the shift
    EXPECT_EQ(r[4], 3);
    EXPECT_EQ(r[15], 14); // 15, the oldest, dropped off
    // Entries past the end of the list are left off the page.
    EXPECT_EQ(list.page(ProfileList::RecentPage, settings.profileChoices()), (std::vector<int>{2, 0, 1, 3}));
}

TEST_F(ProfileListTest, PickingTheCurrentProfileAgainWritesOnlyLastClick)
{
    // Default and Recent_1 both name 2 already, which is the state an earlier pick of 2 would have
    // left.
    settings.setDefaultProfile(2);
    settings.setRecent(1, 2);
    load();
    ASSERT_TRUE(pick(2, "Audio"));
    EXPECT_EQ(se().readString("LastClick", "Root", ""), "Audio");
    EXPECT_EQ(se().readInt("LastClick", "Subitem", -1), 2);
    EXPECT_EQ(settings.defaultProfile(), 2);
    EXPECT_EQ(settings.recent(1), 2);
    EXPECT_FALSE(se().readRaw("ProFiles", "Recent_2").has_value()); // no shift was written
}

TEST_F(ProfileListTest, StoredIndexesPastTheListAreNeverUsed)
{
    // An index past the end and a negative one both fall back to 0, the first profile.
    for (int stored : {99, -3}) {
        settings.setDefaultProfile(stored);
        load();
        EXPECT_EQ(list.current(), 0) << stored;
    }
    settings.setRecent(1, 99);
    settings.setRecent(2, 3);
    settings.setRecent(3, -7);
    settings.setRecent(4, 0);
    EXPECT_EQ(list.page(ProfileList::RecentPage, settings.profileChoices()), (std::vector<int>{3, 0}));

    // A pick outside the list writes nothing at all.
    const auto before = se().readRaw("ProFiles", "Default");
    EXPECT_FALSE(pick(4, "Video"));
    EXPECT_FALSE(pick(-1, "Video"));
    EXPECT_FALSE(se().readRaw("LastClick", "Root").has_value());
    EXPECT_EQ(se().readRaw("ProFiles", "Default"), before);

    TDVDItem t;
    t.ProfileName = "unchanged";
    EXPECT_FALSE(ApplyProfile(list, 4, t, false));
    EXPECT_EQ(t.ProfileName, "unchanged");
}

TEST_F(ProfileListTest, ApplyProfileCopiesTheOutputValues)
{
    load();
    TFormat p;
    p.Name = "Phone";
    p.Label = "MP4";
    p.Ext = ".mp4";
    p.Width = 800;
    p.Height = 480;
    p.Video_Bitrate = 1500000;
    p.Frame_Rate = 23.976;
    p.Sample_Rate = 48000;
    p.Audio_Bitrate = 160000;
    p.Channels = 2;
    p.Interpolation = 1;
    p.ResizeStyle = 2;
    p.Zoom = 3;
    p.AudioEncoder = "AAC";
    p.VideoEncoder = "H264";
    p.Norm = 1;
    p.Formate = 9;
    // This replaces the loaded catalogue with two records, so p is reached by index 1, and a
    // mistaken use of index 0 would give empty values.
    list.setCatalogue({TFormat{}, p});

    TDVDItem t;
    t.SrcAudioCodec = "aac";
    t.Duration = 600 * 1000000LL; // ten minutes: 600 s x (20 + 187.5) kB/s
    ASSERT_TRUE(ApplyProfile(list, 1, t, false));
    EXPECT_EQ(t.ProfileIndex, 1);
    EXPECT_EQ(t.ProfileName, "Phone");
    EXPECT_EQ(t.ProfileLabel, "MP4");
    EXPECT_EQ(t.OutExt, ".mp4");
    EXPECT_EQ(t.OutWidth, 800);
    EXPECT_EQ(t.OutHeight, 480);
    EXPECT_EQ(t.OutVideoBitrate, 1500000);
    EXPECT_DOUBLE_EQ(t.OutFps, 23.976);
    EXPECT_EQ(t.OutSampleRate, 48000);
    EXPECT_EQ(t.OutAudioBitrate, 160000);
    EXPECT_EQ(t.OutChannels, 2);
    EXPECT_EQ(t.Interpolation, 1);
    EXPECT_EQ(t.ResizeStyle, 2);
    EXPECT_EQ(t.Zoom, 3);
    EXPECT_EQ(t.OutAudioCodec, "AAC");
    EXPECT_EQ(t.OutVideoCodec, "H264");
    EXPECT_EQ(t.Norm, 1);
    EXPECT_EQ(t.Formate, 9);
    EXPECT_EQ(t.OutputSizeText, "124 MB"); // 124.5, halves to even
    EXPECT_EQ(t.StateText, "Ready");
}

// The rates are the ones the command builder writes: chosen, derived from the source's with the
// container's multiplier or the DVD factor, by picture size, and held under an encoder's ceiling.
TEST(EstimateSize, RatesDurationAndText)
{
    // Durations are counted in microseconds.
    const int64_t second = 1000000;
    // A rate of -1 asks for one derived from the source. For example, 4000000 bit/s of MPEG-4
    // going into H.264 in .mp4 is halved to 2000000, which is 250000 bytes a second and 20 MB in
    // 80 s. A source rate of 1000 counts as not stated, so the picture size decides: 25 MB in 80 s
    // is about 2500000 bit/s.
    struct Case {
        const char* what;
        const char *ext, *codec, *srcCodec;
        int width, height;
        int64_t outVideo, srcVideo;
        const char* srcAudioCodec;
        int64_t outAudio, srcAudio;
        bool dvd;
        int64_t seconds;
        const char* expected;
    } cases[] = {
        {"chosen rates", ".mp4", "H264", "mpeg4", 1280, 720, 1000000, 0, "aac", 128000, 0, false, 3600, "508 MB"},
        {"H.264 source kept at its rate", ".mp4", "Smart Fit", "h264", 1280, 720, -1, 1000000, "aac", -1, 128000, false,
         3600, "508 MB"}, // 507.6
        {"H.264 source into XviD: twice its rate", ".avi", "XVID", "h264", 1280, 720, -1, 1000000, "", 0, 0, false, 80,
         "20 MB"},
        {"MPEG-4 source into MP4 H.264: half", ".mp4", "H264", "mpeg4", 1280, 720, -1, 4000000, "", 0, 0, false, 80,
         "20 MB"},
        {"DVD H.264: 0.14 of the source", ".mp4", "H264", "", 1280, 720, -1, 10000000, "", 0, 0, true, 80, "14 MB"},
        {"DVD XviD: 0.2 of the source", ".avi", "XVID", "", 1280, 720, -1, 10000000, "", 0, 0, true, 80, "20 MB"},
        {"no stated source rate: the picture size's", ".mp4", "H264", "mpeg4", 1280, 720, -1, 1000, "", 0, 0, false, 80,
         "25 MB"},
        {"AV1 by picture size", ".mkv", "AV1", "h264", 1920, 1080, -1, 1000, "", 0, 0, false, 80, "28 MB"},
        {"AV1 never above the source", ".mkv", "AV1", "h264", 1920, 1080, -1, 1000000, "", 0, 0, false, 80, "10 MB"},
        {"VP8 held to its ceiling", ".webm", "LIBVPX", "mpeg4", 640, 360, -1, 10000000, "", 0, 0, false, 80,
         "6 MB"}, // 576 kbit/s
        {"sound kept within its container's floor", ".mp3", "", "", 0, 0, -1, 0, "mp3", 32000, 0, false, 3600,
         "29 MB"}, // 64 kbit/s
        {"Matroska sound floor", ".mkv", "H264", "h264", 1280, 720, 100000, 0, "ac3", 96000, 0, false, 3600,
         "103 MB"}, // 128 + 100 kbit/s
        {"half rounds to even (down)", ".mp4", "H264", "", 1280, 720, 20000000, 0, "", 0, 0, false, 1, "2 MB"},
        {"half rounds to even (up)", ".mp4", "H264", "", 1280, 720, 28000000, 0, "", 0, 0, false, 1, "4 MB"},
        {"just under 1000 MB", ".mp4", "H264", "", 1280, 720, 7996000000LL, 0, "", 0, 0, false, 1, "1000 MB"},
        {"gigabytes", ".mp4", "H264", "", 1280, 720, 2000000, 0, "aac", 128000, 0, false, 7200, "1.9 GB"}, // 1915.2
        {"gigabytes, half to even", ".mp4", "H264", "", 1280, 720, 10000000000LL, 0, "", 0, 0, false, 1, "1.2 GB"},
        {"gigabytes, half to even up", ".mp4", "H264", "", 1280, 720, 14000000000LL, 0, "", 0, 0, false, 1, "1.8 GB"},
    };
    for (const auto& c : cases) {
        TDVDItem t;
        t.OutExt = c.ext;
        t.OutVideoCodec = c.codec;
        t.SrcVideoCodec = c.srcCodec;
        // The source's size, frame rate and stream count are the same for each row, so rows differ
        // just by what the table states.
        t.SrcWidth = t.InWidth = 1920;
        t.SrcHeight = t.InHeight = 1080;
        t.VideoStreamCount = 1;
        t.SrcFps = 25;
        t.OutWidth = c.width;
        t.OutHeight = c.height;
        t.OutVideoBitrate = c.outVideo;
        t.SrcVideoBitrate = c.srcVideo;
        t.SrcAudioCodec = c.srcAudioCodec;
        t.OutAudioBitrate = c.outAudio;
        t.SrcAudioBitrate = c.srcAudio;
        t.Duration = c.seconds * second;
        // The unit is chosen before rounding: 999.5 MB reads as 1000 MB and not as 1.0 GB, while
        // 1915.2 MB is shown as 1.9 GB. Halves go to the even digit in both units, so 1.25 gives
        // 1.2 and 1.75 gives 1.8.
        EXPECT_EQ(EstimateSize(t, c.dvd), c.expected) << c.what;
    }
    // A trim in the editor: only the stretch kept is written (6 of 60 s at 10 Mbit/s).
    TDVDItem t;
    t.OutExt = ".mp4";
    t.OutWidth = 1280;
    t.OutHeight = 720;
    t.OutVideoBitrate = 10000000;
    t.Duration = 60 * second;
    t.TrimStart = 3 * second;
    t.TrimEnd = 9 * second;
    EXPECT_EQ(EstimateSize(t, false), "8 MB"); // 7.5, half to even
    // A range that covers the full duration counts as the whole film: 60 s x 1250000 bytes is 75
    // MB.
    t.TrimEnd = t.Duration;
    t.TrimStart = 0;
    EXPECT_EQ(EstimateSize(t, false), "75 MB");
    // A constant quality promises its level, not the sound alone; a target still wins.
    t.OutQualityLevel = 23;
    EXPECT_EQ(EstimateSize(t, false), "Quality 23");
    // The target size is in bytes. It is set while the quality is still 23, which shows that the
    // target comes before the quality and the quality before the rate.
    t.OutTargetSize = 25000000;
    EXPECT_EQ(EstimateSize(t, false), "25 MB");
    t.OutTargetSize = 0;
    t.OutExt = ".mp3";
    // With no picture to encode, the level of 23 that is still set has no effect: 16000 bytes a
    // second for 60 s is 0.96 MB, shown as 1.
    t.OutWidth = t.OutHeight = 0;
    t.SrcAudioCodec = "mp3";
    t.OutAudioBitrate = 128000;
    EXPECT_EQ(EstimateSize(t, false), "1 MB"); // sound only: the rate decides
}

// The estimate counts only the streams that will be written.
TEST(EstimateSize, OnlyTheWrittenStreams)
{
    // Video counts when the source has a video stream and the profile writes a picture. The .wma
    // row has an output size of 320x240 and still writes none, so there the extension decides.
    struct Case {
        const char* what;
        int srcWidth, videoStreams, outWidth, outHeight;
        const char* ext;
        bool video;
        const char* expected;
    } cases[] = {
        {"video source, video profile", 1280, 1, 1280, 720, ".mp4", true, "16 MB"},
        {"audio source under a video profile", -1, 0, 1280, 720, ".mp4", false, "1 MB"},
        {"video source, audio profile", 1280, 1, 0, 0, ".mp3", false, "1 MB"},
        {"video source, wma", 1280, 1, 320, 240, ".wma", false, "1 MB"},
    };
    for (const auto& c : cases) {
        // The same rates apply to each row: 60 s of video make 15 MB and 60 s of sound 0.96 MB, so
        // a video stream counted wrongly shows as 16 MB instead of 1 MB.
        TDVDItem t;
        t.SrcWidth = t.InWidth = c.srcWidth;
        t.VideoStreamCount = c.videoStreams;
        t.OutWidth = c.outWidth;
        t.OutHeight = c.outHeight;
        t.OutExt = c.ext;
        t.OutVideoBitrate = 2000000;
        t.SrcAudioCodec = "aac";
        t.OutAudioBitrate = 128000;
        t.Duration = 60 * 1000000LL;
        EXPECT_EQ(writesVideo(t), c.video) << c.what;
        EXPECT_EQ(EstimateSize(t, false), c.expected) << c.what;
    }
}
