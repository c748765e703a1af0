// The file layer and the IFO reader on real discs: a folder and its ISO image read the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>

#include "DvdDisc.h"
#include "DvdFixture.h"
#include "IfoInfo.h"
#include "TestSupport.h"
#include "TitleScan.h"

using namespace brindle::dvd;
using namespace dvdtest;

namespace {

// Reads to the end in steps of chunk bytes. A negative result fails the test and also ends the
// loop, so a broken handle cannot spin for ever.
std::vector<uint8_t> readAll(VobFileHandle& h, int chunk)
{
    std::vector<uint8_t> out;
    std::vector<uint8_t> buf(static_cast<size_t>(chunk));
    for (;;) {
        const int n = h.read(buf.data(), chunk);
        EXPECT_GE(n, 0);
        if (n <= 0)
            break;
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    }
    return out;
}

// Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
// After a failure the caller gets whatever was filled in so far, and its own checks fail too.
IfoInfo ifoOf(const std::string& source, int titleSet)
{
    auto disc = DvdDisc::open(source);
    EXPECT_TRUE(disc);
    IfoInfo info;
    if (!disc)
        return info;
    auto bytes = disc->readIfo(titleSet);
    EXPECT_TRUE(bytes);
    if (bytes) {
        EXPECT_TRUE(readIfoInfo(*bytes, info));
    }
    return info;
}

} // namespace

TEST(DvdDisc, FolderAndImageListTheSameVobsAndLabel)
{
    for (const auto& [folder, iso, label] : {std::tuple{palFolder(), palIso(), std::string("BRINDLE_PAL")},
                                             std::tuple{ntscFolder(), ntscIso(), std::string("BRINDLE_NTSC")}}) {
        auto a = DvdDisc::open(folder);
        auto b = DvdDisc::open(iso);
        ASSERT_TRUE(a && b);
        // Sorting by name makes the order in which each source lists its files irrelevant.
        auto byName = [](std::vector<VobFile> v) {
            std::sort(v.begin(), v.end(), [](const VobFile& x, const VobFile& y) { return x.name < y.name; });
            std::vector<std::string> out;
            for (const auto& f : v)
                out.push_back(f.name + " " + std::to_string(f.size));
            return out;
        };
        const auto fromFolder = byName(a->vobFiles());
        EXPECT_EQ(fromFolder, byName(b->vobFiles()));
        // Checks the sizes against the file system as well, since both sources could agree on the
        // same wrong number.
        for (const std::string& entry : fromFolder) {
            const std::string name = entry.substr(0, entry.find(' '));
            EXPECT_EQ(entry, name + " " + std::to_string(std::filesystem::file_size(folder + "/VIDEO_TS/" + name)));
        }
        EXPECT_EQ(b->volumeLabel(), label);
        // A folder carries no volume label, so the last part of its path stands in: a path ending
        // in "/pal" gives "pal".
        EXPECT_EQ(a->volumeLabel(), folder.substr(folder.rfind('/') + 1));
    }
    EXPECT_FALSE(DvdDisc::open(fixture("missing")));
    // A VIDEO_TS folder is reduced to the disc folder above it, while an image path stays
    // unchanged.
    EXPECT_EQ(normaliseSource(palFolder() + "/VIDEO_TS"), palFolder());
    EXPECT_EQ(normaliseSource(palIso()), palIso());
    EXPECT_FALSE(normaliseSource(fixture("")));
}

TEST(DvdDisc, PartsReadAsTheirFilesFromFolderAndImage)
{
    const std::string dir = ntscFolder() + "/VIDEO_TS/";
    for (int k = 1; k <= 3; ++k) {
        const std::string name = "VTS_01_" + std::to_string(k) + ".VOB";
        // The plain files on disk are the reference for both ways of reading.
        const auto expected = fileBytes(dir + name);
        for (const std::string& source : {ntscFolder(), ntscIso()}) {
            auto h = VobFileHandle::open(vobPath(source, name));
            ASSERT_TRUE(h) << source << " " << name;
            EXPECT_EQ(h->size(), static_cast<int64_t>(expected.size()));
            // An odd read size crosses sector edges.
            EXPECT_TRUE(readAll(*h, 10000) == expected) << source << " " << name;
            // Reading again at the end gives 0, which must stay distinct from the -1 of a failed
            // or cancelled read.
            uint8_t one = 0;
            EXPECT_EQ(h->read(&one, 1), 0);
        }
    }
    // Seeking to a sector, and a menu VOB.
    auto h = VobFileHandle::open(vobPath(palIso(), "VTS_01_0.VOB"));
    ASSERT_TRUE(h);
    const auto menu = fileBytes(palFolder() + "/VIDEO_TS/VTS_01_0.VOB");
    // Sector 1000 starts at byte 2048000, and seek returns the position it reached. The bytes are
    // then compared with the same range of the plain file.
    EXPECT_EQ(h->seek(1000 * 2048), 1000 * 2048);
    std::vector<uint8_t> buf(65536);
    ASSERT_EQ(h->read(buf.data(), 65536), 65536);
    EXPECT_EQ(std::memcmp(buf.data(), menu.data() + 1000 * 2048, 65536), 0);
    // The title set has three parts and the disc has no set 5; opening either must fail instead of
    // giving an empty handle.
    EXPECT_FALSE(VobFileHandle::open(vobPath(ntscIso(), "VTS_01_4.VOB")));
    EXPECT_FALSE(VobFileHandle::open(vobPath(ntscIso(), "VTS_05_1.VOB")));

    // Cancelled before the read starts, so the result does not depend on timing.
    auto token = brindle::engine::CancelToken::make();
    token->cancel();
    auto again = VobFileHandle::open(vobPath(ntscIso(), "VTS_01_1.VOB"));
    EXPECT_EQ(again->read(buf.data(), 4096, token.get()), -1);
}

