// The download engine against the loopback server: the whole road to a ready task, every way a
// transfer fails, the completion probe, stopping, and the names a download may write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include "DownloadFixture.h"
#include "DownloadNames.h"
#include "HttpClient.h"
#include "IniFile.h"
#include "TaskList.h"

using namespace brindle;
using namespace brindle::download;
using loopback::Response;
namespace fs = std::filesystem;

namespace {

// Tests of stopping give the transfer this stall time-out, so that nothing but the stop can end it.
constexpr int StopOnlyStallMs = 60000;

struct EngineTest : ::testing::Test {
    testsupport::ProgramFolderScope folder;
    loopback::Server server;
    dltest::RecordingHost host;
    std::unique_ptr<DownloadList> list;

    static void SetUpTestSuite()
    {
        testsupport::qtApp();
        ASSERT_TRUE(engine::engineLoad());
    }
    void SetUp() override
    {
        list = std::make_unique<DownloadList>(host);
        // Short enough that the stalled transfer fails well inside the 20 seconds waitFor allows,
        // yet longer than the 500 ms limits the stop tests check.
        list->setStallTimeoutMs(800);
        const std::string& clip = dltest::clipBytes();
        // The handlers run after SetUp has returned. Capturing by reference holds because clip
        // names the static string inside clipBytes, not a local copy.
        server.route("/clip.mp4", [&](const loopback::Request&) { return Response::text(clip, "video/mp4"); });
        server.route("/big",
                     [](const loopback::Request&) { return Response::text(std::string(3000000, 'b'), "video/mp4"); });
        // The body is ten bytes longer than the size the tests pass as expected, and it goes out
        // without a length, so the surplus has to be noticed against the expected size.
        server.route("/extra", [&](const loopback::Request&) {
            Response r = Response::text(clip + "0123456789", "video/mp4");
            r.send = Response::Send::NoLength;
            return r;
        });
        server.route("/cut", [&](const loopback::Request&) {
            Response r = Response::text(clip, "video/mp4");
            r.send = Response::Send::CutHalf;
            return r;
        });
        server.route("/stall", [&](const loopback::Request&) {
            Response r = Response::text(clip, "video/mp4");
            r.send = Response::Send::Stall;
            return r;
        });
        server.route("/bad", [](const loopback::Request&) { return Response::error(400); });
        server.route("/hop", [](const loopback::Request&) { return Response::redirect("/clip.mp4"); });
        server.route("/garbage.mp4", [](const loopback::Request&) { return Response::text(std::string(5000, 'g')); });
        server.route("/still.jpg", [](const loopback::Request&) { return Response::text(dltest::jpegBytes()); });
        fs::create_directories(downloadFolder());
    }
    void TearDown() override
    {
        // The list goes before the server stops, so no download is left running against a closed
        // server. A test that has already reset the list loses nothing, since resetting an empty
        // pointer does nothing.
        list.reset();
        server.stop();
    }

    TaskPtr start(const std::string& path, int64_t expected, const std::string& name = "My_clip2.mp4")
    {
        TaskPtr t = TaskList::newTask();
        t->OutputBase = "My_clip2";
        t->SrcFormat = "mp4";
        t->MediaUrl = server.url(path);
        t->PageUrl = "http://video.example/watch?v=1";
        list->start({t, expected, t->PageUrl, downloadFolder() / name, t->MediaUrl});
        return t;
    }
    std::string record(const std::string& key)
    {
        return IniFile(downloadRecordsFile()).readString(DownloadIniSection, key, "");
    }
};

} // namespace

