#pragma once
// The DVD file layer: one path for mounted discs, copied folders and ISO images, over libdvdread
// (which also decrypts a protected disc when the system has libdvdcss).
//
// Threading: a DvdDisc and the VobReader made from it belong to one thread at a time; libdvdread
// handles are not shared, so every reader (loader, prober, each read adapter) opens its own disc.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CancelToken.h"

struct dvd_reader_s;
struct dvd_file_s;

namespace brindle::dvd {

inline constexpr int64_t SectorSize = 2048;

// One VOB file of a VIDEO_TS folder.
struct VobFile {
    std::string name; // upper case, "VTS_01_1.VOB", "VIDEO_TS.VOB"
    int64_t size = 0; // bytes
};

// Where a VOB path points: "<source>/VIDEO_TS/VTS_03_2.VOB". The source is a folder, an image
// file or a device node; for an image the path continues below the image file's name.
struct VobLocation {
    std::string source;
    int titleSet = 0; // 0 for VIDEO_TS.VOB
    int part = 0; // 0 for a menu VOB, 1.. for the title's parts
};
// std::nullopt when the path does not end in VIDEO_TS/<VOB name> (any case).
std::optional<VobLocation> parseVobPath(const std::string& path);
// "<source>/VIDEO_TS/<name>".
std::string vobPath(const std::string& source, const std::string& name);

// The source a user picked, as the loader keeps it: a VIDEO_TS folder becomes its parent; a
// folder holding VIDEO_TS, an image file or a device node stays as it is. std::nullopt when the
// path is none of these.
std::optional<std::string> normaliseSource(const std::string& path);

class VobReader;

class DvdDisc {
public:
    ~DvdDisc();
    DvdDisc(const DvdDisc&) = delete;
    DvdDisc& operator=(const DvdDisc&) = delete;

    // nullptr when libdvdread cannot open `source` (a folder, an image or a device node).
    static std::unique_ptr<DvdDisc> open(const std::string& source);

    const std::string& source() const { return source_; }

    // Every VOB file of the disc with its size, in no particular order.
    std::vector<VobFile> vobFiles();
    // The title parts' sizes in bytes, part 1 first; empty when the title set has none.
    std::vector<int64_t> partSizes(int titleSet);
    // The whole IFO file of a title set (0 = VIDEO_TS.IFO); std::nullopt when it cannot be read.
    std::optional<std::vector<uint8_t>> readIfo(int titleSet);
    // The volume identifier of the disc or image (ISO 9660, else UDF); for a plain folder the
    // folder's own name. Empty when there is none.
    std::string volumeLabel();

    // One VOB part; nullptr when it does not exist.
    std::unique_ptr<VobReader> openPart(int titleSet, int part);

    dvd_reader_s* handle() const { return dvd_; }

private:
    DvdDisc(dvd_reader_s* dvd, std::string source) : dvd_(dvd), source_(std::move(source)) {}
    dvd_reader_s* dvd_;
    std::string source_;
};

// Reads one VOB part as a byte stream. The disc must outlive the reader.
class VobReader {
public:
    ~VobReader();
    VobReader(const VobReader&) = delete;
    VobReader& operator=(const VobReader&) = delete;

    int64_t size() const { return blocks_ * SectorSize; }
    int64_t position() const { return pos_; }
    // The next read starts at `offset` (clamped to the part). Returns the new position.
    int64_t seek(int64_t offset);
    // Bytes placed in buf; 0 at the end of the part; -1 when the disc cannot be read or the
    // token is cancelled.
    int read(uint8_t* buf, int size, const engine::CancelToken* cancel = nullptr);

private:
    friend class DvdDisc;
    VobReader(dvd_file_s* file, int64_t firstBlock, int64_t blocks) : file_(file), first_(firstBlock), blocks_(blocks)
    {}
    dvd_file_s* file_;
    int64_t first_; // of this part inside the libdvdread file (the whole title set)
    int64_t blocks_;
    int64_t pos_ = 0;
};

// The four operations the prober and the read adapters use: open a VOB part by its path, seek,
// read, close. A part opened this way has a disc handle of its own.
class VobFileHandle {
public:
    // nullptr when the path is not a VOB path or the part cannot be opened.
    static std::unique_ptr<VobFileHandle> open(const std::string& path);
    int64_t seek(int64_t offset) { return reader_->seek(offset); }
    int read(uint8_t* buf, int size, const engine::CancelToken* cancel = nullptr)
    {
        return reader_->read(buf, size, cancel);
    }
    int64_t size() const { return reader_->size(); }
    DvdDisc& disc() { return *disc_; }
    const VobLocation& location() const { return location_; }

private:
    std::unique_ptr<DvdDisc> disc_;
    std::unique_ptr<VobReader> reader_;
    VobLocation location_;
};

} // namespace brindle::dvd
