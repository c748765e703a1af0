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
    IfoBuilder() : b_(6 * 2048, 0) { put32(0xCC, 1); }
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
    // Chains at the given table offsets, each with its cells: {h, m, s, frames, first sector}.
    struct Cell {
        uint8_t h, m, s, f;
        uint32_t sector;
    };
    struct Chain {
        uint32_t offset;
        std::vector<Cell> cells;
    };
    void chains(const std::vector<Chain>& list)
    {
        const size_t t = 2048;
        put16(t, static_cast<uint16_t>(list.size()));
        for (size_t i = 0; i < list.size(); ++i) {
            put32(t + 8 + 8 * i + 4, list[i].offset);
            const size_t p = t + list[i].offset;
            b_[p + 3] = static_cast<uint8_t>(list[i].cells.size());
            put16(p + 232, 236);
            for (size_t c = 0; c < list[i].cells.size(); ++c) {
                const Cell& cell = list[i].cells[c];
                const size_t e = p + 236 + 24 * c;
                b_[e + 4] = cell.h;
                b_[e + 5] = cell.m;
                b_[e + 6] = cell.s;
                b_[e + 7] = cell.f;
                put32(e + 8, cell.sector);
            }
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

TEST(DvdIfoBytes, TheDurationIsWhatTheCellsOfAllChainsPlayEachCellOnce)
{
    struct Case {
        std::vector<IfoBuilder::Chain> chains;
        std::string text;
        int64_t us;
    } cases[] = {
        // Not back to back, the first one far from the table's start; a chain without cells;
        // a "play all" chain over the two others' cells counts nothing more.
        {{{0x400, {{0x00, 0x00, 0x30, 0x40, 100}}},
          {0x108, {{0x01, 0x47, 0x32, 0x40, 5000}, {0x00, 0x10, 0x00, 0x40, 9000}}},
          {0x600, {}},
          {0x700, {{0x00, 0x00, 0x30, 0x40, 100}, {0x01, 0x47, 0x32, 0x40, 5000}}}},
         "01:58:02",
         7'082'000'000},
        // Frames: 25 fps (rate bits 01) and 30000/1001 (11); 30 short chains of 0.4 s add up.
        {{{0x100, {{0, 0, 0x04, 0x40 | 0x12, 1}, {0, 0, 0x01, 0xC0 | 0x15, 2}}}}, "00:00:05", 5'980'500},
        // Whole seconds only, or rate bits that name no rate: the seconds count.
        {{{0x100, {{0, 0, 0x05, 0x00 | 0x12, 1}, {0, 0, 0x05, 0x80 | 0x12, 2}}}}, "00:00:10", 10'000'000},
        // Four seconds or less, or more than ten hours: no duration.
        {{{0x100, {{0, 0, 0x04, 0x40, 1}}}}, "", 0},
        {{{0x100, {{0, 0, 0x04, 0x40 | 0x01, 1}}}}, "00:00:04", 4'040'000},
        {{{0x100, {{0x10, 0, 0, 0x40, 1}}}}, "10:00:00", 36'000'000'000},
        {{{0x100, {{0x10, 0, 0x01, 0x40, 1}}}}, "", 0},
        // Digits that are not decimal: the cell counts as nothing.
        {{{0x100, {{0, 0x5A, 0x10, 0x40, 1}, {0, 0, 0x06, 0x4A, 2}}}}, "", 0},
    };
    for (const Case& c : cases) {
        IfoBuilder b;
        b.chains(c.chains);
        const IfoInfo info = read(b.bytes());
        EXPECT_EQ(info.chains, static_cast<int>(c.chains.size()));
        EXPECT_EQ(info.durationText, c.text) << c.us;
        EXPECT_EQ(info.duration, c.us) << c.text;
    }
    // Thirty chains of 0.4 s each on cells of their own: 12 s, which whole seconds would miss.
    std::vector<IfoBuilder::Chain> shorts;
    for (uint32_t i = 0; i < 30; ++i)
        shorts.push_back({0x100 + 0x110 * i, {{0, 0, 0, 0x40 | 0x10, i}}});
    IfoBuilder b;
    b.chains(shorts);
    EXPECT_EQ(read(b.bytes()).duration, 12'000'000);
}

TEST(DvdIfoBytes, AShortFileKeepsWhatWasRead)
{
    IfoBuilder b;
    b.video(0x10, 0x08);
    b.audio({{0x00, 0x00, 'e', 'n'}});
    b.chains({{0x100, {{0, 0, 0x10, 0x40, 1}}}});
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
        // Once a set is in, its small parts count too: 5 + 5 + 3 MB outweighs 12 MB; small parts
        // alone make no title.
        {{{"VTS_01_1.VOB", 5000000},
          {"VTS_01_2.VOB", 5000000},
          {"VTS_01_3.VOB", 3000000},
          {"VTS_02_1.VOB", 12000000},
          {"VTS_03_1.VOB", 4000000},
          {"VTS_03_2.VOB", 4000000}},
         {"VTS_01", "VTS_02"}, // 12 then 13 MB, the last two exchanged
         "VTS_01"},
    };
    for (const Case& c : cases) {
        TitleSetScan scan = scanTitleSets(c.files);
        EXPECT_EQ(scan.titleSets, c.sets);
        keepMainMovie(scan);
        ASSERT_EQ(scan.titleSets.size(), 1u);
        EXPECT_EQ(scan.titleSets[0], c.main);
    }
    // A title of parts of 6, 6 and 3 MB counts all three, menus left out.
    const TitleSetScan scan = scanTitleSets(
        {{"VTS_01_0.VOB", 9000000}, {"VTS_01_1.VOB", 6000000}, {"VTS_01_2.VOB", 6000000}, {"VTS_01_3.VOB", 3000000}});
    const TitleFacts f = titleFacts(scan, "/d", 0);
    EXPECT_EQ(f.vobCount, 3);
    EXPECT_EQ(f.titleSize, 15000000);
    EXPECT_EQ(f.vobPath, "/d/VIDEO_TS/VTS_01_1.VOB");
}

TEST(DvdTitleScan, PathsSizesAndLabels)
{
    auto loc = parseVobPath("/m/x.iso/video_ts/vts_07_3.vob");
    ASSERT_TRUE(loc);
    EXPECT_EQ(loc->source, "/m/x.iso");
    EXPECT_EQ(loc->titleSet, 7);
    EXPECT_EQ(loc->part, 3);
    EXPECT_FALSE(parseVobPath("/m/VIDEO_TS/VTS_07_3.IFO"));
    EXPECT_EQ(parseVobPath("/m/VIDEO_TS/VIDEO_TS.VOB")->titleSet, 0);

    EXPECT_EQ(titleSizeText(999LL * 1048576), "999 MB");
    EXPECT_EQ(titleSizeText(1536LL * 1048576), "1.5 GB");
    EXPECT_EQ(safeLabel("A/B\\C:D*E?F\"G<H>I|J"), "A_B_C_D_E_F_G_H_I_J");
}
