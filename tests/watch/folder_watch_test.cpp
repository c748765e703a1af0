// The watched folder with real inotify on a real folder: files copied in slowly, renamed in,
// held open, the program's own outputs beside them, a stop in the middle and a restart. The
// settle rule runs on a clock the test steps; conversions are the test's own (held until it
// ends them) or the program's runner on a gated input.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "Engine.h"
#include "FolderWatch.h"
#include "GatedInput.h"
#include "ProfileList.h"
#include "ProgramFolder.h"
#include "RunnerConversion.h"
#include "Settings.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using brindle::watch::FolderWatch;
using brindle::watch::WatchOutcome;

QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "test_watch";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* a = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return a ? *a : *QCoreApplication::instance();
}

// Time that moves only when the test says so.
struct SteppedClock : brindle::watch::WatchClock {
    TimePoint t = TimePoint() + 1h;
    std::optional<std::pair<TimePoint, std::function<void()>>> due;

    TimePoint now() override { return t; }
    void schedule(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        if (fire)
            due.emplace(t + delay, std::move(fire));
        else
            due.reset();
    }
    void advance(std::chrono::milliseconds d)
    {
        t += d;
        while (due && due->first <= t) {
            auto fire = std::move(due->second);
            due.reset();
            fire();
        }
    }
};

// Conversions the test ends itself.
struct HeldConverter : brindle::watch::WatchConverter {
    std::vector<std::string> started;
    std::function<void(const std::string&)> writing;
    std::function<void(const WatchOutcome&)> done;
    int cancels = 0;

    void start(const std::string& source, std::function<void(const std::string&)> w,
               std::function<void(const WatchOutcome&)> d) override
    {
        started.push_back(fs::path(source).filename().string());
        writing = std::move(w);
        done = std::move(d);
    }
    void cancel() override
    {
        ++cancels;
        QTimer::singleShot(0, [d = std::exchange(done, {})] {
            d(WatchOutcome{WatchOutcome::Kind::Cancelled, {}, {}});
        });
    }
    // Writes `output` as the engine does (an empty reservation, the part beside it, renamed over
    // it) and ends the conversion well.
    void finish(const fs::path& output)
    {
        writing(output.string());
        std::ofstream(output).flush();
        std::ofstream(output.string() + ".part") << std::string(5000, 'o');
        fs::rename(output.string() + ".part", output);
        std::exchange(done, {})(WatchOutcome{WatchOutcome::Kind::Converted, {output.string()}, {}});
    }
};

struct Listener : brindle::watch::WatchListener {
    std::vector<std::string> finished_;
    std::vector<WatchOutcome::Kind> kinds;
    std::vector<std::string> outputs;
    std::vector<std::string> warnings;
    bool stoppedNow = false;
    void finished(const std::string& source, const WatchOutcome& o) override
    {
        outputs.insert(outputs.end(), o.outputs.begin(), o.outputs.end());
        finished_.push_back(fs::path(source).filename().string());
        kinds.push_back(o.kind);
    }
    void warning(const std::string& text) override { warnings.push_back(text); }
    void stopped() override { stoppedNow = true; }
};

bool pumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = 60s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void writeFile(const fs::path& file, size_t bytes) { std::ofstream(file, std::ios::binary) << std::string(bytes, 'x'); }

class FolderWatchTest : public ::testing::Test {
protected:
    FolderWatchTest()
    {
        app();
        ::setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
        fs::create_directories(folder);
    }
    ~FolderWatchTest() override { ::unsetenv("XDG_DATA_HOME"); }

    std::unique_ptr<FolderWatch> watcher(brindle::watch::WatchConverter& converter)
    {
        auto w = std::make_unique<FolderWatch>(folder, converter, clock, listener,
                                               brindle::watch::WatchTiming{3000ms, 1000ms});
        std::string error;
        EXPECT_TRUE(w->start(error)) << error;
        return w;
    }
    // The watcher has taken in what inotify said of `name`.
    void seen(FolderWatch& w, const std::string& name, bool closed)
    {
        ASSERT_TRUE(pumpUntil([&] {
            const auto s = w.settling(name);
            return s && s->closed == closed && s->since == clock.now();
        })) << name;
    }

    testsupport::TempDir home;
    fs::path folder = home.path() / "in";
    SteppedClock clock;
    Listener listener;
};

