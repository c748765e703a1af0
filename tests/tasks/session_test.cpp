// The saved task list: what goes in comes back, and a damaged file is refused, never half read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <sys/stat.h>

#include "TaskList.h"
#include "TaskSession.h"
#include "TestSupport.h"

using namespace brindle;
using namespace brindle::session;
namespace fs = std::filesystem;

namespace {

// The same seed gives the same bytes, so a test can find a stored picture's file by building the
// picture again and asking for its name. Values wrap at 256: with seed 1, byte 37 is 260 - 256 =
// 4.
Bitmap picture(uint8_t seed)
{
    Bitmap b;
    b.allocate(130, 100, 24);
    for (size_t i = 0; i < b.data.size(); ++i)
        b.data[i] = static_cast<uint8_t>(i * 7 + seed);
    return b;
}

// Two tasks with awkward values in every kind of field: a finished, edited file task and a
// download under way.
TaskSession sample()
{
    // Each call builds new tasks, so a test may change them without touching another's. The
    // session holds pointers, and changes made through them are seen by the next save.
    TaskSession s;
    s.batchRunning = true;
    s.merge = true;
    s.currentIndex = 1;
    s.catalogue = 7;
    TaskPtr a = TaskList::newTask();
    // A backslash, a space, an equals sign and a line break: the characters that would split or
    // confuse a key=value line if they were written unescaped.
    a->SourcePath = "/media/clips/a \\ b=c\nd.mkv";
    a->OutputBase = "a_mkv_Output_1";
    a->Ticked = true;
    a->Converted = true;
    // A list whose last entry is an empty string must stay apart from a list with no entries,
    // which the second task has.
    a->AudioList = {"Audio 1: aac, 48000 Hz, stereo", ""};
    a->SubtitleList = {"None"};
    a->AudioIndex = 1;
    // Too large for 32 bits, as is TrimEnd below.
    a->Duration = 5'000'000'000'123;
    a->TrimStart = 1'000'000;
    a->TrimEnd = 4'000'000'000'000;
    // Neither this nor the third below has a finite decimal form, so they come back equal only if
    // enough digits are written.
    a->SrcFps = 30000.0 / 1001.0;
    a->PreviewScaleX = 1.0 / 3.0;
    a->OutWidth = -1;
    a->Volume = -1;
    a->Effects.CropOn = true;
    a->CropRectLeft = 8;
    a->CropBottom = 12;
    a->Effects.Rotation = 270;
    a->Effects.FlipHorizontal = true;
    a->Effects.OldFilm = 3;
    a->StatusText = "Remaining time: 00:00:10"; // not kept: it belongs to the run
    a->Thumbnail = picture(1);
    TaskPtr b = TaskList::newTask();
    b->Downloading = true;
    b->MediaUrl = "http://127.0.0.1:1/stream?id=1&q=2";
    b->PageUrl = "http://127.0.0.1:1/watch?v=1";
    b->SrcFormat = "MP4";
    b->AudioList = {};
    b->Thumbnail = picture(2);
    // The finished task carries an output file and no download; the other carries a download and
    // no output file.
    s.tasks.push_back({a, {}, "/out/a_mkv_Output_1.mp4", {}});
    s.tasks.push_back({b, {"/dl/Clip.MP4", 1048576}, {}, {}});
    return s;
}

} // namespace

