/*
 * Reads DVD-Video drives, images and folders through libdvdread and serves each VOB part as a
 * byte-addressed file of its own. parseVobPath splits a VOB path into source, title set and part;
 * DvdDisc::open takes the source, openPart the other two, and VobReader then reads from a byte
 * position. VobFileHandle::open runs these steps in one call. A VobReader works through the
 * library handle that DvdDisc closes in its destructor, so it must be destroyed before its disc.
 */
#include "DvdDisc.h"

#include <dvdread/dvd_reader.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "AsciiText.h"
#include "OpticalDrives.h"

namespace brindle::dvd {

namespace fs = std::filesystem;

namespace {

// libdvdread reports through this; its notes (a missing decryption library, a device name it
// could not find) are not ours to print.
void quietLog(void*, dvd_logger_level_t, const char*, va_list) {}
const dvd_logger_cb QuietLogger = {quietLog};

using ascii::upper;

// Holds for 0 to 9 only; the callers pass 0 for a menu or k + 1 with k below 9.
char partDigit(int part) { return static_cast<char>('0' + part); }

std::string titleSetName(int titleSet, int part)
{
    if (titleSet == 0)
        return "VIDEO_TS.VOB";
    char name[16];
    std::snprintf(name, sizeof name, "VTS_%02d_%c.VOB", titleSet, partDigit(part));
    return name;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

std::optional<VobLocation> parseVobPath(const std::string& path)
{
    // The match runs on an upper-case copy, while the source is cut from path itself and keeps its
    // case, which matters on case-sensitive file systems. "/media/Film/video_ts/vts_02_3.vob"
    // gives "/media/Film", set 2, part 3.
    const std::string up = upper(path);
    const size_t at = up.rfind("/VIDEO_TS/");
    if (at == std::string::npos)
        return std::nullopt;
    const std::string name = up.substr(at + 10);
    VobLocation loc;
    loc.source = at == 0 ? std::string("/") : path.substr(0, at);
    if (name == "VIDEO_TS.VOB") {
        loc.titleSet = 0;
        loc.part = 0;
        return loc;
    }
    // VTS_nn_k.VOB, k 0..9; a longer part number ("VTS_01_10.VOB") is never on a disc.
    if (name.size() != 12 || name.compare(0, 4, "VTS_") != 0 || !isDigit(name[4]) || !isDigit(name[5]) ||
        name[6] != '_' || !isDigit(name[7]) || name.compare(8, 4, ".VOB") != 0)
        return std::nullopt;
    loc.titleSet = (name[4] - '0') * 10 + (name[5] - '0');
    loc.part = name[7] - '0';
    // Set 0 is reached only through the name VIDEO_TS.VOB, so "VTS_00_1.VOB" is refused.
    if (loc.titleSet < 1 || loc.titleSet > 99)
        return std::nullopt;
    return loc;
}

std::string vobPath(const std::string& source, const std::string& name)
{
    std::string s = source;
    if (s.empty() || s.back() != '/')
        s += '/';
    return s + "VIDEO_TS/" + name;
}

std::optional<std::string> normaliseSource(const std::string& path)
{
    std::error_code ec;
    if (path.empty())
        return std::nullopt;
    fs::path p = fs::path(path).lexically_normal();
    // A trailing slash survives lexically_normal as an empty file name. "/media/Film/" becomes
    // "/media/Film" here, so that the VIDEO_TS check below sees a real last component.
    if (p.has_filename() == false && p.has_parent_path())
        p = p.parent_path();
    const fs::file_status st = fs::status(p, ec);
    if (ec)
        return std::nullopt;
    if (fs::is_directory(st)) {
        // A VIDEO_TS folder is accepted by name alone, and its parent is returned because a source
        // is the folder that holds VIDEO_TS.
        if (upper(p.filename().string()) == "VIDEO_TS")
            return p.parent_path().string();
        if (isDvdFolder(p))
            return p.string();
        return std::nullopt;
    }
    if (fs::is_regular_file(st) || fs::is_block_file(st))
        return p.string();
    return std::nullopt;
}

// ---- DvdDisc -------------------------------------------------------------------------------

DvdDisc::~DvdDisc()
{
    if (dvd_)
        DVDClose(dvd_);
}

std::unique_ptr<DvdDisc> DvdDisc::open(const std::string& source)
{
    if (source.empty())
        return nullptr;
    dvd_reader_t* dvd = DVDOpen2(nullptr, &QuietLogger, source.c_str());
    if (!dvd)
        return nullptr;
    return std::unique_ptr<DvdDisc>(new DvdDisc(dvd, source));
}

std::vector<VobFile> DvdDisc::vobFiles()
{
    std::vector<VobFile> files;
    dvd_stat_t st;
    if (DVDFileStat(dvd_, 0, DVD_READ_MENU_VOBS, &st) == 0)
        files.push_back({"VIDEO_TS.VOB", static_cast<int64_t>(st.size)});
    for (int vts = 1; vts <= 99; ++vts) {
        // These calls only test that the IFO or its backup exists; a set with neither is left out
        // even if it has VOBs. Set numbers may have gaps, so the loop goes on to 99.
        if (DVDFileStat(dvd_, vts, DVD_READ_INFO_FILE, &st) != 0 &&
            DVDFileStat(dvd_, vts, DVD_READ_INFO_BACKUP_FILE, &st) != 0)
            continue;
        if (DVDFileStat(dvd_, vts, DVD_READ_MENU_VOBS, &st) == 0)
            files.push_back({titleSetName(vts, 0), static_cast<int64_t>(st.size)});
        if (DVDFileStat(dvd_, vts, DVD_READ_TITLE_VOBS, &st) == 0) {
            // parts_size in dvd_stat_t has nine entries, so k must stay below 9.
            for (int k = 0; k < st.nr_parts && k < 9; ++k)
                files.push_back({titleSetName(vts, k + 1), static_cast<int64_t>(st.parts_size[k])});
        }
    }
    return files;
}

// Entry k - 1 is the size of part k. A set's menu VOB is not counted, except for set 0, whose
// single VOB is the only entry. openPart relies on this to find where a part starts.
std::vector<int64_t> DvdDisc::partSizes(int titleSet)
{
    std::vector<int64_t> sizes;
    dvd_stat_t st;
    if (titleSet == 0) {
        if (DVDFileStat(dvd_, 0, DVD_READ_MENU_VOBS, &st) == 0)
            sizes.push_back(static_cast<int64_t>(st.size));
        return sizes;
    }
    if (DVDFileStat(dvd_, titleSet, DVD_READ_TITLE_VOBS, &st) == 0)
        for (int k = 0; k < st.nr_parts && k < 9; ++k)
            sizes.push_back(static_cast<int64_t>(st.parts_size[k]));
    return sizes;
}

std::optional<std::vector<uint8_t>> DvdDisc::readIfo(int titleSet)
{
    for (dvd_read_domain_t domain : {DVD_READ_INFO_FILE, DVD_READ_INFO_BACKUP_FILE}) {
        dvd_file_t* f = DVDOpenFile(dvd_, titleSet, domain);
        if (!f)
            continue;
        // DVDFileSize answers in sectors, DVDReadBytes in bytes. The buffer is cut to what was
        // read: an empty result moves on to the backup, a short one is returned as it is.
        const ssize_t blocks = DVDFileSize(f);
        std::vector<uint8_t> bytes;
        if (blocks > 0) {
            bytes.resize(static_cast<size_t>(blocks) * SectorSize);
            const ssize_t n = DVDReadBytes(f, bytes.data(), bytes.size());
            bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
        }
        DVDCloseFile(f);
        if (!bytes.empty())
            return bytes;
    }
    return std::nullopt;
}

std::string DvdDisc::volumeLabel()
{
    // A copied folder has no volume of its own: its name stands for the disc's.
    std::error_code ec;
    const fs::path src(source_);
    if (fs::is_directory(src, ec)) {
        std::string mounted = volumeLabelAt(src);
        if (!mounted.empty())
            return mounted;
        fs::path named = src.filename().empty() ? src.parent_path() : src;
        return named.filename().string();
    }
    std::array<char, 33> id{};
    std::array<unsigned char, 128> set{};
    if (DVDISOVolumeInfo(dvd_, id.data(), id.size(), set.data(), set.size()) == 0 && id[0]) {
        std::string label(id.data());
        // ISO 9660 pads the volume name with spaces; a name of spaces alone falls through to the
        // UDF one.
        while (!label.empty() && label.back() == ' ')
            label.pop_back();
        if (!label.empty())
            return label;
    }
    id.fill(0);
    if (DVDUDFVolumeInfo(dvd_, id.data(), id.size(), set.data(), set.size()) == 0 && id[0])
        return std::string(id.data());
    return {};
}

std::unique_ptr<VobReader> DvdDisc::openPart(int titleSet, int part)
{
    const bool menu = part == 0 || titleSet == 0;
    dvd_file_t* f = DVDOpenFile(dvd_, titleSet, menu ? DVD_READ_MENU_VOBS : DVD_READ_TITLE_VOBS);
    if (!f)
        return nullptr;
    int64_t first = 0;
    int64_t blocks = DVDFileSize(f);
    // The library opens all title parts of a set as one run of sectors, so a part is a window into
    // it. With 2048-byte sectors and parts of 4096 and 6144 bytes, part 2 starts at sector 2 and
    // is 3 sectors long. A menu VOB is a file by itself and starts at 0.
    if (!menu) {
        const std::vector<int64_t> sizes = partSizes(titleSet);
        if (part > static_cast<int>(sizes.size())) {
            DVDCloseFile(f);
            return nullptr;
        }
        for (int k = 1; k < part; ++k)
            first += sizes[static_cast<size_t>(k - 1)] / SectorSize;
        blocks = sizes[static_cast<size_t>(part - 1)] / SectorSize;
    }
    if (blocks < 0)
        blocks = 0;
    return std::unique_ptr<VobReader>(new VobReader(f, first, blocks));
}

// ---- VobReader -----------------------------------------------------------------------------

VobReader::~VobReader()
{
    if (file_)
        DVDCloseFile(file_);
}

int64_t VobReader::seek(int64_t offset)
{
    // An offset outside the part is moved to its nearer end, so the caller must use the returned
    // position; a read at the end gives 0.
    pos_ = std::clamp<int64_t>(offset, 0, size());
    return pos_;
}

int VobReader::read(uint8_t* buf, int size, const engine::CancelToken* cancel)
{
    if (!buf || size < 0)
        return -1;
    int done = 0;
    // Up to 1 MiB per call to the library, so that a cancel is seen between calls.
    constexpr int64_t MaxBlocksPerCall = 512;
    // Whole sectors go straight into buf, and a partial one at either end goes through a
    // one-sector buffer. Reading 5000 bytes from position 3000 takes 1096 bytes of sector 1, all
    // 2048 of sector 2 and 1856 of sector 3.
    while (done < size && pos_ < this->size()) {
        // A cancel gives -1 even after bytes were copied, and pos_ stays where those bytes left
        // it.
        if (cancel && cancel->cancelled())
            return -1;
        const int64_t block = pos_ / SectorSize;
        const int64_t skip = pos_ % SectorSize;
        const int64_t left = size - done;
        if (skip == 0 && left >= SectorSize) {
            // The limit blocks_ - block keeps the read from running into the next part of the set.
            const int64_t want = std::min({left / SectorSize, blocks_ - block, MaxBlocksPerCall});
            const ssize_t n =
                DVDReadBlocks(file_, static_cast<int>(first_ + block), static_cast<size_t>(want), buf + done);
            // Bytes already copied are returned first; a failure that persists shows as -1 on the
            // next call.
            if (n <= 0)
                return done > 0 ? done : -1;
            done += static_cast<int>(n * SectorSize);
            pos_ += n * SectorSize;
            continue;
        }
        std::array<unsigned char, SectorSize> one{};
        if (DVDReadBlocks(file_, static_cast<int>(first_ + block), 1, one.data()) != 1)
            return done > 0 ? done : -1;
        const int64_t take = std::min(SectorSize - skip, left);
        std::memcpy(buf + done, one.data() + skip, static_cast<size_t>(take));
        done += static_cast<int>(take);
        pos_ += take;
    }
    return done;
}

// ---- VobFileHandle -------------------------------------------------------------------------

std::unique_ptr<VobFileHandle> VobFileHandle::open(const std::string& path)
{
    std::optional<VobLocation> loc = parseVobPath(path);
    if (!loc)
        return nullptr;
    auto h = std::unique_ptr<VobFileHandle>(new VobFileHandle());
    h->disc_ = DvdDisc::open(loc->source);
    if (!h->disc_)
        return nullptr;
    // The reader depends on the disc's library handle, so the handle object keeps both. On failure
    // h releases whatever was opened.
    h->reader_ = h->disc_->openPart(loc->titleSet, loc->part);
    if (!h->reader_)
        return nullptr;
    h->location_ = *loc;
    return h;
}

} // namespace brindle::dvd
