/*
 * Feeds the engine the VOB parts of a title one after another as a single stream. open prepares
 * the work file, the disc and the first part. Each read then appends the next bytes of the current
 * part to the work file at writePos_ and hands out bytes from readPos_, so a seekable reader can
 * go back over what it has read. A non-seekable reader also has the aspect code in its first block
 * corrected from the IFO.
 */
#include "TitleReader.h"

#include <cstring>
#include <unistd.h>

#include "IfoInfo.h"

namespace brindle::dvd {

TitleSource titleSource(const TDVDItem& task)
{
    TitleSource s;
    s.firstPart = task.SourcePath.empty() ? task.VobPath : task.SourcePath;
    return s;
}

int patchFirstBlock(uint8_t* block, int n, bool wide)
{
    if (!block || n < 7)
        return -1;
    int j = 0;
    for (int i = 6; i < n; ++i) {
        j = block[i] == block[j] ? j + 1 : 0;
        if (j < 7)
            continue;
        // i is the last of the seven matching bytes. A pack recurring at offset 2048 gives i =
        // 2054 and at = 2091; the sequence start code must fill 2084 to 2087, and three bytes of
        // width and height separate it from the aspect byte.
        const int at = i + 37;
        // Only a sequence header's aspect byte is touched, never payload that happens to match.
        if (at >= n || block[at - 7] != 0x00 || block[at - 6] != 0x00 || block[at - 5] != 0x01 || block[at - 4] != 0xB3)
            return -1;
        // The high four bits hold the aspect code, the low four the frame rate: with wide set,
        // 0x25 becomes 0x35.
        block[at] = static_cast<uint8_t>(((wide ? 3 : 2) << 4) | (block[at] & 0x0F));
        return at;
    }
    return -1;
}

TitleReader::TitleReader(TitleSource title, bool seekable, engine::CancelToken::Ptr cancel)
    : title_(std::move(title)), seekable_(seekable), cancel_(std::move(cancel))
{}

TitleReader::~TitleReader() { close(); }

bool TitleReader::openPart(int part)
{
    vob_.reset();
    vob_ = disc_->openPart(titleSet_, part);
    part_ = part;
    return vob_ != nullptr;
}

bool TitleReader::open(const std::string& /*privateData*/, bool& streamed)
{
    close();
    stopped_ = false;
    streamed = !seekable_;
    firstBlock_ = !seekable_;
    readPos_ = writePos_ = 0;
    work_ = WorkFile::create(ReadCacheStem);
    if (!work_)
        return false;
    temp_ = work_->stream();
    std::optional<VobLocation> loc = parseVobPath(title_.firstPart);
    if (!loc || cancelled() || !(disc_ = DvdDisc::open(loc->source))) {
        close();
        return false;
    }
    titleSet_ = loc->titleSet;
    if (auto ifo = disc_->readIfo(titleSet_)) {
        IfoInfo info;
        readIfoInfo(*ifo, info);
        wide_ = info.wide;
    }
    // Every part the disc has, small ones too; the manager's own VOB is a single part 0.
    lastPart_ = loc->part == 0 ? 0 : static_cast<int>(disc_->partSizes(titleSet_).size());
    // Reading starts at part 1 whichever numbered part the path names.
    if (!openPart(loc->part == 0 ? 0 : 1)) {
        close();
        return false;
    }
    return true;
}

int TitleReader::read(uint8_t* buf, int size, const engine::CancelToken& cancel)
{
    if (!temp_ || !vob_ || size < 0)
        return -1;
    if (cancelled() || cancel.cancelled())
        return -1;
    block_.resize(static_cast<size_t>(size));
    int n = vob_->read(block_.data(), size, &cancel);
    if (n < 0)
        return -1;
    if (firstBlock_) {
        patchFirstBlock(block_.data(), n, wide_);
        firstBlock_ = false;
    }
    // An empty part, however unlikely, is passed over rather than read as the title's end.
    while (n == 0 && part_ >= 1 && part_ < lastPart_) {
        if (!openPart(part_ + 1))
            return -1;
        n = vob_->read(block_.data(), size, &cancel);
        if (n < 0)
            return -1;
        // The file starts over with each part, unless the engine has not taken all of it yet.
        if (readPos_ >= writePos_) {
            readPos_ = writePos_ = 0;
            if (::ftruncate(fileno(temp_), 0) != 0)
                return -1;
        }
    }
    if (n > 0) {
        // C requires a seek between reading and writing on the same stream, besides the one needed
        // to append.
        if (fseeko(temp_, writePos_, SEEK_SET) != 0 ||
            std::fwrite(block_.data(), 1, static_cast<size_t>(n), temp_) != static_cast<size_t>(n))
            return -1;
        writePos_ += n;
    }
    // After going back, readPos_ trails writePos_, and the rest is still handed out once the parts
    // are used up. A position past the end gives 0.
    int64_t count = std::min<int64_t>(size, writePos_ - readPos_);
    if (count <= 0)
        return 0;
    if (fseeko(temp_, readPos_, SEEK_SET) != 0)
        return -1;
    const size_t got = std::fread(buf, 1, static_cast<size_t>(count), temp_);
    readPos_ += static_cast<int64_t>(got);
    return static_cast<int>(got);
}

int64_t TitleReader::seek(int64_t offset, int whence, const engine::CancelToken& cancel)
{
    if (!temp_ || !seekable_ || cancel.cancelled())
        return -1;
    int64_t to = offset;
    if (whence == SEEK_CUR)
        to = readPos_ + offset;
    else if (whence == SEEK_END)
        to = writePos_ + offset;
    else if (whence != SEEK_SET)
        return -1;
    if (to < 0)
        return -1;
    readPos_ = to;
    return readPos_;
}

void TitleReader::close()
{
    // The part is closed before its disc, and temp_ is dropped because the stream belongs to
    // work_.
    vob_.reset();
    disc_.reset();
    temp_ = nullptr;
    work_.reset();
    part_ = 1;
}

} // namespace brindle::dvd
