/*
 * Finds the optical drives of a Linux system and reads the names of the discs in them. Text from
 * /proc and /dev goes through small parsers that need no hardware, and listOpticalDrives joins
 * their results: the kernel's table and the device nodes give the drives, the mount table gives
 * the mount points, and the disc itself or the by-label links give the label. Paths are compared
 * only after links are resolved, so different names of one device match. Unreadable input counts
 * as empty, so the functions return less instead of reporting an error.
 */
#include "OpticalDrives.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <tuple>
#include <unistd.h>

#include "AsciiText.h"

namespace brindle {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kSectorSize = 2048;
// Descriptors start at sector 16, which is byte 16 * 2048 = 32768.
constexpr std::size_t kVolumeDescriptorStart = 16;

// The views point into the given text, which must outlive them. Empty lines inside the text are
// kept, but a final newline adds no extra line.
std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::vector<std::string> splitFields(std::string_view line)
{
    std::vector<std::string> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && ascii::isSpace(line[i]))
            ++i;
        std::size_t start = i;
        while (i < line.size() && !ascii::isSpace(line[i]))
            ++i;
        // Blanks at the end of a line leave i equal to start, and must not yield an empty field.
        if (i > start)
            fields.emplace_back(line.substr(start, i - start));
    }
    return fields;
}

// "sr2" < "sr10": the trailing number compares as a number.
bool naturalLess(const std::string& a, const std::string& b)
{
    // The key is the prefix, the count of digits and the digits: "sr2" gives ("sr", 1, "2") and
    // "sr10" gives ("sr", 2, "10"), so the count decides before the text does. No number is
    // converted, so a long one cannot overflow.
    auto split = [](const std::string& s) {
        std::size_t d = s.size();
        while (d > 0 && std::isdigit(static_cast<unsigned char>(s[d - 1])))
            --d;
        std::string digits = s.substr(d);
        // Leading zeros would spoil the digit count. With no other digit the search gives npos,
        // which min turns into the whole length, so "0" becomes empty and sorts before "1".
        digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
        return std::make_tuple(s.substr(0, d), digits.size(), digits);
    };
    return split(a) < split(b);
}

bool isOpticalNodeName(const std::string& name)
{
    return name.size() > 2 && name.compare(0, 2, "sr") == 0 &&
        std::all_of(name.begin() + 2, name.end(), [](unsigned char c) { return std::isdigit(c); });
}

std::string unescapeMountField(std::string_view field)
{
    auto isOct = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // A backslash without three octal digits after it is copied as it stands. For "\040" the
        // sum is 0 * 64 + 4 * 8 + 0 = 32, a space.
        if (field[i] == '\\' && i + 3 < field.size() && isOct(field[i + 1]) && isOct(field[i + 2]) &&
            isOct(field[i + 3])) {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
            continue;
        }
        out += field[i];
    }
    return out;
}

std::string readTextFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream ss;
    // Reads to the end of the stream instead of asking for the size first, because files under
    // /proc report a size of 0.
    ss << in.rdbuf();
    return ss.str();
}

// A system path such as "/dev/sr0" seen under `root`.
fs::path underRoot(const fs::path& root, const std::string& systemPath)
{
    // The leading slash has to go: joining an absolute path with / would discard root.
    return root / fs::path(systemPath).relative_path();
}

fs::path resolved(const fs::path& p)
{
    std::error_code ec;
    fs::path c = fs::canonical(p, ec);
    // A path that cannot be resolved is still compared by its normalized spelling.
    return ec ? p.lexically_normal() : c;
}

std::string labelFromLinks(const fs::path& root, const fs::path& device)
{
    std::error_code ec;
    fs::path target = resolved(device);
    // A missing by-label folder only sets ec and leaves the loop nothing to visit.
    for (const auto& entry : fs::directory_iterator(root / "dev/disk/by-label", ec)) {
        if (resolved(entry.path()) == target)
            return decodeLabelLinkName(entry.path().filename().string());
    }
    return {};
}

std::string labelOf(const fs::path& root, const fs::path& device)
{
    // The disc's own descriptor comes first; the links also cover devices this user may not open
    // and volumes without such a descriptor.
    std::string label = readVolumeLabel(device);
    return label.empty() ? labelFromLinks(root, device) : label;
}

} // namespace

std::vector<CdromInfoEntry> parseCdromInfo(std::string_view text)
{
    std::vector<std::string> names;
    std::vector<std::string> dvd;
    for (auto line : splitLines(text)) {
        auto colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        auto key = line.substr(0, colon);
        if (key == "drive name")
            names = splitFields(line.substr(colon + 1));
        else if (key == "Can read DVD")
            dvd = splitFields(line.substr(colon + 1));
    }
    // Sorting has to wait until names and capabilities are paired, since only the column position
    // ties them together.
    std::vector<CdromInfoEntry> drives;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Columns line up across the rows; a missing capability row leaves the default.
        bool canDvd = i < dvd.size() ? dvd[i] != "0" : true;
        drives.push_back({names[i], canDvd});
    }
    std::sort(drives.begin(), drives.end(),
              [](const CdromInfoEntry& a, const CdromInfoEntry& b) { return naturalLess(a.name, b.name); });
    return drives;
}

std::vector<MountEntry> parseMounts(std::string_view text)
{
    std::vector<MountEntry> mounts;
    for (auto line : splitLines(text)) {
        auto fields = splitFields(line);
        if (fields.size() < 3)
            continue;
        // Decoding comes after splitting, because a decoded space in a mount point would otherwise
        // break the field in two. Fields after the third are ignored.
        mounts.push_back({unescapeMountField(fields[0]), unescapeMountField(fields[1]), fields[2]});
    }
    return mounts;
}