TEST_F(EngineTest, AFinishedDownloadIsRecordedAndBecomesAReadyTask)
{
    const int64_t size = static_cast<int64_t>(dltest::clipBytes().size());
    host.tasksInList = 2;
    TaskPtr t = start("/hop", size); // through a redirect
    // Checked before the event loop has turned: the download counts as running from the moment
    // start returns.
    EXPECT_EQ(list->count(), 1);
    EXPECT_EQ(t->downloadProgress().status, "Remaining time: 00:00:00");
    ASSERT_TRUE(dltest::waitFor([&] { return list->count() == 0; }));

    const fs::path target = downloadFolder() / "My_clip2.mp4";
    EXPECT_FALSE(t->Downloading) << t->DownloadState;
    EXPECT_EQ(t->SourcePath, target.string());
    EXPECT_TRUE(t->Ticked);
    EXPECT_EQ(t->StateText, "Ready");
    // The base name is rebuilt from the finished file, not kept from the "My_clip2" that start
    // set: My_clip2.mp4 gives My_clip2_mp4, and the number is the host's 2 tasks in the list plus
    // one, so 3.
    EXPECT_EQ(t->OutputBase, "My_clip2_mp4_Output_3");
    EXPECT_EQ(t->SrcFormat, "MP4");
    // In microseconds: the clip lasts 2 seconds, and the bound leaves 0.1 s for the rounding of
    // its streams.
    EXPECT_GT(t->Duration, 1'900'000);
    EXPECT_EQ(t->StatusText, "");
    // The task must not keep pointing at a worker that has ended, since removing its row later
    // would call stop through this pointer.
    EXPECT_EQ(t->DownloadThread, nullptr);
    EXPECT_EQ(t->PageUrl, "http://video.example/watch?v=1");
    EXPECT_EQ(dltest::readFile(target.string()), dltest::clipBytes());
    EXPECT_FALSE(fs::exists(partialPath(target)));
    EXPECT_EQ(record("My_clip2.mp4"), "http://video.example/watch?v=1");
    EXPECT_EQ(host.completed, 1);
    EXPECT_GT(host.repaints, 0);
}

// The most the options allow at once: five transfers side by side all finish, each with its
// own file and record.
TEST_F(EngineTest, FiveDownloadsAtOnceAllFinish)
{
    const int64_t size = static_cast<int64_t>(dltest::clipBytes().size());
    std::vector<TaskPtr> tasks;
    // The names five0.mp4 to five4.mp4 keep the targets and the ini keys apart although all five
    // tasks share one output base and page address.
    for (int i = 0; i < 5; ++i)
        tasks.push_back(start("/clip.mp4", size, "five" + std::to_string(i) + ".mp4"));
    EXPECT_EQ(list->count(), 5);
    ASSERT_TRUE(dltest::waitFor([&] { return list->count() == 0; }));
    EXPECT_EQ(host.completed, 5);
    for (int i = 0; i < 5; ++i) {
        const std::string name = "five" + std::to_string(i) + ".mp4";
        EXPECT_FALSE(tasks[i]->Downloading) << name << ": " << tasks[i]->DownloadState;
        EXPECT_EQ(dltest::readFile((downloadFolder() / name).string()), dltest::clipBytes()) << name;
        EXPECT_EQ(record(name), "http://video.example/watch?v=1");
    }
}

TEST_F(EngineTest, FailedTransfersSayDownloadFailedAndRecordNothing)
{
    const int64_t size = static_cast<int64_t>(dltest::clipBytes().size());
    const std::string n = std::to_string(size);
    struct Case {
        const char* path;
        int64_t expected;
        bool partialFile; // whether anything was written
        std::string why;
    } cases[] = {
        {"/extra", size, true, "the server sent " + std::to_string(size + 10) + " bytes of " + n},
        {"/cut", size, true, "the connection closed before the whole file came"},
        {"/stall", size, true, "the server sent nothing for 0.8 s"},
        {"/clip.mp4", size + 1, true, "the server sent " + n + " bytes of " + std::to_string(size + 1)},
        {"/bad", size, false, "the server answered 400"},
        {"/nowhere", size, false, "the server answered 404"},
    };
    std::vector<TaskPtr> tasks;
    for (const auto& c : cases)
        tasks.push_back(start(c.path, c.expected, std::string(c.path + 1) + ".mp4"));
    ASSERT_TRUE(dltest::waitFor([&] { return list->count() == 0; }));
    for (size_t i = 0; i < tasks.size(); ++i) {
        const Case& c = cases[i];
        const std::string name = std::string(c.path + 1) + ".mp4";
        EXPECT_TRUE(tasks[i]->Downloading) << c.path;
        EXPECT_EQ(tasks[i]->DownloadState, downloadFailedText(c.why)) << c.path;
        EXPECT_EQ(tasks[i]->StatusText, "") << c.path;
        EXPECT_EQ(record(name), "") << c.path;
        EXPECT_FALSE(fs::exists(downloadFolder() / name)) << c.path;
        EXPECT_EQ(fs::exists(partialPath(downloadFolder() / name)), c.partialFile) << c.path;
    }
    EXPECT_EQ(host.completed, 0);
}

