// The read adapters serve a title's parts as one stream, to a reader here and to the engine.
#include <gtest/gtest.h>

#include <cstring>

#include "DvdFixture.h"
#include "FFDecoder.h"
#include "ProgramFolder.h"
#include "TestSupport.h"
#include "TitleReader.h"

using namespace brindle;
using namespace brindle::dvd;
using namespace dvdtest;

namespace {

// One token for all tests here, never cancelled, for calls that must be given one. A read that
// fails with it has another cause, such as a closed reader or the reader's own token.
const engine::CancelToken& idle()
{
    static const auto token = engine::CancelToken::make();
    return *token;
}

// Reads until a call returns 0 or less, so the end and an error both stop the loop. Only the n
// bytes delivered are kept, because a read may come up short.
std::vector<uint8_t> drain(TitleReader& r, int chunk)
{
    std::vector<uint8_t> out, buf(static_cast<size_t>(chunk));
    for (int n; (n = r.read(buf.data(), chunk, idle())) > 0;)
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    return out;
}

// The bytes of a title's part files, one after another.
std::vector<uint8_t> partsOf(const std::string& folder, const std::string& titleSet, int parts)
{
    std::vector<uint8_t> all;
    for (int k = 1; k <= parts; ++k) {
        auto p = fileBytes(folder + "/VIDEO_TS/" + titleSet + "_" + std::to_string(k) + ".VOB");
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

} // namespace

TEST(DvdReader, ConversionReadsTheWholeTitleEveryPartInTurn)
{
    testsupport::TempDir dir;
    struct Case {
        std::string folder, image, titleSet;
        int parts;
    } cases[] = {
        {ntscFolder(), ntscIso(), "VTS_01", 3}, // two chains, the longer one inside part 2
        {wholeFolder(), wholeIso(), "VTS_01", 1}, // three chains, the longest last
        {wholeFolder(), wholeIso(), "VTS_02", 3}, // the last part under 4 MiB
    };
    for (const Case& c : cases) {
        const auto expected = partsOf(c.folder, c.titleSet, c.parts);
        for (const std::string& source : {c.folder, c.image}) {
            TitleReader r({vobPath(source, c.titleSet + "_1.VOB")}, false);
            bool streamed = false;
            ASSERT_TRUE(r.open(dir.file("TempData1.Dat"), streamed));
            EXPECT_TRUE(streamed);
            EXPECT_EQ(r.seek(0, SEEK_SET, idle()), -1);
            EXPECT_TRUE(drain(r, 65536) == expected) << source << " " << c.titleSet;
            EXPECT_EQ(r.part(), c.parts);
            r.close();
            uint8_t b;
            EXPECT_EQ(r.read(&b, 1, idle()), -1);
        }
    }
    TitleReader missing({vobPath(ntscFolder(), "VTS_04_1.VOB")}, false);
    bool streamed = false;
    EXPECT_FALSE(missing.open(dir.file("x"), streamed));
}

TEST(DvdReader, PreviewServesSeeksInsideWhatWasRead)
{
    testsupport::TempDir dir;
    setProgramFolder(dir.path());
    TitleReader r({vobPath(ntscIso(), "VTS_01_1.VOB")}, true);
    bool streamed = true;
    ASSERT_TRUE(r.open("PrivateData", streamed));
    EXPECT_FALSE(streamed);
    const auto expected = partsOf(ntscFolder(), "VTS_01", 3);
    std::vector<uint8_t> buf(32768);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(r.read(buf.data(), 32768, idle()), 32768);
    EXPECT_EQ(r.seek(0, SEEK_END, idle()), 4 * 32768);
    // 10,000 bytes back: the next block is appended and 32,768 bytes come from the sought place.
    ASSERT_EQ(r.seek(4 * 32768 - 10000, SEEK_SET, idle()), 4 * 32768 - 10000);
    ASSERT_EQ(r.read(buf.data(), 32768, idle()), 32768);
    EXPECT_EQ(std::memcmp(buf.data(), expected.data() + 4 * 32768 - 10000, 32768), 0);
    // Beyond what was written nothing is there yet.
    r.seek(1 << 30, SEEK_SET, idle());
    EXPECT_EQ(r.read(buf.data(), 32768, idle()), 0);

    // What was read sits in a work file of the folder of temporary files, which goes with the
    // input.
    const std::string work = r.workFilePath();
    EXPECT_EQ(std::filesystem::path(work).parent_path(), temporaryFolder());
    EXPECT_EQ(std::filesystem::file_size(work), 6u * 32768);
    r.close();
    EXPECT_FALSE(std::filesystem::exists(work));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    setProgramFolder({});
}

TEST(DvdReader, TheEngineDecodesATitleAndCancelEndsReads)
{
    testsupport::TempDir dir;
    auto token = engine::CancelToken::make();
    TitleReader r({vobPath(palIso(), "VTS_01_1.VOB")}, false, token);
    const int id = engine::registerMemoryAdapter(&r);
    {
        engine::TFFDecoder d;
        ASSERT_TRUE(d.open(engine::memoryInputName(id, dir.file("TempData1.Dat")))) << d.lastError();
        EXPECT_EQ(d.audioStreamCount(), 2);
        EXPECT_EQ(d.videoInfo().width, 720);
        EXPECT_TRUE(d.decodeNextVideoFrame());
        token->cancel();
        uint8_t b[2048];
        EXPECT_EQ(r.read(b, 2048, idle()), -1);
    }
    engine::unregisterMemoryAdapter(id);
}

TEST(DvdReader, FirstBlockPatchTouchesOnlyASequenceHeader)
{
    // A navigation pack and a video pack whose PES header has 13 data bytes, then a sequence
    // header: 4:3 with 25 fps (0x23).
    std::vector<uint8_t> block(4096, 0xEE);
    // These seven bytes open the block and recur at 2048, which is how the patch finds the second
    // pack.
    const uint8_t pack[7] = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04};
    std::memcpy(block.data(), pack, 7);
    std::memcpy(block.data() + 2048, pack, 7);
    const uint8_t pes[9] = {0x00, 0x00, 0x01, 0xE0, 0x07, 0xEC, 0x81, 0xC1, 0x0D};
    std::memcpy(block.data() + 2048 + 14, pes, 9);
    const uint8_t seq[8] = {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x02, 0x40, 0x23};
    // The pack header takes 14 bytes, the PES header 9 and its data 13, which puts the sequence
    // header at 36. Its last byte here, at 36 + 7 = 43, holds aspect and frame rate.
    std::memcpy(block.data() + 2048 + 36, seq, 8);

    std::vector<uint8_t> wide = block;
    EXPECT_EQ(patchFirstBlock(wide.data(), 4096, true), 2048 + 43);
    // Only the upper four bits change, from 2 to 3 for 16:9; the lower 3 for 25 fps stays.
    EXPECT_EQ(wide[2048 + 43], 0x33);
    std::vector<uint8_t> narrow = block;
    EXPECT_EQ(patchFirstBlock(narrow.data(), 4096, false), 2048 + 43);
    // 4:3 was already set, so the position is returned but the bytes stay equal.
    EXPECT_EQ(narrow, block);

    // The seven bytes recur, but no sequence header follows: the block passes unchanged; and a
    // block whose first bytes never recur.
    std::vector<uint8_t> noHeader = block;
    // Offset 39 is the last byte of the start code; with 0xB5 it no longer marks a sequence
    // header.
    noHeader[2048 + 39] = 0xB5;
    EXPECT_EQ(patchFirstBlock(noHeader.data(), 4096, true), -1);
    std::vector<uint8_t> once = block;
    once[2048 + 3] = 0xBB;
    EXPECT_EQ(patchFirstBlock(once.data(), 4096, true), -1);
    EXPECT_EQ(once[2048 + 43], 0x23);
}