TEST(Session, WhatIsSavedComesBack)
{
    testsupport::TempDir dir;
    SessionStore store(dir.path() / "s");
    const TaskSession s = sample();
    ASSERT_TRUE(store.save(s));
    // A second store on the same folder reads the list, so the result comes from disk and not from
    // anything the first one remembers.
    const SessionStore::Loaded l = SessionStore(dir.path() / "s").load();
    ASSERT_EQ(l.status, SessionStore::Loaded::Status::Ok) << l.error;
    // The same text again means every stored field came back as it went.
    EXPECT_EQ(sessionText(l.session), sessionText(s));
    ASSERT_EQ(l.session.tasks.size(), 2u);
    // The text comparison cannot notice a field that sessionText leaves out, so the values are
    // also checked one by one.
    const TDVDItem& a = *l.session.tasks[0].task;
    EXPECT_EQ(a.SourcePath, s.tasks[0].task->SourcePath);
    EXPECT_EQ(a.AudioList, s.tasks[0].task->AudioList);
    // Compared exactly, with no tolerance: the written number must read back to the same double.
    EXPECT_EQ(a.SrcFps, 30000.0 / 1001.0);
    EXPECT_EQ(a.Duration, 5'000'000'000'123);
    EXPECT_TRUE(a.Converted);
    // sample() sets no progress; the finished task still comes back at 100. Its status text, which
    // sample() did set, comes back empty.
    EXPECT_EQ(a.Progress, 100);
    EXPECT_EQ(a.StatusText, "");
    EXPECT_EQ(a.Thumbnail.data, s.tasks[0].task->Thumbnail.data);
    EXPECT_EQ(l.session.tasks[0].outputFile, "/out/a_mkv_Output_1.mp4");
    const TDVDItem& b = *l.session.tasks[1].task;
    EXPECT_TRUE(b.AudioList.empty());
    EXPECT_TRUE(b.Downloading);
    EXPECT_EQ(l.session.tasks[1].download, (SessionDownload{"/dl/Clip.MP4", 1048576}));
    EXPECT_EQ(b.Thumbnail.data, s.tasks[1].task->Thumbnail.data);
    EXPECT_TRUE(l.session.batchRunning);
    EXPECT_TRUE(l.session.merge);
    EXPECT_EQ(l.session.currentIndex, 1);
    EXPECT_EQ(l.session.catalogue, 7);

    // A list written before the catalogue generation was kept numbers the first catalogue.
    std::string older = sessionText(s);
    const size_t at = older.find("catalogue=7\n");
    // Stops here if the line is not found, as erase would throw on that position.
    ASSERT_NE(at, std::string::npos);
    older.erase(at, std::string("catalogue=7\n").size());
    TaskSession parsed;
    std::string error;
    ASSERT_EQ(parseSession(older, parsed, error), ParseResult::Ok) << error;
    // The value is 1 and not the 7 that sample() set, so it comes from the parser's handling of
    // the absent line.
    EXPECT_EQ(parsed.catalogue, 1);
}

