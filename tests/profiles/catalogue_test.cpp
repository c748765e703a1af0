/*
 * Checks how catalogue text becomes a list of TFormat records. Most tests build lines with the
 * fixture, alter some by index, join them and pass the text to parseCatalogue(), then look at the
 * records or at the error. Others call sortAndRenumber() directly or go through loadCatalogue()
 * with a real file in a temporary folder. Together they pin down that fields are found by
 * position, that the result is sorted and renumbered by category, and that one bad line rejects
 * the whole catalogue.
 */
#include <functional>

#include <gtest/gtest.h>

#include "Catalogue.h"
#include "CatalogueFixture.h"
#include "TestSupport.h"

#include <fstream>

using namespace brindle;

namespace {
// Reduces a list to its names, in order, so that a sort can be checked with one comparison.
std::vector<std::string> names(const std::vector<TFormat>& list)
{
    std::vector<std::string> out;
    for (const auto& f : list)
        out.push_back(f.Name);
    return out;
}
} // namespace

TEST(CatalogueReader, ReadsEachLineByItsPlaceInTheEntry)
{
    fixture::Entry a;
    a.category = 3;
    a.name = "Big > Small";
    a.audioList = "AAC,AC3";
    a.videoList = "H264,XVID";
    a.frameRate = 29970;
    a.norm = "2";
    a.formate = "7";
    // Written second but with the smaller category, so it is expected first in the result.
    fixture::Entry b;
    b.number = 12;
    b.category = 2;
    b.ext = ".mp3";
    b.name = "Plain";
    // Empty strings drop these six lines altogether. The lists and encoders must then read as
    // empty, and Norm and Formate as 0.
    b.audioList = b.videoList = b.audioEncoder = b.videoEncoder = b.norm = b.formate = "";
    b.width = b.height = 0;
    // In thousandths, so it must come out as -1.0; the scaling applies to negative values as well.
    b.frameRate = -1000;

    // The end marker's text stands on the first line on purpose: a reader that looked for it there
    // would stop before the first entry.
    std::vector<std::string> lines = {"</Product> on the first line is never examined"};
    std::vector<std::string> la = a.lines();
    // The header's text outside the quotes does not matter.
    la[0] = "<Anything \"7\" junk \".avi\" \"AVI\" \"avi_tile\" \"3\" trailing>";
    // Closing forms of the encoder lists are consumed after their lists.
    la.insert(la.begin() + 11, "    <AudioEnclist/>");
    // The insertion before moved VideoEnclist from 11 to 12, so 13 is the place right behind it.
    la.insert(la.begin() + 13, "    <VideoEnclist/>");
    std::vector<std::string> lb = b.lines();
    // Empty default encoders written as closing forms are consumed too.
    lb.insert(lb.end() - 2, {"    <AudioEncoder/>", "    <VideoEncoder/>"});
    lines.insert(lines.end(), la.begin(), la.end());
    lines.insert(lines.end(), lb.begin(), lb.end());
    lines.push_back("</Product>");
    // Has five quoted values but "end" as its category, so parsing would fail if the reader went
    // on past the end marker.
    lines.push_back("<Format \"not\" \"read\" \"after\" \"the\" \"end\">");

    // Joined with "\r\n", so a carriage return left on a line would show up in the comparisons.
    CatalogueResult r = parseCatalogue(fixture::join(lines, "\r\n"));
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.profiles.size(), 2u);

    const TFormat& p = r.profiles[0]; // category 2 sorts first
    EXPECT_EQ(p.Number, 12);
    EXPECT_EQ(p.Ext, ".mp3");
    EXPECT_EQ(p.Name, "Plain");
    EXPECT_EQ(p.AudioEncoders, "");
    EXPECT_EQ(p.VideoEncoders, "");
    EXPECT_EQ(p.Width, 0);
    EXPECT_EQ(p.Frame_Rate, -1.0);
    EXPECT_EQ(p.AudioEncoder, "");
    EXPECT_EQ(p.VideoEncoder, "");
    EXPECT_EQ(p.Norm, 0);
    EXPECT_EQ(p.Formate, 0);

    const TFormat& q = r.profiles[1];
    // The number comes from the replaced header; the fixture's own header would have given 1.
    EXPECT_EQ(q.Number, 7);
    EXPECT_EQ(q.Ext, ".avi");
    EXPECT_EQ(q.Label, "AVI");
    EXPECT_EQ(q.Picture, "avi_tile");
    // Still 3 after renumbering, since it is the second distinct category and the first one is 2.
    EXPECT_EQ(q.CategoryId, 3);
    EXPECT_EQ(q.Name, "Big > Small"); // up to the first "<" after the first ">"
    EXPECT_EQ(q.Remark, "remark of Big > Small");
    EXPECT_EQ(q.Resolutions, "Smart Fit,640*480");
    EXPECT_EQ(q.FrameRates, "Smart Fit,25 fps");
    EXPECT_EQ(q.VideoBitrates, "1000 kbps");
    EXPECT_EQ(q.AudioBitrates, "128 kbps");
    EXPECT_EQ(q.SampleRates, "44100 Hz");
    EXPECT_EQ(q.ChannelChoices, "2 Channels Stereo");
    EXPECT_EQ(q.AudioEncoders, "AAC,AC3");
    EXPECT_EQ(q.VideoEncoders, "H264,XVID");
    EXPECT_EQ(q.Width, 640);
    EXPECT_EQ(q.Height, 480);
    EXPECT_EQ(q.Video_Bitrate, 1000000);
    // 29970 thousandths; the comparison allows for the rounding of the division.
    EXPECT_DOUBLE_EQ(q.Frame_Rate, 29.97);
    EXPECT_EQ(q.Sample_Rate, 44100);
    EXPECT_EQ(q.Audio_Bitrate, 128000);
    EXPECT_EQ(q.Channels, 2);
    EXPECT_EQ(q.Interpolation, 1);
    EXPECT_EQ(q.ResizeStyle, 2);
    EXPECT_EQ(q.Zoom, 3);
    EXPECT_EQ(q.AudioEncoder, "AAC");
    EXPECT_EQ(q.VideoEncoder, "H264");
    EXPECT_EQ(q.Norm, 2);
    EXPECT_EQ(q.Formate, 7);
}

