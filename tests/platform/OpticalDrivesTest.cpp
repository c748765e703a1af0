/*
 * Tests how optical drives, mount points and disc labels are worked out from kernel tables, image
 * bytes and folders. The parsers get literal text or single sectors, while the listing and label
 * functions get a root folder where the test has built its own proc and dev trees, so no real
 * drive is needed. Both kinds share isoImage for disc contents.
 */
#include "OpticalDrives.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>

namespace fs = std::filesystem;
using namespace brindle;

namespace {

// The start of an ISO 9660 image: 16 empty sectors, the primary volume descriptor, the terminator.
std::string isoImage(const std::string& volumeId)
{
    // Sectors are 2048 bytes. Sectors 0 to 15 stay zero, 16 holds the volume descriptor, starting
    // at byte 32768, and 17 holds the terminator.
    std::string image(18 * 2048, '\0');
    char* pvd = image.data() + 16 * 2048;
    pvd[0] = 1;
    std::memcpy(pvd + 1, "CD001", 5);
    pvd[6] = 1;
    // The label field is 32 bytes from offset 40 and is padded with spaces, which the reader must
    // strip. Longer names are cut to 32 here.
    std::memset(pvd + 40, ' ', 32);
    std::memcpy(pvd + 40, volumeId.data(), std::min<std::size_t>(volumeId.size(), 32));
    char* end = pvd + 2048;
    end[0] = static_cast<char>(255);
    std::memcpy(end + 1, "CD001", 5);
    end[6] = 1;
    return image;
}

void writeFile(const fs::path& path, const std::string& content)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// Columns belong together by position: sr1 comes first and has 0 for reading DVDs, sr0 has 1.
const char* kTwoDrives = "CD-ROM information, Id: cdrom.c 3.20 2003/12/17\n"
                         "\n"
                         "drive name:\t\tsr1\tsr0\n"
                         "drive speed:\t\t24\t48\n"
                         "Can read multisession:\t1\t1\n"
                         "Can read DVD:\t\t0\t1\n"
                         "Can write DVD-R:\t0\t1\n"
                         "\n";

} // namespace