TEST(DvdIfo, FactsOfTheFixtureTitleSets)
{
    for (const std::string& source : {palFolder(), palIso()}) {
        IfoInfo a = ifoOf(source, 1);
        EXPECT_EQ(a.width, 720);
        EXPECT_EQ(a.height, 576);
        EXPECT_TRUE(a.wide);
        EXPECT_EQ(a.durationText, "00:00:06");
        EXPECT_EQ(a.audioLabels, (std::vector<std::string>{"English,AC3,48KHz 1", "German,Mpeg-1,48KHz,2ch 2"}));
        EXPECT_EQ(a.subtitleLabels, (std::vector<std::string>{"French 1", "Spanish 2"}));

        // 31 chains: the first chain lies past the 248 bytes of search pointers.
        IfoInfo b = ifoOf(source, 2);
        EXPECT_EQ(b.width, 704);
        EXPECT_FALSE(b.wide);
        EXPECT_EQ(b.chains, 31);
        EXPECT_EQ(b.audioLabels, std::vector<std::string>{"Japanese,LPCM,48KHz 1"});
        // 30 chains of 0.4 s on one shared cell count it once, beside the 6 s chain.
        EXPECT_EQ(b.duration, 6'400'000);

        EXPECT_EQ(ifoOf(source, 3).width, 352);
    }
    // The chain table's bytes: its first offset needs all four bytes.
    auto bytes = DvdDisc::open(palFolder())->readIfo(2);
    ASSERT_TRUE(bytes);
    const size_t table =
        2048 * (((*bytes)[0xCC] << 24) | ((*bytes)[0xCD] << 16) | ((*bytes)[0xCE] << 8) | (*bytes)[0xCF]);
    EXPECT_EQ((*bytes)[table + 14], 0x01);
    EXPECT_EQ((*bytes)[table + 15], 0x00);

    IfoInfo n = ifoOf(ntscFolder(), 1);
    EXPECT_EQ(n.width, 720);
    EXPECT_EQ(n.height, 480);
    EXPECT_FALSE(n.pal);
    EXPECT_EQ(n.durationText, "00:00:15");
    EXPECT_EQ(n.audioLabels, std::vector<std::string>{"French,AC3,48KHz 1"});

    // Three chains that restart the clock, and a title whose last part is under 4 MiB.
    for (const std::string& source : {wholeFolder(), wholeIso()}) {
        EXPECT_EQ(ifoOf(source, 1).duration, 24'000'000);
        EXPECT_EQ(ifoOf(source, 1).chains, 3);
        EXPECT_EQ(ifoOf(source, 2).duration, 16'000'000);
    }
}

TEST(DvdIfo, AgreesWithLsdvd)
{
    std::string out;
    // Needs the lsdvd program on the path; without it this assertion fails.
    ASSERT_EQ(testsupport::run("lsdvd -a -s -v " + testsupport::quote(palIso()) + " 2>/dev/null", &out), 0);
    // Every title's height and the audio languages, as lsdvd lists them. lsdvd takes the width
    // from other bits of the attribute byte than the resolution code, so its widths are not a check.
    std::regex title(R"(VTS: (\d+).*Height: (\d+))");
    // Counted so that a pattern matching nothing fails below instead of passing with an empty
    // loop.
    int seen = 0;
    for (std::sregex_iterator it(out.begin(), out.end(), title), end; it != end; ++it) {
        const int vts = std::stoi((*it)[1]);
        // Several titles can share a title set, so the same IFO may be read more than once.
        IfoInfo info = ifoOf(palIso(), vts);
        EXPECT_EQ(info.height, std::stoi((*it)[2])) << vts;
        ++seen;
    }
    EXPECT_EQ(seen, 33);
    EXPECT_NE(out.find("Language: de"), std::string::npos);
    EXPECT_NE(out.find("Language: ja"), std::string::npos);
    // The subpicture languages of the one title set that has them, in order.
    std::regex subtitle(R"(Subtitle: (\d+), Language: (\w\w))");
    std::vector<std::string> languages;
    for (std::sregex_iterator it(out.begin(), out.end(), subtitle), end; it != end; ++it)
        languages.push_back((*it)[2]);
    EXPECT_EQ(languages, (std::vector<std::string>{"fr", "es"}));
    // Ties the reader's own subtitle list to the number of languages lsdvd found.
    EXPECT_EQ(ifoOf(palIso(), 1).subtitleLabels.size(), languages.size());
}