TEST(Session, ADamagedOrNewerFileIsRefusedWhole)
{
    const std::string good = sessionText(sample());
    struct Case {
        const char* what;
        std::string text;
        ParseResult expected;
    };
    // The two edited cases count past the key: "Duration=" has 9 characters, so the first digit
    // becomes x; "SourcePath=" has 11, so an unknown escape is put in front of the value. The
    // newer list is complete apart from its version, which must be told apart from damage.
    std::vector<Case> cases = {
        {"empty", "", ParseResult::Damaged},
        {"garbage",
         "\x7f"
         "ELF\x02\x01\x01 not a list at all\n\n",
         ParseResult::Damaged},
        {"another header", "[Setup]\nOutputDIR=/tmp\n", ParseResult::Damaged},
        {"newer", "Quillmoor Brindle task list\nversion=2\ntasks=0\nend=0\n", ParseResult::Newer},
        {"a bad number", std::string(good).replace(good.find("Duration=") + 9, 1, "x"), ParseResult::Damaged},
        {"a bad escape", std::string(good).replace(good.find("SourcePath=") + 11, 0, "\\q"), ParseResult::Damaged},
        {"more after the end", good + "[task]\n", ParseResult::Damaged},
    };
    // Cut anywhere (a copy of a half-written file, a full disk): never taken.
    for (size_t cut = 0; cut + 1 < good.size(); cut += 97)
        cases.push_back({"cut", good.substr(0, cut), ParseResult::Damaged});
    // The end line is still whole here, so nothing of the list is lost. The loop above stops short
    // of this length, so its cuts always take more than the line break.
    cases.push_back({"cut before the last line break", good.substr(0, good.size() - 1), ParseResult::Ok});
    for (const Case& c : cases) {
        // Many cases share the name "cut"; the length tells which of them failed.
        SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(c.text.size()));
        TaskSession s;
        std::string error;
        EXPECT_EQ(parseSession(c.text, s, error), c.expected);
        // A newer list needs a message as much as a damaged one.
        if (c.expected != ParseResult::Ok) {
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(Session, TheStoreWritesOnlyChangesAndAnEmptyListLeavesNothing)
{
    testsupport::TempDir dir;
    SessionStore store(dir.path() / "s");
    TaskSession s = sample();
    ASSERT_TRUE(store.save(s));
    // The base for the counts below: a save that succeeds without writing leaves this number as it
    // is.
    EXPECT_EQ(store.writes(), 1);
    // Progress and remaining times are not what a restart needs: no write for them.
    s.tasks[0].task->Progress = 40;
    // The store has the same task objects, so it must compare what it would write and not whether
    // the tasks are the same.
    s.tasks[0].task->StatusText = "Remaining time: 00:00:01";
    s.tasks[1].task->setDownloadProgress(40, "0.40 MB / 1.00 MB", "Remaining time: 00:00:02");
    ASSERT_TRUE(store.save(s));
    EXPECT_EQ(store.writes(), 1);
    // A new picture replaces the old one's file.
    s.tasks[0].task->Thumbnail = picture(9);
    ASSERT_TRUE(store.save(s));
    EXPECT_EQ(store.writes(), 2);
    // Comparing the whole folder shows two things: the new picture is there, and the file of
    // picture(1), which no task uses any more, is gone.
    std::vector<std::string> thumbs;
    for (const auto& f : fs::directory_iterator(store.folder() / ThumbnailFolderName))
        thumbs.push_back(f.path().filename().string());
    // A folder is listed in no set order, so both sides are sorted first.
    std::sort(thumbs.begin(), thumbs.end());
    std::vector<std::string> expected = {thumbnailName(picture(9)), thumbnailName(picture(2))};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(thumbs, expected);

    s.tasks.clear();
    ASSERT_TRUE(store.save(s));
    EXPECT_FALSE(store.exists());
    EXPECT_FALSE(fs::exists(store.folder() / ThumbnailFolderName));
    // Missing and not Damaged: after an empty list was saved, a start finds nothing to restore and
    // nothing to complain about.
    EXPECT_EQ(store.load().status, SessionStore::Loaded::Status::Missing);
}

TEST(Session, AMissingOrDamagedPictureLeavesTheTaskWithoutOne)
{
    testsupport::TempDir dir;
    SessionStore store(dir.path() / "s");
    ASSERT_TRUE(store.save(sample()));
    const fs::path thumbs = store.folder() / ThumbnailFolderName;
    fs::remove(thumbs / thumbnailName(picture(1)));
    // The first line promises 130x100 pixels at 24 bits, at least 39,000 bytes, but only five
    // follow. The temporary stream closes at the end of the statement, so the text is on disk
    // before the load.
    std::ofstream(thumbs / thumbnailName(picture(2)), std::ios::trunc) << "130 100 24\nshort";
    const auto l = store.load();
    // A bad picture costs only the picture; the list and both tasks still load.
    ASSERT_EQ(l.status, SessionStore::Loaded::Status::Ok);
    EXPECT_TRUE(l.session.tasks[0].task->Thumbnail.empty());
    EXPECT_TRUE(l.session.tasks[1].task->Thumbnail.empty());
}

// A list file that is a pipe, a device or a runaway size is refused at once, never read; a
// picture file of that kind is left out.
TEST(Session, AListOrPictureThatIsNoRegularFileOfBoundedSizeIsNotRead)
{
    // Opening a pipe for reading would wait for a writer, the device never ends, and the huge file
    // is 64 GiB. A load that read any of them would hang or fill memory instead of failing an
    // expectation.
    for (const char* kind : {"fifo", "device", "huge"}) {
        SCOPED_TRACE(kind);
        testsupport::TempDir dir;
        SessionStore store(dir.path() / "s");
        ASSERT_TRUE(store.save(sample()));
        const fs::path thumb = store.folder() / ThumbnailFolderName / thumbnailName(picture(1));
        // An ASSERT inside a lambda leaves only the lambda, which must return void for it.
        const auto replace = [kind](const fs::path& p) {
            fs::remove(p);
            if (std::string(kind) == "fifo") {
                ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
            } else if (std::string(kind) == "device") {
                // A link to the device needs no special rights, as making a device node would.
                fs::create_symlink("/dev/zero", p);
            } else {
                // Creates the empty file and closes it at once; resize_file needs one that exists.
                std::ofstream{p};
                fs::resize_file(p, uintmax_t(1) << 36); // sparse: no disk taken
            }
        };
        replace(store.file());
        replace(thumb);
        const auto l = store.load();
        EXPECT_EQ(l.status, SessionStore::Loaded::Status::Damaged);
        // The message must name the file and go on to say what it is.
        EXPECT_NE(l.error.find(store.file().string() + ": it is"), std::string::npos) << l.error;
        // The list itself readable again, the picture still not.
        SessionStore fresh(dir.path() / "t");
        ASSERT_TRUE(fresh.save(sample()));
        const fs::path freshThumb = fresh.folder() / ThumbnailFolderName / thumbnailName(picture(1));
        // Only the first task's picture is replaced, so the second must keep its own: one
        // unreadable picture does not drop the others.
        replace(freshThumb);
        const auto again = fresh.load();
        ASSERT_EQ(again.status, SessionStore::Loaded::Status::Ok);
        EXPECT_TRUE(again.session.tasks[0].task->Thumbnail.empty());
        EXPECT_FALSE(again.session.tasks[1].task->Thumbnail.empty());
    }
}

// A list written before the effect values became one member of the task: read into the same
// values and written back byte for byte (but for the lines of fields added since).
TEST(Session, AnEarlierListReadsAndWritesBackUnchanged)
{
    std::ifstream in(testsupport::sourceDir() / "tests/tasks/data/effects-v1.session", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A data file that cannot be opened gives an empty text; this reports it before the parser
    // does.
    ASSERT_FALSE(text.empty());
    TaskSession s;
    std::string error;
    ASSERT_EQ(parseSession(text, s, error), ParseResult::Ok) << error;
    ASSERT_EQ(s.tasks.size(), 4u);
    const TDVDItem &a = *s.tasks[0].task, &b = *s.tasks[1].task, &c = *s.tasks[2].task, &d = *s.tasks[3].task;
    EXPECT_EQ(a.Effects.Lightness, -80);
    EXPECT_TRUE(a.Effects.FlipVertical);
    EXPECT_FALSE(a.Effects.FlipHorizontal);
    // Angles come back as they were written: -90 here and 450 below are not brought into one turn,
    // otherwise the text would change on the way back.
    EXPECT_EQ(a.Effects.Rotation, -90);
    EXPECT_TRUE(a.Effects.CropOn);
    EXPECT_EQ(a.CropRectRight, 1264);
    EXPECT_EQ(a.TrimEnd, 9'500'000);
    EXPECT_TRUE(b.Effects.Sketch);
    EXPECT_TRUE(b.Effects.FlipHorizontal);
    EXPECT_EQ(b.Effects.Rotation, 450);
    EXPECT_EQ(c.Effects.Saturation, 125);
    EXPECT_EQ(c.Effects.Mosaic, 20);
    EXPECT_EQ(c.Effects.Blur, 2);
    EXPECT_EQ(c.Effects.Sharpen, 3);
    EXPECT_EQ(c.Effects.Emboss, 1);
    EXPECT_EQ(c.Effects.Noise, 30);
    EXPECT_EQ(c.Effects.OldFilm, 10);
    EXPECT_FALSE(c.Effects.Sketch);
    EXPECT_EQ(d.Effects.Saturation, -255);
    EXPECT_EQ(d.Effects.Lightness, 60);
    // The part before the first equals sign, such as Duration. A line without one is kept whole as
    // its own key, so headers and section lines are compared too.
    std::set<std::string> keys;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        keys.insert(line.substr(0, line.find('=')));
    // Collects the written lines whose key the earlier list has, in the order they are written.
    // Lines of newer fields drop out, while a changed value, a lost line or a different order
    // still makes the texts differ.
    std::string known;
    std::istringstream written(sessionText(s));
    for (std::string line; std::getline(written, line);)
        if (keys.count(line.substr(0, line.find('='))))
            known += line + "\n";
    EXPECT_EQ(known, text);
}
