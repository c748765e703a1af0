// The IFO reader and the title-set scan on bytes and lists built here, for the cases a disc made
// by dvdauthor cannot show.
#include <gtest/gtest.h>

#include "IfoInfo.h"
#include "TitleScan.h"

using namespace brindle::dvd;

namespace {

// A title set IFO with its chain table in sector 1.
class IfoBuilder {
public:
    IfoBuilder() : b_(3 * 2048, 0) { put32(0xCC, 1); }
    void video(uint8_t a0, uint8_t a1)
    {
        b_[0x200] = a0;
        b_[0x201] = a1;
    }
    void audio(std::vector<std::array<uint8_t, 4>> entries)
    {
        put16(0x202, static_cast<uint16_t>(entries.size()));
        for (size_t i = 0; i < entries.size(); ++i)
            for (int k = 0; k < 4; ++k)
                b_[0x204 + i * 8 + k] = entries[i][k];
    }
    void subpictures(std::vector<std::string> langs)
    {
        put16(0x254, static_cast<uint16_t>(langs.size()));
        for (size_t i = 0; i < langs.size(); ++i) {
            b_[0x256 + i * 6 + 2] = langs[i].empty() ? 0 : static_cast<uint8_t>(langs[i][0]);
            b_[0x256 + i * 6 + 3] = langs[i].empty() ? 0 : static_cast<uint8_t>(langs[i][1]);
        }
    }
    // Chains at the given table offsets: {offset, cells, h, m, s, first sector}.
    struct Chain {
        uint32_t offset;
        uint8_t cells, h, m, s;
        uint32_t sector;
    };
    void chains(const std::vector<Chain>& list)
    {
        const size_t t = 2048;
        put16(t, static_cast<uint16_t>(list.size()));
        for (size_t i = 0; i < list.size(); ++i) {
            put32(t + 8 + 8 * i + 4, list[i].offset);
            const size_t p = t + list[i].offset;
            b_[p + 3] = list[i].cells;
            b_[p + 4] = list[i].h;
            b_[p + 5] = list[i].m;
            b_[p + 6] = list[i].s;
            put16(p + 232, 236);
            put32(p + 236 + 8, list[i].sector);
        }
    }
    std::vector<uint8_t> bytes() const { return b_; }
    std::vector<uint8_t> cut(size_t n) const { return {b_.begin(), b_.begin() + static_cast<long>(n)}; }

private:
    void put16(size_t at, uint16_t v)
    {
        b_[at] = static_cast<uint8_t>(v >> 8);
        b_[at + 1] = static_cast<uint8_t>(v);
    }
    void put32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b_[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    }
    std::vector<uint8_t> b_;
};

IfoInfo read(const std::vector<uint8_t>& bytes, bool expectComplete = true)
{
    IfoInfo info;
    EXPECT_EQ(readIfoInfo(bytes, info), expectComplete);
    return info;
}

} // namespace

TEST(DvdIfoBytes, PictureSizeFromStandardAndResolutionBits)
{
    struct Case {
        uint8_t a0, a1;
        int w, h;
    } cases[] = {
        {0x00, 0x00, 720, 480},
        {0x00, 0x08, 704, 480},
        {0x00, 0x10, 352, 480},
        {0x00, 0x18, 352, 240},
        {0x10, 0x00, 720, 576},
        {0x10, 0x08, 704, 576},
        {0x10, 0x10, 352, 576},
        {0x10, 0x18, 352, 288},
        // Bits outside 5-3 do not count; code 4 and standard 2 are unknown.
        {0x10, 0x07, 720, 576},
        {0x10, 0x20, -1, -1},
        {0x20, 0x00, -1, -1},
    };
    for (const Case& c : cases) {
        IfoBuilder b;
        b.video(c.a0, c.a1);
        b.chains({});
        IfoInfo info = read(b.bytes());
        EXPECT_EQ(info.width, c.w) << int(c.a0) << "/" << int(c.a1);
        EXPECT_EQ(info.height, c.h) << int(c.a0) << "/" << int(c.a1);
    }
}

TEST(DvdIfoBytes, AudioAndSubtitleLabels)
{
    IfoBuilder b;
    b.audio({{0x00, 0x00, 'e', 'n'}, // AC-3, 48 kHz, mono: no channel suffix
             {0x00, 0x05, 0, 0}, // no language: not listed, but counted
             {0x00, 0x05, 'D', 'E'}, // 6 channels; the code is lower-cased first
             {0xC0, 0x11, 'x', 'y'}, // DTS, 96 kHz, 2 channels; an unknown code stays as it is
             {0x80, 0x00, 0xFF, 'a'}});
    b.subpictures({"fr", "", "in"});
    b.chains({});
    IfoInfo info = read(b.bytes());
    EXPECT_EQ(info.audioLabels,
              (std::vector<std::string>{"English,AC3,48KHz 1", "German,AC3,48KHz,6ch 3", "xy,DTS,2ch 4"}));
    EXPECT_EQ(info.subtitleLabels, (std::vector<std::string>{"French 1", "Hindi 3"}));
}

TEST(DvdIfoBytes, ChainsThroughSearchPointersAndTheLongestChainsSector)
{
    IfoBuilder b;
    // Not back to back, the first one far from the table's start, a repeat of the previous chain
    // (same time, same sector as the chosen start) left out of the total.
    b.chains({{0x400, 1, 0x00, 0x00, 0x30, 100},
              {0x108, 2, 0x01, 0x47, 0x32, 5000},
              {0x300, 2, 0x01, 0x47, 0x32, 5000},
              {0x600, 0, 0x09, 0x00, 0x00, 7},
              {0x700, 1, 0x00, 0x10, 0x00, 9000}});
    IfoInfo info = read(b.bytes());
    EXPECT_EQ(info.chains, 5);
    EXPECT_EQ(info.startSector, 5000);
    EXPECT_EQ(info.durationText, "01:58:02");
}

