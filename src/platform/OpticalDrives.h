#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace brindle {

// One optical drive of this machine. Plain value; built on whatever thread lists the drives.
struct OpticalDrive {
    std::string name; // kernel name, e.g. "sr0"
    std::string device; // device node, e.g. "/dev/sr0"
    std::string mountPoint; // where its disc is mounted; empty when no disc is mounted
    std::string label; // volume label of the disc; empty when unknown or no disc
    bool canReadDvd = true; // false only when the kernel says the drive cannot read DVDs
};

// One column of the kernel's CD-ROM information table.
struct CdromInfoEntry {
    std::string name;
    bool canReadDvd = true;
};

// One line of a mount table (octal escapes such as \040 already decoded).
struct MountEntry {
    std::string device;
    std::string mountPoint;
    std::string fsType;
};

// The kernel's CD-ROM information text (/proc/sys/dev/cdrom/info): drive names with their DVD
// capability, in natural name order (sr2 before sr10). Text without a "drive name:" line gives none.
std::vector<CdromInfoEntry> parseCdromInfo(std::string_view text);

// A mount table in the /proc/self/mounts format; malformed lines are skipped.
std::vector<MountEntry> parseMounts(std::string_view text);

// Volume identifier of an ISO 9660 primary volume descriptor (the 2048-byte sector 16 of a disc),
// trailing blanks removed; empty when the sector is not such a descriptor.
std::string parseIsoVolumeLabel(const unsigned char* sector, std::size_t size);

// A file name of /dev/disk/by-label with its \xHH escapes decoded ("MY\x20MOVIE" -> "MY MOVIE").
std::string decodeLabelLinkName(std::string_view name);

// The optical drives of the machine, in natural name order, from the CD-ROM information table and
// the sr* device nodes, with mount points from the mount table and labels read from the disc (or
// from /dev/disk/by-label when the device cannot be read). Empty on a machine without a drive.
// `root` stands in for "/" so that a prepared folder can play the system.
std::vector<OpticalDrive> listOpticalDrives(const std::filesystem::path& root = "/");

// The label of the ISO 9660 volume in a device node or image file; empty when it has none.
std::string readVolumeLabel(const std::filesystem::path& deviceOrImage);

// The VIDEO_TS folder directly inside `root` (matched without regard to case, since ISO 9660
// mounts often show lower-case names); empty when there is none.
std::filesystem::path dvdVideoFolder(const std::filesystem::path& root);

// Whether `root` (a drive's mount point, a mounted image or a plain folder) holds a DVD-Video
// VIDEO_TS folder, so that it can serve as a DVD source.
bool isDvdFolder(const std::filesystem::path& root);

// The label of the volume mounted exactly at `mountPoint` (a drive's disc or a mounted image);
// empty when nothing is mounted there or the volume has no readable label.
std::string volumeLabelAt(const std::filesystem::path& mountPoint, const std::filesystem::path& root = "/");

} // namespace brindle