TEST_F(EngineTest, FilesTheProbeRefusesKeepTheirRowAndRecord)
{
    struct Case {
        const char* path;
        const char* text;
    } cases[] = {
        {"/garbage.mp4", FormatRefusedText}, // not a media file
        {"/still.jpg", DecodeFailedText}, // one picture: nothing left after the seek to 0.1 s
    };
    std::vector<TaskPtr> tasks;
    for (const auto& c : cases) {
        // Asking the server for the true size lets the transfer itself succeed, so that only the
        // check of the finished file can refuse it.
        const int64_t size = probeStream(server.url(c.path), nullptr);
        tasks.push_back(start(c.path, size, std::string(c.path + 1)));
    }
    ASSERT_TRUE(dltest::waitFor([&] { return list->count() == 0; }));
    for (size_t i = 0; i < tasks.size(); ++i) {
        EXPECT_TRUE(tasks[i]->Downloading) << cases[i].path;
        EXPECT_EQ(tasks[i]->DownloadState, cases[i].text) << cases[i].path;
        // Unlike a failed transfer, the bytes arrived in full: the file has its final name and its
        // page address is recorded, although the task does not become ready.
        EXPECT_TRUE(fs::exists(downloadFolder() / (cases[i].path + 1)));
        EXPECT_EQ(record(cases[i].path + 1), "http://video.example/watch?v=1");
    }
}

// Each piece is handed to the user-interface thread, and the worker reads on only once that
// update is over and the pause has passed, even when the update takes longer than the pause.
TEST_F(EngineTest, EachPieceWaitsForItsUpdateAndThePause)
{
    // A host that measures at each new progress text how far the worker has written ahead, then
    // holds up the user-interface thread for updateMs to imitate a slow repaint.
    struct PieceHost : dltest::RecordingHost {
        int updateMs = 0;
        TaskPtr task;
        fs::path partial;
        std::string shown;
        int pieces = 0;
        int64_t ahead = 0; // the most the file held beyond the position an update showed
        void repaintTasks() override
        {
            const std::string state = task->downloadProgress().state;
            // Repaints also come without a new piece, or with a text that is no progress. Counting
            // those would spoil the number of pieces.
            if (state == shown || state.find(" MB / ") == std::string::npos)
                return;
            shown = state;
            ++pieces;
            std::string mb = state.substr(0, state.find(" MB"));
            // std::stod stops at a comma, so "1,907.35" would be read as 1 without this.
            mb.erase(std::remove(mb.begin(), mb.end(), ','), mb.end());
            std::error_code ec;
            // If the file cannot be read, file_size returns the largest unsigned value, which
            // becomes -1 here and leaves the maximum unchanged.
            const auto onDisk = static_cast<int64_t>(fs::file_size(partial, ec));
            // The text has two decimals of a 1048576-byte MB, so it can be off by 0.005 MB, about
            // 5243 bytes. That is why the test below allows 6000.
            ahead = std::max<int64_t>(ahead, onDisk - std::llround(std::stod(mb) * 1048576));
            QThread::msleep(updateMs);
        }
    };
    // Five full pieces and a rest make six updates. The rest of 60000 bytes is about 0.06 MB,
    // enough to change the second decimal; a much smaller one could repeat the previous text and
    // not be counted.
    const int64_t size = 5 * static_cast<int64_t>(PieceBytes) + 60000; // the last piece shows a new text
    server.route("/pieces", [&](const loopback::Request&) { return Response::text(std::string(size, 'p')); });
    // With 0 the pause alone sets the pace; with 150 the slow update does.
    for (const int updateMs : {0, 150}) {
        PieceHost host;
        host.updateMs = updateMs;
        // Declared after the host, so the list is destroyed first. Both stand in for the fixture's
        // own pair in this loop.
        DownloadList paced(host);
        host.task = TaskList::newTask();
        const fs::path target = downloadFolder() / ("pieces" + std::to_string(updateMs));
        // The task and the partial path must be set before start, because repaintTasks uses both.
        host.partial = partialPath(target);
        QElapsedTimer clock;
        clock.start();
        paced.start({host.task, size, "", target, server.url("/pieces")});
        ASSERT_TRUE(dltest::waitFor([&] { return paced.count() == 0; }));
        EXPECT_EQ(host.pieces, 6) << updateMs;
        EXPECT_LE(host.ahead, 6000) << updateMs
                                    << " ms: read on before the update was over"; // 6000: the text's rounding
        // Six pieces have five gaps between them, and each lasts at least the longer of pause and
        // update: with 150 ms updates that is 750 ms or more.
        EXPECT_GE(clock.elapsed(), 5 * std::max(PiecePauseMs, updateMs)) << updateMs;
        EXPECT_EQ(fs::file_size(target), static_cast<uintmax_t>(size)) << updateMs;
    }
}