// Sorted by category the entries are B2 D2 C5 A9 E9. The first category keeps its 2, then 5
// becomes 3 and 9 becomes 4. B before D and A before E show that equal categories stay in file
// order.
TEST(CatalogueReader, SortsStablyAndRenumbersCategoriesFromTheFirst)
{
    std::vector<fixture::Entry> entries;
    for (auto [name, category] :
         std::vector<std::pair<const char*, int>>{{"A", 9}, {"B", 2}, {"C", 5}, {"D", 2}, {"E", 9}}) {
        fixture::Entry e;
        e.name = name;
        e.category = category;
        entries.push_back(e);
    }
    CatalogueResult r = parseCatalogue(fixture::catalogue(entries));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(names(r.profiles), (std::vector<std::string>{"B", "D", "C", "A", "E"}));
    std::vector<int> ids;
    for (const auto& f : r.profiles)
        ids.push_back(f.CategoryId);
    EXPECT_EQ(ids, (std::vector<int>{2, 2, 3, 4, 4}));
}

// Later categories are counted from 3 whatever the first one is: 5, 7 gives 5, 3, so the result
// need not be ascending. Equal neighbours share a number, as 3, 3 shows.
TEST(CatalogueReader, RenumberingKeepsOnlyTheFirstCategorysNumber)
{
    struct Case {
        std::vector<int> in, out;
    } cases[] = {
        {{2, 5, 9}, {2, 3, 4}},
        {{5, 7}, {5, 3}}, // a file not starting at 2 no longer lines up with the pages
        {{13, 4, 2}, {2, 3, 4}},
        {{3, 3}, {3, 3}},
    };
    for (const auto& c : cases) {
        std::vector<TFormat> list;
        for (int id : c.in) {
            TFormat f;
            f.CategoryId = id;
            list.push_back(f);
        }
        sortAndRenumber(list);
        std::vector<int> ids;
        for (const auto& f : list)
            ids.push_back(f.CategoryId);
        EXPECT_EQ(ids, c.out);
    }
}