TEST(OpticalDrives, ReadsTheKernelDriveTable)
{
    // Drives come back in order of their number, so sr2 stands before sr10, where plain text order
    // would reverse them. A table without the "Can read DVD" row counts its drives as able to read
    // DVDs.
    struct Case {
        const char* text;
        std::vector<std::pair<std::string, bool>> drives;
    } cases[] = {
        {kTwoDrives, {{"sr0", true}, {"sr1", false}}},
        {"drive name:\t\tsr10\tsr2\n", {{"sr2", true}, {"sr10", true}}},
        {"CD-ROM information, Id: cdrom.c 3.20 2003/12/17\n\ndrive name:\n", {}},
        {"", {}},
        {"garbage without colons\n", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<std::string, bool>> got;
        for (const auto& d : parseCdromInfo(c.text))
            got.emplace_back(d.name, d.canReadDvd);
        EXPECT_EQ(got, c.drives) << c.text;
    }
}

TEST(OpticalDrives, ReadsTheMountTableWithEscapes)
{
    // The table writes special characters as three octal digits: 040 is a space, 134 a backslash
    // and 011 a tab. The line with too few fields is skipped, and the last line counts even
    // without a newline.
    auto mounts = parseMounts("/dev/sda1 / ext4 rw,relatime 0 0\n"
                              "broken-line\n"
                              "/dev/sr0 /media/user/MY\\040MOVIE iso9660 ro,nosuid 0 0\n"
                              "/dev/sr1 /mnt/back\\134slash\\011tab udf ro 0 0");
    ASSERT_EQ(mounts.size(), 3u);
    EXPECT_EQ(mounts[1].device, "/dev/sr0");
    EXPECT_EQ(mounts[1].mountPoint, "/media/user/MY MOVIE");
    EXPECT_EQ(mounts[1].fsType, "iso9660");
    EXPECT_EQ(mounts[2].mountPoint, "/mnt/back\\slash\ttab");
}

TEST(OpticalDrives, ReadsTheVolumeIdentifier)
{
    std::string image = isoImage("MY_MOVIE");
    // The label parser expects the descriptor sector alone, so sector 16 is cut out of the image.
    auto sector = [&](std::string s) { return s.substr(16 * 2048, 2048); };
    auto label = [](const std::string& s) {
        return parseIsoVolumeLabel(reinterpret_cast<const unsigned char*>(s.data()), s.size());
    };
    EXPECT_EQ(label(sector(image)), "MY_MOVIE");
    EXPECT_EQ(label(sector(isoImage(std::string(40, 'A')))), std::string(32, 'A'));
    EXPECT_EQ(label(sector(isoImage(""))), "");
    std::string notIso = sector(image);
    // Bytes 1 to 5 hold the mark "CD001", so changing byte 3 makes the sector unrecognisable.
    notIso[3] = 'X';
    EXPECT_EQ(label(notIso), "");
    std::string supplementary = sector(image);
    // Type 2 is a supplementary descriptor; only type 1, the primary one, may supply the label.
    supplementary[0] = 2;
    EXPECT_EQ(label(supplementary), "");
    // Sixty bytes end inside the label field, which covers 40 to 71. Such a short buffer gives no
    // label.
    EXPECT_EQ(label(sector(image).substr(0, 60)), "");
}

TEST(OpticalDrives, DecodesLabelLinkNames)
{
    EXPECT_EQ(decodeLabelLinkName("MY\\x20MOVIE"), "MY MOVIE");
    EXPECT_EQ(decodeLabelLinkName("A\\x2fB\\x2F"), "A/B/");
    // An escape needs two hexadecimal digits after the x; anything less stays as it was written.
    EXPECT_EQ(decodeLabelLinkName("plain\\x2"), "plain\\x2");
    EXPECT_EQ(decodeLabelLinkName("back\\slash"), "back\\slash");
}

TEST(OpticalDrives, ListsDrivesOfAPreparedSystem)
{
    testsupport::TempDir dir;
    fs::path root = dir.path() / "root";
    writeFile(root / "proc/sys/dev/cdrom/info", kTwoDrives);
    writeFile(root / "dev/sr0", isoImage("MY_MOVIE"));
    writeFile(root / "dev/sr1", ""); // no disc: the label comes from the link
    writeFile(root / "dev/sr2", isoImage("")); // missing from the table, found as a node
    writeFile(root / "dev/sda", isoImage("NOT_OPTICAL"));
    // The mount table below names this link and not sr0, so the mount is found only if the link is
    // followed.
    fs::create_symlink("sr0", root / "dev/cdrom");
    fs::create_directories(root / "dev/disk/by-label");
    // The target is relative to the link's own folder, so it leads to dev/sr1. The doubled
    // backslash puts a literal \x20 into the name.
    fs::create_symlink("../../sr1", root / "dev/disk/by-label/HOME\\x20VIDEO");
    writeFile(root / "proc/self/mounts",
              "/dev/sda / ext4 rw 0 0\n"
              "/dev/cdrom /media/dvd\\040one iso9660 ro 0 0\n"
              "tmpfs /run tmpfs rw 0 0\n");

    auto drives = listOpticalDrives(root);
    // sda holds a readable label too, but its name is not that of an optical drive, so it is left
    // out.
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(drives[0].name, "sr0");
    // The device path is given without the prepared root in front.
    EXPECT_EQ(drives[0].device, "/dev/sr0");
    EXPECT_EQ(drives[0].mountPoint, "/media/dvd one");
    EXPECT_EQ(drives[0].label, "MY_MOVIE");
    EXPECT_TRUE(drives[0].canReadDvd);
    EXPECT_EQ(drives[1].name, "sr1");
    EXPECT_EQ(drives[1].mountPoint, "");
    EXPECT_EQ(drives[1].label, "HOME VIDEO");
    EXPECT_FALSE(drives[1].canReadDvd);
    EXPECT_EQ(drives[2].name, "sr2");
    EXPECT_EQ(drives[2].label, "");

    fs::create_directories(dir.path() / "empty");
    // A root without tables or nodes, or one that does not exist, gives an empty list and no
    // error.
    EXPECT_TRUE(listOpticalDrives(dir.path() / "empty").empty());
    EXPECT_TRUE(listOpticalDrives(dir.path() / "absent").empty());
}

TEST(OpticalDrives, LabelOfAMountedImage)
{
    testsupport::TempDir dir;
    fs::path root = dir.path() / "root";
    fs::path mnt = dir.path() / "mnt";
    fs::create_directories(mnt);
    writeFile(root / "dev/loop0", isoImage("HOLIDAY"));
    writeFile(root / "proc/self/mounts", "/dev/loop0 " + mnt.string() + " iso9660 ro 0 0\n");
    // The folder is looked up in the mount table to find /dev/loop0, whose image is then read
    // below root.
    EXPECT_EQ(volumeLabelAt(mnt, root), "HOLIDAY");
    // This is the parent of the mounted folder and not a mount point itself, so it has no label.
    EXPECT_EQ(volumeLabelAt(dir.path(), root), "");
    EXPECT_EQ(readVolumeLabel(root / "dev/loop0"), "HOLIDAY");
    EXPECT_EQ(readVolumeLabel(dir.path() / "absent.iso"), "");
}

TEST(OpticalDrives, RecognisesDvdFolders)
{
    testsupport::TempDir dir;
    fs::create_directories(dir.path() / "disc/VIDEO_TS");
    fs::create_directories(dir.path() / "mounted/video_ts");
    fs::create_directories(dir.path() / "plain/AUDIO_TS");
    writeFile(dir.path() / "file/VIDEO_TS", "not a folder");
    fs::create_directories(dir.path() / "nested/x/VIDEO_TS");

    // The result keeps the spelling found on disk, upper or lower case.
    EXPECT_EQ(dvdVideoFolder(dir.path() / "disc"), dir.path() / "disc/VIDEO_TS");
    EXPECT_EQ(dvdVideoFolder(dir.path() / "mounted"), dir.path() / "mounted/video_ts");
    // VIDEO_TS has to be a folder directly inside the one asked about: a plain file of that name,
    // or a folder one level deeper, does not count.
    for (auto [name, expected] : {std::pair{"disc", true},
                                  {"mounted", true},
                                  {"plain", false},
                                  {"file", false},
                                  {"nested", false},
                                  {"absent", false}})
        EXPECT_EQ(isDvdFolder(dir.path() / name), expected) << name;
}