TEST_F(EngineTest, RemovingARowStopsItsDownloadWithinOnePiece)
{
    // A stall time-out far beyond the waits below: only the stop itself can end the transfer.
    list->setStallTimeoutMs(StopOnlyStallMs);
    TaskList tasks;
    tasks.setHooks({.stopDownload = [](TDVDItem& t) {
        if (t.DownloadThread)
            t.DownloadThread->stop();
    }});
    TaskRef watched;
    {
        TaskPtr t = start("/big", 3000000, "big.mp4");
        watched = t;
        tasks.append(t);
    }
    // Wait for the first piece, then remove the row and free the task.
    ASSERT_TRUE(dltest::waitFor([&] { return watched.lock() && !watched.lock()->downloadProgress().state.empty(); }));
    tasks.removeAt(0);
    EXPECT_TRUE(watched.expired());
    ASSERT_TRUE(dltest::waitFor([&] { return list->count() == 0; }, StopOnlyStallMs / 2));
    const fs::path target = downloadFolder() / "big.mp4";
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::exists(partialPath(target)));
    EXPECT_LT(fs::file_size(partialPath(target)), 3000000u);
    EXPECT_EQ(record("big.mp4"), "");
}

TEST_F(EngineTest, ExitStopsEveryDownloadAtOnceAndCompletesNone)
{
    list->setStallTimeoutMs(StopOnlyStallMs);
    std::vector<TaskPtr> tasks;
    for (int i = 0; i < 3; ++i)
        tasks.push_back(start("/big", 3000000, "big" + std::to_string(i) + ".mp4"));
    ASSERT_TRUE(dltest::waitFor([&] { return !tasks[2]->downloadProgress().state.empty(); }));
    list->stopAll();
    QElapsedTimer t;
    t.start();
    list.reset();
    EXPECT_LT(t.elapsed(), StopOnlyStallMs / 2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(tasks[i]->DownloadState, DownloadFailedText);
        EXPECT_FALSE(fs::exists(downloadFolder() / ("big" + std::to_string(i) + ".mp4")));
    }
    EXPECT_FALSE(fs::exists(downloadRecordsFile()));
}