std::string parseIsoVolumeLabel(const unsigned char* sector, std::size_t size)
{
    // Type 1, "CD001", version 1; the volume identifier is 32 characters at offset 40.
    if (!sector || size < 72 || sector[0] != 1 || std::memcmp(sector + 1, "CD001", 5) != 0 || sector[6] != 1)
        return {};
    std::string label(reinterpret_cast<const char*>(sector + 40), 32);
    // The length 2 is given so that the NUL becomes part of the set; without it the string would
    // end at the space. A label of nothing but padding gives npos and is erased whole.
    auto end = label.find_last_not_of(std::string(" \0", 2));
    label.erase(end == std::string::npos ? 0 : end + 1);
    // Cut at an embedded NUL, as a C string would be.
    label.erase(std::min(label.find('\0'), label.size()));
    return label;
}

std::string decodeLabelLinkName(std::string_view name)
{
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        c = ascii::lower(c);
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // An incomplete escape is kept literally. For "\x20" the value is 2 * 16 + 0 = 32, a
        // space.
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' && hex(name[i + 2]) >= 0 &&
            hex(name[i + 3]) >= 0) {
            out += static_cast<char>(hex(name[i + 2]) * 16 + hex(name[i + 3]));
            i += 3;
            continue;
        }
        out += name[i];
    }
    return out;
}

std::string readVolumeLabel(const fs::path& deviceOrImage)
{
    // Non-blocking so that a drive with an open tray fails at once instead of waiting.
    int fd = ::open(deviceOrImage.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string label;
    std::array<unsigned char, kSectorSize> sector{};
    // The primary descriptor is normally first in the set; the set ends with type 255.
    for (std::size_t s = kVolumeDescriptorStart; s < kVolumeDescriptorStart + 32; ++s) {
        // A short read, as at the end of a small image, ends the search just like a sector without
        // the signature.
        ssize_t n = ::pread(fd, sector.data(), sector.size(), static_cast<off_t>(s * kSectorSize));
        if (n != static_cast<ssize_t>(sector.size()) || std::memcmp(sector.data() + 1, "CD001", 5) != 0)
            break;
        if (sector[0] == 1) {
            label = parseIsoVolumeLabel(sector.data(), sector.size());
            break;
        }
        if (sector[0] == 255)
            break;
    }
    ::close(fd);
    return label;
}

std::vector<OpticalDrive> listOpticalDrives(const fs::path& root)
{
    std::vector<CdromInfoEntry> known = parseCdromInfo(readTextFile(root / "proc/sys/dev/cdrom/info"));
    std::error_code ec;
    // Adds device nodes the kernel's table did not name. Their capability is unknown, so they
    // count as able to read DVDs.
    for (const auto& entry : fs::directory_iterator(root / "dev", ec)) {
        std::string name = entry.path().filename().string();
        if (!isOpticalNodeName(name))
            continue;
        bool listed = std::any_of(known.begin(), known.end(), [&](const CdromInfoEntry& e) { return e.name == name; });
        if (!listed)
            known.push_back({name, true});
    }
    // The added nodes stand at the end in directory order, so the list is sorted again.
    std::sort(known.begin(), known.end(),
              [](const CdromInfoEntry& a, const CdromInfoEntry& b) { return naturalLess(a.name, b.name); });

    std::vector<MountEntry> mounts = parseMounts(readTextFile(root / "proc/self/mounts"));
    std::vector<OpticalDrive> drives;
    for (const auto& k : known) {
        OpticalDrive d;
        d.name = k.name;
        d.device = "/dev/" + k.name;
        d.canReadDvd = k.canReadDvd;
        // d.device keeps the system's own path for the caller, while node is where that device is
        // found under root.
        fs::path node = underRoot(root, d.device);
        fs::path target = resolved(node);
        // The first matching line wins when a disc is mounted more than once. Entries such as
        // "proc" or "tmpfs" have no leading slash and are passed over before any path is resolved.
        for (const auto& m : mounts) {
            // Mounted through /dev/sr0 or a link to it such as /dev/cdrom.
            if (!m.device.empty() && m.device[0] == '/' && resolved(underRoot(root, m.device)) == target) {
                d.mountPoint = m.mountPoint;
                break;
            }
        }
        d.label = labelOf(root, node);
        drives.push_back(std::move(d));
    }
    return drives;
}

fs::path dvdVideoFolder(const fs::path& root)
{
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root, ec)) {
        std::string name = entry.path().filename().string();
        if (name.size() != 8)
            continue;
        // Returns the name as the disc spells it, since the file system may tell upper from lower
        // case. A plain file of that name does not count.
        if (ascii::upper(name) == "VIDEO_TS" && entry.is_directory(ec))
            return entry.path();
    }
    return {};
}

bool isDvdFolder(const fs::path& root) { return !dvdVideoFolder(root).empty(); }

std::string volumeLabelAt(const fs::path& mountPoint, const fs::path& root)
{
    fs::path wanted = resolved(mountPoint);
    // The text read here is gone once the table is parsed, which is fine because the entries own
    // their strings.
    for (const auto& m : parseMounts(readTextFile(root / "proc/self/mounts"))) {
        // The mount point is compared as the table gives it; only the device is looked up under
        // root.
        if (!m.device.empty() && m.device[0] == '/' && resolved(m.mountPoint) == wanted)
            return labelOf(root, underRoot(root, m.device));
    }
    return {};
}

} // namespace brindle
