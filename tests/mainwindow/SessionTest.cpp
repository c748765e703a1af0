// The task list kept across a crash: the keeper over a recording view, then the real program
// killed in the middle of a batch and started again.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include <QElapsedTimer>

#include "AddFiles.h"
#include "FFEncoder.h"
#include "MainWindowTest.h"
#include "ProgramRun.h"
#include "SessionFeature.h"
#include "TaskSession.h"

namespace fs = std::filesystem;
using namespace brindle;
using namespace brindle::session;

namespace {

struct RecordingView : SessionView {
    bool answer = true;
    bool batch = false, merge = false;
    std::vector<std::string> asked, messages;
    std::vector<SessionDownload> resumed;
    int restored = 0, started = 0;
    std::map<const TDVDItem*, std::string> outputs;
    std::function<void()> whileAsking;
    bool ask(const std::string& t) override
    {
        asked.push_back(t);
        if (whileAsking)
            whileAsking();
        return answer;
    }
    void showMessage(const std::string& t) override { messages.push_back(t); }
    bool converting() override { return batch; }
    bool mergeOn() override { return merge; }
    void setMergeOn(bool on) override { merge = on; }
    std::string outputFileOf(const TDVDItem& t) override { return outputs.count(&t) ? outputs[&t] : ""; }
    SessionDownload downloadOf(const TDVDItem& t) override
    {
        return t.Downloading ? SessionDownload{"/dl/" + t.OutputBase + ".MP4", 4096} : SessionDownload{};
    }
    bool resumeDownload(const TaskPtr&, const SessionDownload& d) override
    {
        resumed.push_back(d);
        return true;
    }
    void tasksRestored() override { ++restored; }
    void startBatch() override { ++started; }
};

bool waitUntil(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

struct KeeperTest : ::testing::Test, mwtest::AppUser {
    testsupport::TempDir dir;
    fs::path folder = dir.path() / "session";
    TaskList tasks;
    RecordingView view;

    TaskPtr existingFile(const std::string& name)
    {
        TaskPtr t = mwtest::fileTask(name);
        t->SourcePath = dir.file(name);
        std::ofstream(t->SourcePath) << "x";
        return t;
    }
};

} // namespace

TEST_F(KeeperTest, ALeftListIsOfferedAndPutBackAsItWas)
{
    // What a killed run left: a finished task, one converting (its half file written), one whose
    // source went meanwhile, a download under way.
    TaskPtr done = existingFile("done.avi");
    done->Converted = true;
    TaskPtr busy = existingFile("busy.avi");
    TaskPtr gone = mwtest::fileTask("gone.avi");
    TaskPtr dl = TaskList::newTask();
    dl->Downloading = true;
    dl->OutputBase = "Clip";
    dl->MediaUrl = "http://127.0.0.1:1/s";
    const std::string half = dir.file("busy_Output_2.mp4");
    std::ofstream(half) << "half";
    {
        TaskList before;
        for (const TaskPtr& t : {done, busy, gone, dl})
            before.append(t);
        before.setCurrentIndex(1);
        RecordingView was;
        was.batch = true;
        was.outputs[busy.get()] = half;
        SessionFeature keeper(before, was, SessionStore(folder));
        keeper.start(); // nothing was left: no question
        EXPECT_TRUE(was.asked.empty());
        keeper.saveNow();
        // Killed here: no exit of either kind.
    }

    SessionFeature keeper(tasks, view, SessionStore(folder));
    keeper.start();
    EXPECT_EQ(view.asked, std::vector<std::string>{SessionFeature::RestoreQuestion});
    ASSERT_EQ(tasks.count(), 3);
    EXPECT_EQ(tasks.at(0).SourcePath, done->SourcePath);
    EXPECT_TRUE(tasks.at(0).Converted);
    EXPECT_FALSE(tasks.at(1).Converted);
    EXPECT_EQ(tasks.at(1).AudioList, busy->AudioList);
    EXPECT_EQ(tasks.at(1).Thumbnail.data, busy->Thumbnail.data);
    EXPECT_TRUE(tasks.at(2).Downloading);
    EXPECT_EQ(tasks.currentIndex(), 1);
    EXPECT_EQ(view.messages, std::vector<std::string>{SessionFeature::sourcesGoneText({"/nowhere/gone.avi"})});
    EXPECT_FALSE(fs::exists(half)); // the killed conversion's file goes; it starts again
    const std::vector<SessionDownload> resumed = {{"/dl/Clip.MP4", 4096}};
    EXPECT_EQ(view.resumed, resumed);
    EXPECT_EQ(view.restored, 1);
    EXPECT_EQ(view.started, 1); // the batch goes on
    // The restored list is this run's now.
    ASSERT_TRUE(waitUntil([&] { return SessionStore(folder).load().session.tasks.size() == 3; }));
}

TEST_F(KeeperTest, TasksOfAnEarlierCatalogueKeepTheirProfiles)
{
    ProfileList profiles;
    std::string error;
    ASSERT_TRUE(profiles.loadCatalogue(testsupport::sourceDir() / "resources" / "format.dat", &error)) << error;
    // A list written by the first catalogue, which had "WebM Video" at 11 and "Apple media
    // player 640x480" at 71.
    TaskSession old;
    old.catalogue = 1;
    for (int index : {11, 71}) {
        TaskPtr t = existingFile("p" + std::to_string(index) + ".avi");
        t->ProfileIndex = index;
        old.tasks.push_back({t, {}, {}, {}});
    }
    ASSERT_TRUE(SessionStore(folder).save(old));
    const auto profileNames = [&](const TaskList& list) {
        std::vector<std::string> out;
        for (const TaskPtr& t : list.tasks())
            out.push_back(profiles.find(t->ProfileIndex) ? profiles.find(t->ProfileIndex)->Name : "(none)");
        return out;
    };
    const std::vector<std::string> expected = {"WebM Video", "Apple media player 640x480"};
    {
        SessionFeature keeper(tasks, view, SessionStore(folder));
        keeper.start();
        EXPECT_EQ(profileNames(tasks), expected);
        keeper.saveNow();
    }
    // Written again by this run: moved once only.
    TaskList again;
    RecordingView v;
    SessionFeature keeper(again, v, SessionStore(folder));
    keeper.start();
    EXPECT_EQ(profileNames(again), expected);
}

TEST_F(KeeperTest, DecliningOrAnUnreadableFileLeavesAnEmptyList)
{
    struct Case {
        const char* what;
        std::string text; // "" : a good list
        bool answer;
        bool message;
    };
    for (const Case& c :
         {Case{"declined", "", false, false}, Case{"garbage", "\x01\x02garbage", true, true},
          Case{"truncated", "Quillmoor Brindle task list\nversion=1\ntasks=1\n[task]\nSrcW", true, true},
          Case{"newer", "Quillmoor Brindle task list\nversion=99\n", true, true}}) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        if (c.text.empty()) {
            TaskSession s;
            s.tasks.push_back({existingFile("a.avi"), {}, {}, {}});
            SessionStore(folder).save(s);
        } else {
            fs::create_directories(folder);
            std::ofstream(folder / SessionFileName, std::ios::binary) << c.text;
        }
        RecordingView v;
        v.answer = c.answer;
        TaskList list;
        {
            SessionFeature keeper(list, v, SessionStore(folder));
            keeper.start();
            EXPECT_TRUE(list.empty());
            EXPECT_EQ(v.asked.size(), c.message ? 0u : 1u);
            EXPECT_EQ(v.messages.size(), c.message ? 1u : 0u);
            if (c.message) {
                EXPECT_EQ(v.messages[0].rfind("The last task list cannot be restored: ", 0), 0u) << v.messages[0];
            }
            EXPECT_FALSE(fs::exists(folder / SessionFileName));
        }
        // Said once: the next start finds nothing.
        RecordingView again;
        SessionFeature keeper(list, again, SessionStore(folder));
        keeper.start();
        EXPECT_TRUE(again.asked.empty());
        EXPECT_TRUE(again.messages.empty());
    }
}