TEST_F(EngineTest, AResumedDownloadKeepsItsBytesOnlyWhenTheServerSendsTheRangeAskedFor)
{
    const std::string& clip = dltest::clipBytes();
    const int64_t size = static_cast<int64_t>(clip.size());
    const size_t have = clip.size() / 3;
    // A server that honours Range, one that ignores it, and one that answers another range.
    auto ranged = [&clip](int64_t shift) {
        // Answers from `shift` bytes after the position asked for. With shift 5, "bytes=1000-"
        // gets the stream from byte 1005, and Content-Range says so, which lets the client see the
        // mismatch. A request without Range gets the whole clip.
        return [&clip, shift](const loopback::Request& q) {
            const std::string range = q.header("range");
            if (range.rfind("bytes=", 0) != 0)
                return Response::text(clip, "video/mp4");
            // substr(6) drops "bytes=", and std::stoll stops at the dash after the number.
            const int64_t from = std::stoll(range.substr(6)) + shift;
            Response r = Response::text(clip.substr(static_cast<size_t>(from)), "video/mp4");
            r.status = 206;
            r.headers.push_back({"Content-Range",
                                 "bytes " + std::to_string(from) + "-" + std::to_string(clip.size() - 1) + "/" +
                                     std::to_string(clip.size())});
            return r;
        };
    };
    server.route("/ranged.mp4", ranged(0));
    server.route("/shifted.mp4", ranged(5));
    for (const char* path : {"/ranged.mp4", "/clip.mp4", "/shifted.mp4"}) {
        SCOPED_TRACE(path);
        // The log is emptied for each path, so front() and the count below concern this download
        // only.
        server.clearRequests();
        const fs::path target = downloadFolder() / (std::string("resumed") + (path + 1));
        // What a killed run left: the first third. Kept and joined to the rest, or written over
        // by the whole stream, the file is whole; appended to anything else, it is not.
        std::ofstream(partialPath(target), std::ios::binary) << clip.substr(0, have);
        TaskPtr t = TaskList::newTask();
        t->MediaUrl = server.url(path);
        // The last value asks for a resume: the partial file is to be continued from its present
        // length.
        list->start({t, size, "http://video.example/watch?v=2", target, t->MediaUrl, true});
        ASSERT_TRUE(dltest::waitFor([&] { return list->count() == 0; }));
        EXPECT_FALSE(t->Downloading) << t->DownloadState;
        EXPECT_TRUE(dltest::readFile(target.string()) == clip);
        const auto requests = server.requests();
        ASSERT_FALSE(requests.empty());
        // The first request asks for what follows the bytes on disk: with a third of the clip
        // there, the range starts at clip.size() / 3.
        EXPECT_EQ(requests.front().header("range"), "bytes=" + std::to_string(have) + "-");
        // A part that is not the one asked for is never appended: the stream is asked for whole.
        EXPECT_EQ(requests.size(), std::string(path) == "/shifted.mp4" ? 2u : 1u);
        // A repeated request must carry no Range, otherwise the shifted server would answer with
        // the wrong part again. With one request, front and back are the same and the check holds
        // by itself.
        EXPECT_EQ(requests.back().header("range"), requests.size() == 2 ? "" : requests.front().header("range"));
    }
}

TEST_F(EngineTest, HttpsStreamsDownloadAndARedirectDownToHttpFails)
{
    static testsupport::TempDir keys;
    const loopback::Certificate& cert = loopback::testCertificate(keys.path().string());
    const std::string& clip = dltest::clipBytes();
    loopback::Server tls(cert);
    tls.route("/clip.mp4", [&](const loopback::Request&) { return Response::text(clip, "video/mp4"); });
    tls.route("/down", [&](const loopback::Request&) { return Response::redirect(server.url("/clip.mp4")); });
    list->setCaFile(cert.certificateFile);
    server.clearRequests();
    const int64_t size = static_cast<int64_t>(clip.size());
    std::vector<TaskPtr> tasks;
    for (const char* path : {"/clip.mp4", "/down"}) {
        TaskPtr t = TaskList::newTask();
        t->MediaUrl = tls.url(path);
        list->start({t, size, "https://video.example/watch?v=3", downloadFolder() / (std::string("tls") + (path + 1)),
                     t->MediaUrl});
        tasks.push_back(t);
    }
    ASSERT_TRUE(dltest::waitFor([&] { return list->count() == 0; }));
    EXPECT_FALSE(tasks[0]->Downloading) << tasks[0]->DownloadState;
    EXPECT_TRUE(dltest::readFile((downloadFolder() / "tlsclip.mp4").string()) == clip);
    EXPECT_TRUE(tasks[1]->Downloading);
    EXPECT_EQ(tasks[1]->DownloadState,
              downloadFailedText("a redirect to " + server.url("/clip.mp4") + ", which is not followed"));
    EXPECT_TRUE(server.requests().empty());
}

