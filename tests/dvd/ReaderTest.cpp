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

// The bytes a reader should deliver, joined from the part files. The skip applies to the first
// part only: ntscParts(2, 204800) is part 2 from its sector 100, then all of part 3.
std::vector<uint8_t> ntscParts(int from, int64_t skip)
{
    std::vector<uint8_t> all;
    for (int k = from; k <= 3; ++k) {
        auto p = fileBytes(ntscFolder() + "/VIDEO_TS/VTS_01_" + std::to_string(k) + ".VOB");
        all.insert(all.end(), p.begin() + (k == from ? skip : 0), p.end());
    }
    return all;
}

} // namespace

TEST(DvdReader, ConversionReadsEveryPartInTurnFromTheStartSector)
{
    testsupport::TempDir dir;
    // The folder's files are the reference for the image too, so both sources must give identical
    // bytes.
    for (const std::string& source : {ntscFolder(), ntscIso()}) {
        TitleReader whole({vobPath(source, "VTS_01_1.VOB"), 0, 3}, false);
        bool streamed = false;
        ASSERT_TRUE(whole.open(dir.file("TempData1.Dat"), streamed));
        EXPECT_TRUE(streamed);
        // A reader opened for conversion refuses to seek.
        EXPECT_EQ(whole.seek(0, SEEK_SET, idle()), -1);
        EXPECT_TRUE(drain(whole, 32768) == ntscParts(1, 0)) << source;
        EXPECT_EQ(whole.part(), 3);
        whole.close();
        uint8_t b;
        // A closed reader answers -1, not the 0 that would look like the end of the data.
        EXPECT_EQ(whole.read(&b, 1, idle()), -1);

        // Sector 100 of part 2, counted over the whole set.
        const int64_t first = static_cast<int64_t>(std::filesystem::file_size(ntscFolder() + "/VIDEO_TS/VTS_01_1.VOB"));
        TitleReader main({vobPath(source, "VTS_01_1.VOB"), first / 2048 + 100, 3}, false);
        ASSERT_TRUE(main.open(dir.file("TempData1.Dat"), streamed));
        EXPECT_TRUE(drain(main, 65536) == ntscParts(2, 100 * 2048)) << source;
    }
    TitleReader missing({vobPath(ntscFolder(), "VTS_04_1.VOB"), 0, 1}, false);
    bool streamed = false;
    EXPECT_FALSE(missing.open(dir.file("x"), streamed));
}

TEST(DvdReader, PreviewServesSeeksInsideWhatWasRead)
{
    testsupport::TempDir dir;
    // The preview's file is looked for in the program folder below, so that folder is pointed at
    // the temporary directory and reset at the end.
    setProgramFolder(dir.path());
    TitleReader r({vobPath(ntscIso(), "VTS_01_1.VOB"), 0, 3}, true);
    // Starts as the opposite of what is expected, so an open() that leaves it alone fails the
    // check.
    bool streamed = true;
    ASSERT_TRUE(r.open("PrivateData", streamed));
    EXPECT_FALSE(streamed);
    const auto expected = ntscParts(1, 0);
    std::vector<uint8_t> buf(32768);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(r.read(buf.data(), 32768, idle()), 32768);
    // The end is what has been read so far, 131,072 bytes, not the size of the title.
    EXPECT_EQ(r.seek(0, SEEK_END, idle()), 4 * 32768);
    // 10,000 bytes back: the next block is appended and 32,768 bytes come from the sought place.
    ASSERT_EQ(r.seek(4 * 32768 - 10000, SEEK_SET, idle()), 4 * 32768 - 10000);
    // From byte 121,072 only 10,000 bytes are already there; the other 22,768 come from the next
    // block.
    ASSERT_EQ(r.read(buf.data(), 32768, idle()), 32768);
    EXPECT_EQ(std::memcmp(buf.data(), expected.data() + 4 * 32768 - 10000, 32768), 0);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "TempData1.Dat"));
    // Beyond what was written nothing is there yet.
    r.seek(1 << 30, SEEK_SET, idle());
    // A position not yet written gives 0, not the -1 of an error.
    EXPECT_EQ(r.read(buf.data(), 32768, idle()), 0);
    setProgramFolder({});
}

TEST(DvdReader, TheEngineDecodesATitleAndCancelEndsReads)
{
    testsupport::TempDir dir;
    auto token = engine::CancelToken::make();
    TitleReader r({vobPath(palIso(), "VTS_01_1.VOB"), 0, 1}, false, token);
    // The engine reaches the reader through this id, which is built into the input name. The inner
    // block destroys the decoder before the id is unregistered.
    const int id = engine::registerMemoryAdapter(&r);
    {
        engine::TFFDecoder d;
        ASSERT_TRUE(d.open(engine::memoryInputName(id, dir.file("TempData1.Dat")))) << d.lastError();
        EXPECT_EQ(d.audioStreamCount(), 2);
        EXPECT_EQ(d.videoInfo().width, 720);
        EXPECT_TRUE(d.decodeNextVideoFrame());
        token->cancel();
        uint8_t b[2048];
        // The token passed in is not cancelled, so the -1 comes from the one given to the
        // constructor.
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