TEST_F(KeeperTest, AStopFromOutsideBeforeTheAnswerKeepsTheLeftList)
{
    TaskSession left;
    left.tasks.push_back({existingFile("a.avi"), {}, {}, {}});
    left.tasks.push_back({existingFile("b.avi"), {}, {}, {}});
    ASSERT_TRUE(SessionStore(folder).save(left));
    // Under the question (its dialog's loop left, so it reads as declined), and before the start.
    for (const bool underTheQuestion : {true, false}) {
        SCOPED_TRACE(underTheQuestion ? "under the question" : "before the start");
        RecordingView v;
        v.answer = false;
        TaskList list;
        SessionFeature keeper(list, v, SessionStore(folder));
        if (underTheQuestion)
            v.whileAsking = [&] { keeper.interruptedExit(); };
        else
            keeper.interruptedExit();
        keeper.start();
        EXPECT_EQ(v.asked.size(), underTheQuestion ? 1u : 0u);
        keeper.interruptedExit();
        EXPECT_EQ(SessionStore(folder).load().session.tasks.size(), 2u);
    }
}

TEST_F(KeeperTest, ChangesAreWrittenInCoalescedBurstsAndTheLastOneIsKept)
{
    SessionFeature keeper(tasks, view, SessionStore(folder));
    keeper.start();
    TaskPtr t = existingFile("a.avi");
    tasks.append(t);
    // A burst: many changes inside one interval make at most a couple of writes ...
    for (int i = 0; i < 50; ++i) {
        t->Volume = i;
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(waitUntil([&] { return SessionStore(folder).load().session.tasks.size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return SessionStore(folder).load().session.tasks[0].task->Volume == 49; }));
    EXPECT_LE(keeper.store().writes(), 3);
    // ... a change with nothing else happening is written within the interval ...
    t->TrimStart = 123;
    ASSERT_TRUE(waitUntil([&] { return SessionStore(folder).load().session.tasks[0].task->TrimStart == 123; }, 1000));
    // ... and one just before a polite stop from outside is not lost, and stays to be offered.
    t->Effects.Rotation = 90;
    keeper.interruptedExit();
    EXPECT_EQ(SessionStore(folder).load().session.tasks[0].task->Effects.Rotation, 90);

    // A clean exit leaves nothing to restore, with or without tasks.
    SessionFeature next(tasks, view, SessionStore(folder));
    view.answer = false;
    next.start();
    next.cleanExit();
    EXPECT_FALSE(fs::exists(folder / SessionFileName));
}

// ---- the real program -----------------------------------------------------------------------

namespace {

// An installation with an output folder and one task at a time, so the batch is in a known
// place when it is killed.
struct Program {
    testsupport::Installation inst{BRINDLE_EXECUTABLE};
    fs::path root = inst.root(), data = root / "data", out = root / "out",
             runtime = testsupport::privateRuntimeFolder(root);
    Program()
    {
        fs::create_directories(out);
        std::ofstream(root / "Se001.ini") << "[Setup]\r\nOutputDIR=" << out.string() << "/\r\nBatchCount=1\r\n";
    }
    fs::path sessionFolder() const { return sessionFolderFor(data / ProgramName, root); }
};

// A run that answers the restore question as `answer` says ("ok" or not), and with
// `holdQuestions` leaves every other question open.
struct ProgramRun : testsupport::ProgramRun {
    ProgramRun(const Program& p, const std::string& traceName, const char* answer, bool holdQuestions = false)
        : testsupport::ProgramRun(p.inst.exe(), (p.root / traceName).string(), options(p, answer, holdQuestions))
    {}
    static testsupport::ProgramOptions options(const Program& p, const char* answer, bool holdQuestions)
    {
        testsupport::ProgramOptions o;
        o.runtime = p.runtime;
        o.data = p.data;
        o.env = {{"BRINDLE_ANSWER", answer}};
        if (holdQuestions)
            o.env.emplace_back("BRINDLE_HOLD_QUESTIONS", "1");
        return o;
    }
};

using testsupport::poll;

std::vector<fs::path> outputs(const fs::path& folder)
{
    std::vector<fs::path> v;
    for (const auto& f : fs::directory_iterator(folder))
        v.push_back(f.path());
    std::sort(v.begin(), v.end());
    return v;
}

std::string describe(const std::vector<std::string>& trace, const fs::path& folder)
{
    std::string s = "trace:";
    for (const auto& l : trace)
        s += " [" + l + "]";
    s += " outputs:";
    for (const auto& f : outputs(folder))
        s += " " + f.filename().string() + "(" + std::to_string(fs::file_size(f)) + " at " +
            std::to_string(
                 std::chrono::duration_cast<std::chrono::milliseconds>(fs::last_write_time(f).time_since_epoch())
                     .count() %
                 100000) +
            ")";
    return s;
}

} // namespace

TEST(ProgramSession, KilledInTheMiddleOfABatchItStartsAgainAndFinishes)
{
    mwtest::app();
    Program p;
    // Three sources; the middle one is long enough to be caught converting.
    const std::vector<std::string> sources = {
        testsupport::makeClip("session-a.mp4", "-c:v mpeg4 -c:a aac", 1.0),
        testsupport::makeClip("session-b.mp4", "-c:v mpeg4 -c:a aac", 40.0, "640x480"),
        testsupport::makeClip("session-c.mp4", "-c:v mpeg4 -c:a aac", 1.0)};
    {
        // The list a user made: written as the program writes it, with a batch under way.
        ProfileList profiles;
        std::string error;
        ASSERT_TRUE(profiles.load(p.root / "format.dat", p.root / "User.ini", 0, &error)) << error;
        engine::TFFDecoder decoder;
        TaskSession s;
        s.batchRunning = true;
        s.currentIndex = 0;
        for (size_t i = 0; i < sources.size(); ++i) {
            FileTaskContext c;
            c.profiles = &profiles;
            c.tasksInList = static_cast<int>(i);
            TaskPtr t = makeFileTask(decoder, sources[i], c);
            ASSERT_TRUE(t) << sources[i];
            s.tasks.push_back({t, {}, {}, {}});
        }
        ASSERT_TRUE(SessionStore(p.sessionFolder()).save(s));
    }

    fs::path first;
    fs::file_time_type firstTime;
    {
        ProgramRun run(p, "trace1.txt", "ok");
        ASSERT_TRUE(poll([&] { return run.has(std::string("question ") + SessionFeature::RestoreQuestion); }, 60));
        // Killed once the first task is done and saved as done, and the second is being written.
        // The second is written into its part beside the reserved, empty name until it is done.
        ASSERT_TRUE(poll(
            [&] {
                const auto l = SessionStore(p.sessionFolder()).load();
                if (l.status != SessionStore::Loaded::Status::Ok || l.session.tasks.size() != 3)
                    return false;
                const SessionEntry& second = l.session.tasks[1];
                std::error_code ec;
                return l.session.tasks[0].task->Converted && !second.task->Converted && !second.outputFile.empty() &&
                    fs::file_size(second.outputFile + engine::OutputPartSuffix, ec) > 0 && !ec;
            },
            120))
            << "the batch did not get to its second task: " << describe(run.lines(), p.out);
        first = outputs(p.out)[0];
        firstTime = fs::last_write_time(first);
        ::kill(static_cast<pid_t>(run.process.processId()), SIGKILL);
        ASSERT_TRUE(run.process.waitForFinished(10000));
        EXPECT_EQ(run.process.exitStatus(), QProcess::CrashExit);
    }
    {
        const auto l = SessionStore(p.sessionFolder()).load();
        ASSERT_EQ(l.status, SessionStore::Loaded::Status::Ok);
        EXPECT_TRUE(l.session.batchRunning);
        EXPECT_FALSE(l.session.tasks[1].outputFile.empty());
    }

    {
        ProgramRun run(p, "trace2.txt", "ok");
        ASSERT_TRUE(poll([&] { return run.has("batch ended"); }, 240)) << "the batch did not finish";
        // The done task kept its mark (its file untouched), the killed one was made again under
        // its name, the third was made: three whole files and no half one.
        const std::vector<fs::path> files = outputs(p.out);
        ASSERT_EQ(files.size(), 3u);
        EXPECT_EQ(files[0], first);
        EXPECT_EQ(fs::last_write_time(first), firstTime);
        for (size_t i = 0; i < files.size(); ++i)
            EXPECT_NEAR(testsupport::probeDuration(files[i].string()), i == 1 ? 40.0 : 1.0, 0.5) << files[i];
        ASSERT_TRUE(poll(
            [&] {
                const auto l = SessionStore(p.sessionFolder()).load();
                return l.session.tasks.size() == 3 && !l.session.batchRunning && l.session.tasks[2].task->Converted;
            },
            10));
        // A stop from outside keeps the list to be offered.
        run.process.terminate();
        ASSERT_TRUE(run.process.waitForFinished(30000));
        EXPECT_EQ(run.process.exitCode(), 143);
    }
    EXPECT_TRUE(SessionStore(p.sessionFolder()).exists());

    // Declined: the list is gone and the next start asks nothing.
    {
        ProgramRun run(p, "trace3.txt", "cancel");
        ASSERT_TRUE(poll([&] { return run.has(std::string("question ") + SessionFeature::RestoreQuestion); }, 60));
        ASSERT_TRUE(poll([&] { return !SessionStore(p.sessionFolder()).exists(); }, 10));
    }
}

TEST(ProgramSession, AStopWhileConvertingOrUnderTheQuestionAtTheEndEndsTheProgramCleanly)
{
    mwtest::app();
    struct Case {
        const char* what;
        double seconds;
        bool atTheEnd; // else while the task converts
    };
    for (const Case& c : {Case{"under the question at the end", 1.0, true}, Case{"while converting", 40.0, false}}) {
        SCOPED_TRACE(c.what);
        Program p;
        const std::string source = testsupport::makeClip("session-stop.mp4", "-c:v mpeg4 -c:a aac", c.seconds,
                                                         c.atTheEnd ? "320x240" : "640x480");
        {
            ProfileList profiles;
            std::string error;
            ASSERT_TRUE(profiles.load(p.root / "format.dat", p.root / "User.ini", 0, &error)) << error;
            engine::TFFDecoder decoder;
            FileTaskContext context;
            context.profiles = &profiles;
            TaskPtr t = makeFileTask(decoder, source, context);
            ASSERT_TRUE(t);
            TaskSession s;
            s.batchRunning = true;
            s.currentIndex = 0;
            s.tasks.push_back({t, {}, {}, {}});
            ASSERT_TRUE(SessionStore(p.sessionFolder()).save(s));
        }
        // The restored batch either runs to its end and asks whether to open the folder, a
        // question that stays open, or is caught writing its output.
        ProgramRun run(p, "trace.txt", "ok", true);
        const std::string asked = "question 1 task has been finished.";
        const auto converting = [&] {
            std::error_code ec;
            for (const auto& f : fs::directory_iterator(p.out, ec))
                if (f.path().extension() == ".part" && fs::file_size(f.path(), ec) > 0)
                    return true;
            return false;
        };
        ASSERT_TRUE(poll([&] { return c.atTheEnd ? run.indexOf(asked) >= 0 : converting(); }, 120))
            << describe(run.lines(), p.out);
        run.process.terminate();
        ASSERT_TRUE(run.process.waitForFinished(30000));
        EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.process.exitCode(), 143);
        EXPECT_LT(run.indexOf("signal 15"), run.indexOf("closed")) << describe(run.lines(), p.out);
        if (c.atTheEnd) {
            // The batch's handler went on to its end after the question, and only then was the
            // window closed.
            EXPECT_LT(run.indexOf(asked), run.indexOf("signal 15"));
            EXPECT_LT(run.indexOf("signal 15"), run.indexOf("batch ended")) << describe(run.lines(), p.out);
            const std::vector<fs::path> files = outputs(p.out);
            ASSERT_EQ(files.size(), 1u);
            EXPECT_NEAR(testsupport::probeDuration(files[0].string()), 1.0, 0.5);
        } else {
            // Neither the half-written output nor its reservation is left.
            EXPECT_TRUE(outputs(p.out).empty()) << describe(run.lines(), p.out);
        }
        EXPECT_TRUE(SessionStore(p.sessionFolder()).exists());
    }
}

TEST(ProgramSession, AnUnreadableListIsNamedAndTheProgramStarts)
{
    mwtest::app();
    Program p;
    for (const std::string& text : {std::string("\x7f\x45LF\x02 garbage"),
                                    std::string("Quillmoor Brindle task list\nversion=1\ntasks=2\n[task]\nSource"),
                                    std::string("Quillmoor Brindle task list\nversion=7\ntasks=0\nend=0\n")}) {
        fs::create_directories(p.sessionFolder());
        std::ofstream(p.sessionFolder() / SessionFileName, std::ios::binary | std::ios::trunc) << text;
        ProgramRun run(p, "trace.txt", "ok");
        ASSERT_TRUE(poll([&] { return run.has("shown"); }, 60));
        ASSERT_TRUE(poll(
            [&] {
                for (const std::string& l : run.lines())
                    if (l.rfind("message The last task list cannot be restored: ", 0) == 0)
                        return true;
                return false;
            },
            30));
        EXPECT_EQ(run.process.state(), QProcess::Running);
        run.process.terminate();
        ASSERT_TRUE(run.process.waitForFinished(30000));
        EXPECT_EQ(run.process.exitCode(), 143);
        fs::remove(run.trace);
    }
}