// A file copied in piece by piece is taken only once its copy closed it and it rested; one
// renamed in from a partial name once it rested; one whose writer keeps it open once it stopped
// growing for the settle time. Partial, hidden, empty and non-media names and the outputs
// written beside them are never taken.
TEST_F(FolderWatchTest, TakesEachFileOnceItIsCompleteAndNeverItsOwnOutputs)
{
    HeldConverter converter;
    auto w = watcher(converter);

    const fs::path slow = folder / "slow.mp4";
    const int fd = ::open(slow.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const std::string piece(64 * 1024, 'v');
    ASSERT_EQ(::write(fd, piece.data(), piece.size()), ssize_t(piece.size()));
    seen(*w, "slow.mp4", false);
    clock.advance(2900ms);
    ASSERT_EQ(::write(fd, piece.data(), piece.size()), ssize_t(piece.size())); // the copy goes on
    clock.advance(200ms); // past the first piece's settle time
    clock.advance(2900ms);
    EXPECT_TRUE(converter.started.empty()) << "taken while it was still growing";
    ::close(fd);
    seen(*w, "slow.mp4", true);
    clock.advance(999ms);
    EXPECT_TRUE(converter.started.empty());
    clock.advance(1ms);
    ASSERT_EQ(converter.started, std::vector<std::string>{"slow.mp4"});

    // Not even looked at: partial, hidden, empty, not media.
    writeFile(folder / "movie.mp4.part", 9000);
    writeFile(folder / ".hidden.mp4", 9000);
    writeFile(folder / "notes.txt", 9000);
    writeFile(folder / "other_avi_Output_3.mp4", 9000); // a batch of the window's own
    std::ofstream(folder / "empty.mp4").flush();
    converter.finish(folder / "slow-converted.mp4"); // beside its source
    QCoreApplication::processEvents();
    clock.advance(10s);
    clock.advance(10s);
    EXPECT_EQ(converter.started.size(), 1u);

    fs::rename(folder / "movie.mp4.part", folder / "movie.mp4");
    seen(*w, "movie.mp4", true);
    clock.advance(1000ms);
    ASSERT_EQ(converter.started, (std::vector<std::string>{"slow.mp4", "movie.mp4"}));
    converter.finish(folder / "movie-converted.mp4");

    const fs::path held = folder / "held.mkv";
    const int hfd = ::open(held.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_EQ(::write(hfd, piece.data(), piece.size()), ssize_t(piece.size()));
    seen(*w, "held.mkv", false);
    clock.advance(3000ms);
    ASSERT_EQ(converter.started.size(), 3u);
    EXPECT_EQ(converter.started[2], "held.mkv");
    ::close(hfd); // closing what it already took makes no second conversion
    QCoreApplication::processEvents();
    clock.advance(1000ms);
    converter.finish(folder / "held-converted.mkv");
    QCoreApplication::processEvents();
    clock.advance(10s);
    clock.advance(10s);
    EXPECT_EQ(converter.started.size(), 3u);
    EXPECT_EQ(listener.finished_, (std::vector<std::string>{"slow.mp4", "movie.mp4", "held.mkv"}));
    EXPECT_TRUE(listener.warnings.empty());
}

// A stop in the middle cancels the running conversion, which is not noted; the next watcher of
// the folder (after a restart) takes it and nothing the record holds, outputs included. A second
// watcher of a folder already watched is refused.
TEST_F(FolderWatchTest, ARestartHonoursTheRecord)
{
    writeFile(folder / "a.mp4", 9000);
    writeFile(folder / "b.mp4", 9000);
    {
        HeldConverter converter;
        auto w = watcher(converter);
        HeldConverter other;
        FolderWatch second(folder, other, clock, listener);
        std::string error;
        EXPECT_FALSE(second.start(error));
        EXPECT_NE(error.find("is watched by another program already"), std::string::npos) << error;

        clock.advance(3000ms); // what was there before the watch settles as well
        ASSERT_EQ(converter.started, std::vector<std::string>{"a.mp4"});
        converter.finish(folder / "a-converted.mp4");
        ASSERT_EQ(converter.started, (std::vector<std::string>{"a.mp4", "b.mp4"}));
        w->stop(true);
        EXPECT_EQ(converter.cancels, 1);
        FolderWatch early(folder, other, clock, listener);
        EXPECT_FALSE(early.start(error)) << "the folder is free only once its last conversion is noted";
        ASSERT_TRUE(pumpUntil([&] { return listener.stoppedNow; }));
        EXPECT_EQ(listener.kinds.back(), WatchOutcome::Kind::Cancelled);
        EXPECT_TRUE(fs::exists(w->recordFile()));
    }
    HeldConverter converter;
    auto w = watcher(converter);
    clock.advance(3000ms);
    ASSERT_EQ(converter.started, std::vector<std::string>{"b.mp4"});
    converter.finish(folder / "b-converted.mp4");
    clock.advance(10s);
    EXPECT_EQ(converter.started.size(), 1u);

    // A source replaced by another file of its name is a new one.
    writeFile(folder / "a.mp4", 12000);
    seen(*w, "a.mp4", true);
    clock.advance(1000ms);
    EXPECT_EQ(converter.started, (std::vector<std::string>{"b.mp4", "a.mp4"}));
}

// The program's own conversion: a clip renamed in is converted into the same folder (decoded
// back whole); the output is never a source; a stop while it converts (held by a gate) leaves
// no output and no part, and the next start converts it.
TEST_F(FolderWatchTest, ConvertsWithTheRunnerIntoTheSameFolder)
{
    std::string error;
    ASSERT_TRUE(brindle::engine::engineLoad(&error)) << error;
    brindle::setProgramFolder(home.path());
    brindle::Settings settings(home.path() / "Se001.ini");
    settings.setSound(false);
    brindle::ProfileList profiles;
    ASSERT_TRUE(
        profiles.load(testsupport::sourceDir() / "resources" / "format.dat", home.path() / "User.ini", 0, &error))
        << error;
    int mp4 = -1;
    for (int i = 0; i < profiles.size() && mp4 < 0; ++i)
        if (profiles[i].Picture == "mp4")
            mp4 = i;
    ASSERT_GE(mp4, 0);
    profiles.loadCurrent(mp4);

    const std::string clip = testsupport::makeClip("watch-source.avi", "-c:v mpeg4 -c:a mp3", 2.0);
    ASSERT_FALSE(clip.empty());
    fs::copy_file(clip, folder / ".incoming");
    std::unique_ptr<testsupport::GatedInput> gate;
    brindle::watch::RunnerConversion::Choices gated{
        folder.string() + "/", [&](brindle::TDVDItem& t) -> std::optional<std::string> {
            gate = std::make_unique<testsupport::GatedInput>(t.SourcePath,
                                                             testsupport::GatedInput::sizeOf(t.SourcePath) / 3);
            t.SourcePath = gate->name();
            return std::nullopt;
        }};
    {
        brindle::watch::RunnerConversion conversion(profiles, settings, gated);
        auto w = watcher(conversion);
        fs::rename(folder / ".incoming", folder / "talk.avi");
        seen(*w, "talk.avi", true);
        clock.advance(1000ms);
        ASSERT_TRUE(w->busy());
        ASSERT_TRUE(pumpUntil([&] { return gate && gate->held(); }));
        w->stop(true);
        ASSERT_TRUE(pumpUntil([&] { return listener.stoppedNow; }));
        ASSERT_EQ(listener.kinds, std::vector<WatchOutcome::Kind>{WatchOutcome::Kind::Cancelled})
            << testing::PrintToString(listener.finished_);
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(folder))
            left.push_back(e.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"talk.avi"}) << "nothing half-written is left";
    }
    gate.reset();
    brindle::watch::RunnerConversion conversion(profiles, settings, {folder.string() + "/", {}});
    auto w = watcher(conversion);
    clock.advance(3000ms);
    ASSERT_TRUE(pumpUntil([&] { return listener.finished_.size() == 2; }));
    ASSERT_EQ(listener.kinds.back(), WatchOutcome::Kind::Converted);
    ASSERT_EQ(listener.outputs.size(), 1u);
    const fs::path output = listener.outputs[0];
    EXPECT_EQ(output.parent_path(), folder);
    ASSERT_TRUE(fs::exists(output));
    EXPECT_NEAR(testsupport::probeDuration(output.string()), 2.0, 0.15);
    QCoreApplication::processEvents();
    clock.advance(10s);
    clock.advance(10s);
    EXPECT_FALSE(w->busy()) << "its own output was taken as a source";
    EXPECT_EQ(listener.finished_.size(), 2u);
    brindle::setProgramFolder({});
}

} // namespace