// The first entry stays good in the cases below while the damage comes later, which shows that
// records already read are dropped when a later line fails.
TEST(CatalogueReader, MalformedCatalogueIsRejectedWholeNamingTheLine)
{
    const std::vector<std::string> good = fixture::catalogueLines({fixture::Entry{}, fixture::Entry{}});
    // One opening line and 30 entry lines put this header at index 31, and s + n is then line n of
    // the second entry.
    const size_t s = 1 + fixture::Entry{}.lines().size(); // the second entry's header
    struct Case {
        const char* what;
        // Edits the lines in place. The returned index counts from 0 while the message counts from
        // 1, hence the bad + 1 in the check.
        std::function<size_t(std::vector<std::string>&)> spoil; // returns the index of the bad line
        const char* expected;
    } cases[] = {
        {"letter in a number",
         [&](auto& l) {
             l[s + 13] = "<Width>64O</Width>";
             return s + 13;
         },
         "Width"},
        {"frame rate not in thousandths",
         [&](auto& l) {
             l[s + 17] = "<Frame_Rate>29.97</Frame_Rate>";
             return s + 17;
         },
         "Frame_Rate"},
        {"empty number",
         [&](auto& l) {
             l[s + 16] = "<Video_Bitrate></Video_Bitrate>";
             return s + 16;
         },
         "Video_Bitrate"},
        {"norm as text",
         [&](auto& l) {
             l[s + 26] = "<Norm>PAL</Norm>";
             return s + 26;
         },
         "Norm"},
        {"header with four quoted values",
         [&](auto& l) {
             l[s] = "<Format Number=\"2\" Ext=\".avi\" Label=\"AVI\" Picture=\"avi\">";
             return s;
         },
         "five double-quoted values"},
        {"category not a number",
         [&](auto& l) {
             l[s] = "<Format Number=\"2\" Ext=\".avi\" Label=\"AVI\" Picture=\"avi\" CategoryId=\"two\">";
             return s;
         },
         "CategoryId"},
        {"a missing line shifts a text into a number",
         [&](auto& l) {
             // With the Zoom line gone, the AudioEncoder line with "AAC" moves into its place. The
             // reader goes by position and not by tag, so the error names Zoom.
             l.erase(l.begin() + static_cast<long>(s + 23));
             return s + 23;
         },
         "Zoom"},
        {"value without tags",
         [&](auto& l) {
             l[s + 1] = "MP4 Video";
             return s + 1;
         },
         "Name"},
        {"no end marker",
         [&](auto& l) {
             l.pop_back();
             return l.size();
         },
         "end marker"},
        {"file ends inside an entry",
         [&](auto& l) {
             // Keeps the entry up to Audio_Bitrate at s + 19, so s + 20 is the first line that is
             // no longer there.
             l.resize(s + 20);
             return s + 20;
         },
         "file ends"},
        {"binary garbage is shown escaped",
         [&](auto& l) {
             // The length of 8 takes in the literal's closing null byte after seven others, so the
             // message must show \x00 too instead of ending at it.
             l[s + 1] = std::string("\x01\x1b[2J\xff\x7f", 8);
             return s + 1;
         },
         "found \"\\x01\\x1b[2J\\xff\\x7f\\x00\""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines = good;
        const size_t bad = c.spoil(lines);
        CatalogueResult r = parseCatalogue(fixture::join(lines));
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_TRUE(r.profiles.empty()) << c.what; // the good first entry is not kept either
        EXPECT_NE(r.error.find("line " + std::to_string(bad + 1) + ":"), std::string::npos)
            << c.what << ": " << r.error;
        EXPECT_NE(r.error.find(c.expected), std::string::npos) << c.what << ": " << r.error;
    }
}

TEST(CatalogueReader, EmptyOrMissingCatalogueIsAnError)
{
    CatalogueResult empty = parseCatalogue("<Product>\n</Product>\n");
    EXPECT_FALSE(empty.ok);
    EXPECT_NE(empty.error.find("line 2:"), std::string::npos) << empty.error;

    testsupport::TempDir dir;
    // Nothing has been written to the folder yet, so the error has to name the file that could not
    // be read.
    CatalogueResult missing = loadCatalogue(dir.path() / "format.dat");
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("format.dat"), std::string::npos);

    std::ofstream(dir.path() / "format.dat") << fixture::catalogue({fixture::Entry{}});
    CatalogueResult read = loadCatalogue(dir.path() / "format.dat");
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.profiles.size(), 1u);
}
