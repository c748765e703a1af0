/*
 * Checks time and number text, the predicates of a task record, and the task list with its hooks.
 * Times are 64-bit counts of microseconds, and a failed parse reads as -1. The list tests install
 * lambdas that count calls or answer a question, then change rows and compare the outcome. The
 * last test adds a second thread, which reaches a task through a weak reference while the main
 * thread removes it.
 */
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <thread>

#include <gtest/gtest.h>

#include "TaskList.h"
#include "TimeText.h"

using namespace brindle;

TEST(TimeText, FormatsHoursWithoutWrapping)
{
    // 90,061 seconds are 25 hours, 1 minute and 1 second: the hours run past 24 instead of
    // starting a new day.
    EXPECT_EQ(timeText(90'061'000'000), "25:01:01");
    EXPECT_EQ(timeText(0), "00:00:00");
    // One microsecond short of an hour: the fraction is dropped, since rounding would give
    // 01:00:00.
    EXPECT_EQ(timeText(3'599'999'999), "00:59:59");
    EXPECT_EQ(timeText(360'000'000'000'0), "1000:00:00");
}

TEST(TimeText, ParsesOnlyThreePartTimes)
{
    struct Case {
        const char* text;
        int64_t expected;
    } cases[] = {
        {"01:02:03", 3'723'000'000},
        {"00:00:10", 10'000'000},
        {"1:2:3", -1}, // 7 characters or fewer
        {"aa:bb:cc", -1},
        {"00:00:00:01", -1}, // four parts
        {"00:00:1.5", 1'500'000},
        {"00:-1:10", -1}, // a part reading -1 is a failure
        {"00::10:00", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(timeParse(c.text), c.expected) << c.text;
}

TEST(TimeText, DecimalTextIgnoresTheLocale)
{
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string the pointer refers
    // to.
    std::string saved = old ? old : "C";
    bool comma = false;
    for (const char* loc : {"de_DE.UTF-8", "fr_FR.UTF-8", "ru_RU.UTF-8"})
        if (std::setlocale(LC_NUMERIC, loc)) {
            char probe[16];
            std::snprintf(probe, sizeof probe, "%.1f", 1.5);
            comma = std::string(probe) == "1,5";
            break;
        }
    if (!comma)
        GTEST_SKIP() << "no decimal-comma locale installed (scripts/deps.sh makes de_DE.UTF-8)";
    EXPECT_EQ(decimalText(29.97), "29.97");
    EXPECT_EQ(decimalText(-1), "-1");
    EXPECT_EQ(decimalText(23.976), "23.976");
    EXPECT_EQ(decimalText(4), "4");
    EXPECT_EQ(decimalText(0.01), "0.01");
    EXPECT_EQ(decimalText(16.0 / 9.0), "1.77777777777778");
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(TaskRecord, OutputBaseNameAndEditPredicates)
{
    // Index 2 becomes the suffix 3, and the dots in the name, the extension's included, turn into
    // underscores.
    EXPECT_EQ(outputBaseName("/videos/clip.part1.avi", 2), "clip_part1_avi_Output_3");

    TDVDItem t;
    t.Duration = 10'000'000;
    // A trim that ends at the full duration counts as no trim, so the record starts unedited.
    t.TrimEnd = t.Duration;
    EXPECT_FALSE(t.hasPictureEdits());
    EXPECT_FALSE(t.isEdited());
    t.TrimStart = 1;
    EXPECT_FALSE(t.hasPictureEdits());
    EXPECT_TRUE(t.isEdited());
    t.TrimStart = 0;
    t.Effects.Rotation = 90;
    EXPECT_TRUE(t.hasPictureEdits());
    t.Effects.Rotation = 0;
    t.Effects.CropOn = true;
    EXPECT_TRUE(t.isEdited());

    EXPECT_EQ(aspectClassText(0), "TV(4:3)");
    EXPECT_EQ(aspectClassText(1), "HDTV(16:9)");
    EXPECT_EQ(aspectClassText(999), "Unknown");
}

namespace {
TaskPtr task(const std::string& path)
{
    auto t = TaskList::newTask();
    t->SourcePath = path;
    return t;
}
} // namespace

TEST(TaskList, RemovingTheCurrentLastRowMovesTheSelection)
{
    TaskList list;
    int emptyNotices = 0;
    // Adds 1 just for notices that report an empty list, so the two appends and the first removal
    // must add nothing.
    list.setHooks({.listChanged = [&](bool empty) { emptyNotices += empty; }});
    list.append(task("a"));
    list.append(task("b"));
    list.setCurrentIndex(1);
    list.removeAt(1);
    EXPECT_EQ(list.currentIndex(), 0);
    list.removeAt(0);
    EXPECT_EQ(list.currentIndex(), -1);
    EXPECT_EQ(emptyNotices, 1);
    list.removeAt(5); // out of range: nothing
    EXPECT_EQ(list.count(), 0);
}

TEST(TaskList, CountAndRemoveBySourcePath)
{
    TaskList list;
    bool converting = true;
    list.setHooks({.conversionRunning = [&] { return converting; }});
    list.append(task("/v/A.avi"));
    list.append(task("/v/a.avi"));
    list.append(task("/v/A.avi"));
    EXPECT_EQ(list.countBySourcePath("/v/A.avi"), 2); // case-sensitive
    // Refused while a conversion runs, with no row removed; afterwards both matching rows go in
    // one call.
    EXPECT_FALSE(list.removeBySourcePath("/v/A.avi"));
    EXPECT_EQ(list.count(), 3);
    converting = false;
    EXPECT_TRUE(list.removeBySourcePath("/v/A.avi"));
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.at(0).SourcePath, "/v/a.avi");
}

TEST(TaskList, ClearAllStopsDownloadsAndLeavesDvdMode)
{
    TaskList list;
    int stopped = 0, previews = 0;
    list.setHooks({.stopDownload = [&](TDVDItem&) { ++stopped; }, .stopPreview = [&] { ++previews; }});
    auto d = task("");
    // Just one of the two tasks is downloading, so the stop hook must run once, not per row.
    d->Downloading = true;
    list.append(d);
    list.append(task("x"));
    list.setDvdMode(true);
    list.setCurrentIndex(1);
    list.clearAll();
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(previews, 1);
    EXPECT_FALSE(list.dvdMode());
    EXPECT_EQ(list.currentIndex(), -1);
    EXPECT_TRUE(list.empty());
}

// A download thread keeps a weak reference and writes progress under the task's lock; a task
// removed from the list while the thread runs must be freed without the thread ever writing to
// freed memory (run under ASan/valgrind to see a violation).
TEST(TaskList, RemovedDownloadingTaskIsNeverWrittenAfterRelease)
{
    TaskList list;
    std::atomic<bool> stopAsked{false};
    list.setHooks({.stopDownload = [&](TDVDItem&) { stopAsked = true; }});
    auto t = task("");
    t->Downloading = true;
    list.append(t);
    TaskRef ref = t;
    // Leaves the list as the sole owner, so removeAt can free the task once the thread holds no
    // lock on it.
    t.reset();

    std::atomic<int> writesAfterRelease{0};
    std::atomic<bool> released{false};
    std::atomic<int> writes{0};
    std::thread downloader([&] {
        for (int i = 0; i < 200000 && !stopAsked; ++i) {
            // The strong reference lasts for one pass, so the thread can keep a removed task alive
            // by that pass at most.
            if (TaskPtr live = ref.lock()) {
                if (released)
                    ++writesAfterRelease;
                live->setDownloadProgress(i % 101, "Downloading", "Downloading " + std::to_string(i));
                ++writes;
            } else {
                break;
            }
        }
        // Asked to stop, or the task is gone: either way the thread drops its reference.
    });
    // Waits until the thread is known to be writing, so that the removal can fall among its
    // writes.
    while (writes < 100)
        std::this_thread::yield();
    auto snap = list.at(0).downloadProgress(); // the painter's read
    EXPECT_EQ(snap.state, "Downloading");
    list.removeAt(0);
    // Still false if the thread holds its reference at this moment; the join ends that, and expiry
    // is checked again after it.
    released = ref.expired();
    downloader.join();
    EXPECT_TRUE(stopAsked);
    EXPECT_TRUE(ref.expired());
    EXPECT_EQ(writesAfterRelease, 0);
}