TEST(DownloadTexts, ProgressPercentAndRemainingTime)
{
    EXPECT_EQ(progressText(524288, 1048576), "0.50 MB / 1.00 MB");
    // 2,000,000,000 / 1048576 is 1907.348…, shown with two decimals and a comma for thousands.
    EXPECT_EQ(progressText(0, 2'000'000'000), "0.00 MB / 1,907.35 MB");
    EXPECT_EQ(downloadPercent(524288, 1048576), 50);
    EXPECT_EQ(downloadPercent(5, 1000), 0); // 0.5 rounds to even
    EXPECT_EQ(downloadPercent(15, 1000), 2); // 1.5 rounds to even
    // The time used so far is scaled by what is left: 10 s for 20 percent leaves 80 percent, so 10
    // × 80 / 20 = 40 s, in microseconds.
    EXPECT_EQ(remainingTime(10'000'000, 20, 0), 40'000'000);
    // At 0 percent there is nothing to divide by, so the third argument comes back unchanged.
    EXPECT_EQ(remainingTime(10'000'000, 0, 7), 7);
    // 3,000,000 × 93 / 7 is 39,857,142.86, rounded to the nearest microsecond.
    EXPECT_EQ(remainingTime(3'000'000, 7, 0), 39'857'143);
}

TEST(DownloadNames, RemoteNamesNeverLeaveTheFolder)
{
    struct Case {
        std::string label, format;
    } labels[] = {
        {"MP4, 720P", "MP4"},
        {"720p (mp4)", "720p_"},
        {"", "flv"},
        {"../../x", "______x"},
        {"a/b", "a_b"},
        {"CON", "CON"},
        {std::string("m\x01p\n4"), "m_p_4"},
        {std::string(300, 'z'), std::string(16, 'z')},
        {"..", "__"},
    };
    // The format is the label up to a comma or opening bracket, with other unfit characters turned
    // into underscores: "720p (mp4)" keeps "720p " and gives "720p_". An empty label falls back to
    // flv, and 16 characters is the longest result.
    for (const auto& c : labels)
        EXPECT_EQ(formatOfLabel(c.label), c.format) << c.label;
    // Each unfit character gives its own underscore, so the colon and the space after it make two.
    EXPECT_EQ(sanitiseTitle("Clip: part 1/2"), "Clip__part_1_2");

    testsupport::TempDir dir;
    for (const std::string& title : {std::string("../../x"), std::string(300, 'y'), std::string("a/b\\c\x7f")}) {
        const fs::path target = freeTarget(dir.path(), sanitiseTitle(title) + "0", formatOfLabel("../mp4"));
        // Had a separator survived in the title or the format, the parent would be another folder.
        EXPECT_EQ(target.parent_path(), dir.path()) << title;
        // Common file systems allow 255 bytes for a name, so the title of 300 characters has to be
        // shortened.
        EXPECT_LT(target.filename().string().size(), 255u);
        std::ofstream(target) << "x"; // the name can be written
        EXPECT_TRUE(fs::exists(target));
    }
}

TEST(DownloadNames, TakenNamesGetTheFirstFreeSuffix)
{
    testsupport::TempDir dir;
    std::ofstream(dir.path() / "clip0.MP4") << "x";
    std::ofstream(dir.path() / "clip0_(1).MP4") << "x";
    const fs::path busy = dir.path() / "clip0_(2).MP4"; // another download writes it
    // The plain name and (1) exist on disk, while (2) is known only to the callback. A running
    // download writes under its partial name, so looking for the target file alone would hand the
    // same name out twice.
    EXPECT_EQ(freeTarget(dir.path(), "clip0", "MP4", [&](const fs::path& p) { return p == busy; }).filename(),
              "clip0_(3).MP4");
    EXPECT_EQ(freeTarget(dir.path(), "other", "MP4").filename(), "other.MP4");
}

// A stream slower than the lowest speed "Download.ini" sets fails within that bound, naming it,
// and shows its progress every second while it lasts, though no whole piece ever comes.
TEST_F(EngineTest, ASlowStreamShowsProgressAndEndsAtTheLowestSpeed)
{
    server.route("/trickle", [](const loopback::Request&) {
        Response r = Response::text(std::string(100000, 't'), "video/mp4");
        r.rateBytesPerSecond = 2000;
        return r;
    });
    IniFile ini(downloadRecordsFile());
    ASSERT_TRUE(ini.writeMany({{LimitsSection, "LowSpeedLimit", "3000"}, {LimitsSection, "LowSpeedTime", "3"}}));
    list->setStallTimeoutMs(30000);
    TaskPtr t = start("/trickle", 100000, "trickle.mp4");
    EXPECT_TRUE(dltest::waitFor([&] { return t->downloadProgress().percent > 0 || list->count() == 0; }));
    EXPECT_EQ(list->count(), 1) << "no progress before its end: " << t->DownloadState;
    ASSERT_TRUE(dltest::waitFor([&] { return list->count() == 0; }));
    EXPECT_EQ(t->DownloadState, downloadFailedText("the transfer stayed below 3000 bytes a second for 3 s"));
    EXPECT_EQ(record("trickle.mp4"), "");
}

// A head that comes a line at a time is bounded as a whole by "Download.ini": across its
// redirects too, though each hop alone would come within the bound.
TEST_F(EngineTest, AHeadThatNeverEndsEndsAtTheHeaderBound)
{
    const std::string& clip = dltest::clipBytes();
    const auto dripping = [](Response r, int lines) {
        r.send = Response::Send::DripHeaders;
        r.dripIntervalMs = 300;
        r.dripLines = lines;
        return r;
    };
    server.route("/drip", [&](const loopback::Request&) { return dripping(Response::text(clip, "video/mp4"), -1); });
    server.route("/slowhop", [&](const loopback::Request&) { return dripping(Response::redirect("/slowclip"), 3); });
    server.route("/slowclip", [&](const loopback::Request&) { return dripping(Response::text(clip, "video/mp4"), 3); });
    const int64_t size = static_cast<int64_t>(clip.size());

    // Under the default bound the slow heads are only slow.
    TaskPtr whole = start("/slowhop", size, "whole.mp4");
    ASSERT_TRUE(dltest::waitFor([&] { return list->count() == 0; }));
    EXPECT_FALSE(whole->Downloading) << whole->DownloadState;
    EXPECT_EQ(dltest::readFile((downloadFolder() / "whole.mp4").string()), clip);

    ASSERT_TRUE(IniFile(downloadRecordsFile()).writeMany({{LimitsSection, "HeaderTimeout", "1"}}));
    std::vector<TaskPtr> tasks{start("/drip", size, "drip.mp4"), start("/slowhop", size, "slowhop.mp4")};
    ASSERT_TRUE(dltest::waitFor([&] { return list->count() == 0; }));
    for (const TaskPtr& t : tasks) {
        EXPECT_TRUE(t->Downloading) << t->MediaUrl;
        EXPECT_EQ(t->DownloadState, downloadFailedText("the server sent no whole answer within 1 s")) << t->MediaUrl;
    }
    EXPECT_FALSE(fs::exists(downloadFolder() / "slowhop.mp4"));
    EXPECT_EQ(record("slowhop.mp4"), "");
}

// Another program downloading under the same name holds its partial file: a new download is
// named past it, and one that meets it anyway leaves its bytes alone and says why it failed.
TEST_F(EngineTest, ANameAnotherProgramDownloadsIsLeftToIt)
{
    const fs::path part = partialPath(downloadFolder() / "held.mp4");
    std::ofstream(part, std::ios::binary) << "theirs";
    const int fd = ::open(part.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0); // as the other program's download holds it
    EXPECT_EQ(freeTarget(downloadFolder(), "held", "mp4"), downloadFolder() / "held_(1).mp4");

    const int64_t size = static_cast<int64_t>(dltest::clipBytes().size());
    TaskPtr t = start("/clip.mp4", size, "held.mp4");
    ASSERT_TRUE(dltest::waitFor([&] { return list->count() == 0; }));
    EXPECT_EQ(t->DownloadState, downloadFailedText("another download is writing held.mp4.part"));
    EXPECT_EQ(dltest::readFile(part.string()), "theirs");
    ::close(fd);
    // Once it is let go (a killed run's part), the name is free again.
    EXPECT_EQ(freeTarget(downloadFolder(), "held", "mp4"), downloadFolder() / "held.mp4");
}

// A download that no longer fits: it says the disk is full and its part goes, so the disk does
// not stay full. Needs root and the right to mount a small file system; skipped without.
TEST_F(EngineTest, AFullDiskFailsNamedAndLeavesNoPart)
{
    const fs::path folder = downloadFolder();
    if (::geteuid() != 0 || ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=65536") != 0)
        GTEST_SKIP() << "cannot mount a small file system here";
    struct Unmount {
        const fs::path& at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{folder};
    const int64_t size = static_cast<int64_t>(dltest::clipBytes().size());
    ASSERT_GT(size, 65536);
    TaskPtr t = start("/clip.mp4", size, "full.mp4");
    ASSERT_TRUE(dltest::waitFor([&] { return list->count() == 0; }));
    EXPECT_EQ(t->DownloadState, downloadFailedText("the disk is full"));
    EXPECT_FALSE(fs::exists(partialPath(folder / "full.mp4")));
    EXPECT_FALSE(fs::exists(folder / "full.mp4"));
}