TEST(DvdIfoBytes, ImplausibleTotalsLeaveNoDuration)
{
    struct Case {
        std::vector<IfoBuilder::Chain> chains;
        std::string text;
    } cases[] = {
        {{{0x100, 1, 0, 0, 0x04, 1}}, ""},         {{{0x100, 1, 0, 0, 0x05, 1}}, "00:00:05"},
        {{{0x100, 1, 0x10, 0, 0, 1}}, "10:00:00"}, {{{0x100, 1, 0x10, 0, 0x01, 1}}, ""},
        {{{0x100, 1, 0, 0x5A, 0x10, 1}}, ""}, // not BCD: counts as nothing
    };
    for (const Case& c : cases) {
        IfoBuilder b;
        b.chains(c.chains);
        EXPECT_EQ(read(b.bytes()).durationText, c.text);
    }
}

TEST(DvdIfoBytes, AShortFileKeepsWhatWasRead)
{
    IfoBuilder b;
    b.video(0x10, 0x08);
    b.audio({{0x00, 0x00, 'e', 'n'}});
    b.chains({{0x100, 1, 0, 0, 0x10, 1}});
    IfoInfo info = read(b.cut(0x204 + 8), false);
    EXPECT_EQ(info.width, 704);
    EXPECT_EQ(info.audioLabels, std::vector<std::string>{"English,AC3,48KHz 1"});
    EXPECT_EQ(read(b.cut(0x100), false).width, -1);
}

TEST(DvdTitleScan, OrderOfTitleSetsAndWhatCountsAsATitle)
{
    const int64_t GB = 1024LL * 1024 * 1024;
    struct Case {
        std::vector<VobFile> files;
        std::vector<std::string> sets;
        std::string main;
    } cases[] = {
        // 1.0, 3.0 and 2.0 GB: ascending, then the last two exchanged.
        {{{"VTS_01_1.VOB", GB},
          {"VTS_02_1.VOB", GB},
          {"VTS_02_2.VOB", GB},
          {"VTS_02_3.VOB", GB},
          {"VTS_03_1.VOB", GB},
          {"VTS_03_2.VOB", GB}},
         {"VTS_01", "VTS_02", "VTS_03"},
         "VTS_02"},
        // Exactly 4 MiB is left out, one byte more is in; a menu alone makes no title.
        {{{"VTS_01_1.VOB", 4194304}, {"VTS_02_1.VOB", 4194305}, {"VTS_03_0.VOB", 9000000}}, {"VTS_02"}, "VTS_02"},
        // Only the manager's VOB; lower-case names sort with the rest.
        {{{"VIDEO_TS.VOB", 5000000}, {"VTS_01_0.VOB", 100}}, {"VIDEO_"}, "VIDEO_"},
        // Menus count for the order, not for the main movie; equal sizes keep the first.
        {{{"vts_01_1.vob", 6000000}, {"VTS_02_0.VOB", 9000000}, {"VTS_02_1.VOB", 6000000}},
         {"VTS_02", "vts_01"},
         "VTS_02"},
    };
    for (const Case& c : cases) {
        TitleSetScan scan = scanTitleSets(c.files);
        EXPECT_EQ(scan.titleSets, c.sets);
        keepMainMovie(scan);
        ASSERT_EQ(scan.titleSets.size(), 1u);
        EXPECT_EQ(scan.titleSets[0], c.main);
    }
}

TEST(DvdTitleScan, PathsSizesAndLabels)
{
    EXPECT_EQ(partPath("/d/VIDEO_TS/VTS_03_1.VOB", 2), "/d/VIDEO_TS/VTS_03_2.VOB");
    EXPECT_EQ(partPath("/a_b/VIDEO_TS/VTS_03_1.VOB", 10), "/a_b/VIDEO_TS/VTS_03_10.VOB");
    auto loc = parseVobPath("/m/x.iso/video_ts/vts_07_3.vob");
    ASSERT_TRUE(loc);
    EXPECT_EQ(loc->source, "/m/x.iso");
    EXPECT_EQ(loc->titleSet, 7);
    EXPECT_EQ(loc->part, 3);
    EXPECT_FALSE(parseVobPath("/m/VIDEO_TS/VTS_07_3.IFO"));
    EXPECT_EQ(parseVobPath("/m/VIDEO_TS/VIDEO_TS.VOB")->titleSet, 0);

    // Sector 1000 of parts of 600, 600 and 600 sectors is sector 400 of part 2.
    const std::vector<int64_t> parts{600 * 2048, 600 * 2048, 600 * 2048};
    EXPECT_EQ(locateSector(parts, 0).part, 1);
    EXPECT_EQ(locateSector(parts, 599).part, 1);
    EXPECT_EQ(locateSector(parts, 600).part, 2);
    EXPECT_EQ(locateSector(parts, 1000).sector, 400);
    EXPECT_EQ(locateSector(parts, 5000).part, 3);

    EXPECT_EQ(titleSizeText(999LL * 1048576), "999 MB");
    EXPECT_EQ(titleSizeText(1536LL * 1048576), "1.5 GB");
    EXPECT_EQ(safeLabel("A/B\\C:D*E?F\"G<H>I|J"), "A_B_C_D_E_F_G_H_I_J");
}
