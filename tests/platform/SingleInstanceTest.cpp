#include "SingleInstance.h"
#include "TestApp.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace {

const QString kHelper = QStringLiteral(BRINDLE_INSTANCE_HELPER);

// One running copy of the helper program.
class Copy {
public:
    Copy(const QString& program, const QString& runtimeDir, const QStringList& files = {},
         const QString& workingDir = {})
    {
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        if (!workingDir.isEmpty())
            process_.setWorkingDirectory(workingDir);
        process_.start(program, QStringList{runtimeDir} + files);
        process_.waitForStarted();
    }
    ~Copy()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    // The next line it prints; empty when none came in time.
    QString nextLine()
    {
        while (!process_.canReadLine())
            if (!process_.waitForReadyRead(20000))
                return {};
        return QString::fromUtf8(process_.readLine()).trimmed();
    }
    // Waits for it to end by itself (secondary copies) and returns its exit code; -1 if it did not.
    int finish()
    {
        if (!process_.waitForFinished(30000) || process_.exitStatus() != QProcess::NormalExit)
            return -1;
        return process_.exitCode();
    }
    // Closes its input, which ends a primary copy normally.
    int quit()
    {
        process_.closeWriteChannel();
        return finish();
    }
    qint64 pid() const { return process_.processId(); }
    void crash()
    {
        process_.kill();
        process_.waitForFinished(); // reaped, so its process id is really gone
    }
    // Everything it printed up to now, read until it stays silent for a moment.
    QStringList drain()
    {
        while (process_.waitForReadyRead(300)) {}
        QStringList lines;
        while (process_.canReadLine())
            lines << QString::fromUtf8(process_.readLine()).trimmed();
        return lines;
    }

private:
    QProcess process_;
};

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override { testApp(); }
    QString runtime() const { return QString::fromStdString(dir.path().string()); }
    // Runs a later copy to its end and returns what it printed.
    std::pair<int, QString> later(const QString& program = kHelper)
    {
        Copy c(program, runtime());
        QString line = c.nextLine();
        return {c.finish(), line};
    }
    testsupport::TempDir dir;
};

} // namespace

TEST_F(SingleInstanceTest, ASecondCopyHandsOverAndEnds)
{
    Copy first(kHelper, runtime());
    // Waiting for this line settles the role before any rival is started; otherwise a later copy
    // could win.
    ASSERT_EQ(first.nextLine(), "primary");

    EXPECT_EQ(later(), (std::pair{0, QString("secondary handed-over")}));
    EXPECT_EQ(first.nextLine(), "activated");
    EXPECT_EQ(later(), (std::pair{0, QString("secondary handed-over")}));
    EXPECT_EQ(first.nextLine(), "activated");

    // Once the first copy has ended normally, the next one runs.
    EXPECT_EQ(first.quit(), 0);
    Copy next(kHelper, runtime());
    EXPECT_EQ(next.nextLine(), "primary");
}

TEST_F(SingleInstanceTest, ACopyFromAnotherPathEndsWithoutTouchingTheRunningOne)
{
    fs::path other = dir.path() / "elsewhere" / "platform_instance_helper";
    fs::create_directories(other.parent_path());
    fs::copy_file(kHelper.toStdString(), other);
    fs::permissions(other, fs::perms::owner_all);

    Copy first(kHelper, runtime());
    ASSERT_EQ(first.nextLine(), "primary");
    EXPECT_EQ(later(QString::fromStdString(other.string())),
              (std::pair{1,
                         QString("secondary Another copy of Quillmoor Brindle, started from another folder, is "
                                 "running.")}));
    // A copy of the first one's own path still reaches it, and is the only one that did.
    EXPECT_EQ(later(), (std::pair{0, QString("secondary handed-over")}));
    EXPECT_EQ(first.drain(), QStringList{"activated"});
}

TEST_F(SingleInstanceTest, WhatACrashedCopyLeftDoesNotBlockTheNextStart)
{
    {
        Copy crashed(kHelper, runtime());
        ASSERT_EQ(crashed.nextLine(), "primary");
        // Killed outright, so none of the helper's own cleanup runs and its files stay behind.
        crashed.crash();
    }
    // Its socket and its run lock are still there.
    const QStringList left = QDir(runtime()).entryList({"brindle-*"}, QDir::System | QDir::Files);
    EXPECT_EQ(left.filter(QRegularExpression("\\.lock$")).size(), 1) << left.join(' ').toStdString();
    EXPECT_EQ(left.filter(QRegularExpression("-[0-9a-f]{16}$")).size(), 1) << left.join(' ').toStdString();

    Copy next(kHelper, runtime());
    ASSERT_EQ(next.nextLine(), "primary");
    EXPECT_EQ(later(), (std::pair{0, QString("secondary handed-over")}));
    EXPECT_EQ(next.nextLine(), "activated");
}

TEST_F(SingleInstanceTest, CopiesStartedTogetherAgreeOnOne)
{
    constexpr int kCopies = 4;
    std::vector<std::unique_ptr<Copy>> copies;
    // All four are started before any output is read, so they really compete for the role.
    for (int i = 0; i < kCopies; ++i)
        copies.push_back(std::make_unique<Copy>(kHelper, runtime()));
    Copy* primary = nullptr;
    int handedOver = 0;
    for (auto& c : copies) {
        // Reading in creation order is fine whoever won, as each copy's line waits in its own
        // pipe.
        QString line = c->nextLine();
        if (line == "primary") {
            EXPECT_EQ(primary, nullptr) << "two copies run";
            primary = c.get();
        } else {
            EXPECT_EQ(line, "secondary handed-over");
            EXPECT_EQ(c->finish(), 0);
            ++handedOver;
        }
    }
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(handedOver, kCopies - 1);
    // One activation for each copy that handed over: with four copies, three.
    EXPECT_EQ(primary->drain(), QStringList(kCopies - 1, "activated"));
}

TEST_F(SingleInstanceTest, BringToFrontRestoresAMinimisedWindow)
{
    QWindow window;
    window.resize(200, 100);
    window.show();
    window.setWindowStates(Qt::WindowMinimized);
    brindle::bringToFront(&window);
    EXPECT_FALSE(window.windowStates() & Qt::WindowMinimized);
    EXPECT_TRUE(window.isVisible());

    QWindow hidden;
    // A window that was never shown is not brought up by this call; it stays hidden and the result
    // is false.
    EXPECT_FALSE(brindle::bringToFront(&hidden));
    EXPECT_FALSE(hidden.isVisible());
    EXPECT_FALSE(brindle::bringToFront(nullptr));
}

TEST_F(SingleInstanceTest, ALaterCopyHandsItsFilesOverAsAbsolutePaths)
{
    Copy first(kHelper, runtime());
    ASSERT_EQ(first.nextLine(), "primary");

    // Relative names are the later copy's own folder's; odd names arrive whole.
    const fs::path cwd = dir.path() / "somewhere else";
    fs::create_directories(cwd);
    const QString here = QString::fromStdString(cwd.string());
    // Seen from "somewhere else", "../up.mkv" means up.mkv in the folder above, while the absolute
    // name must stay as it is.
    const QStringList given = {"clip one.mp4", "../up.mkv", "/abs/$(touch x);.mp3", "line\nbreak.ts"};
    {
        Copy second(kHelper, runtime(), given, here);
        EXPECT_EQ(second.nextLine(), "secondary handed-over");
        EXPECT_EQ(second.finish(), 0);
    }
    // The helper prints paths percent-encoded, so a name with a line break still fills one line:
    // "line\nbreak.ts" comes out as "line%0Abreak.ts". Slashes are left as they are.
    QStringList expected;
    for (const QString& p : {here + "/clip one.mp4", QString::fromStdString(dir.path().string()) + "/up.mkv",
                             QString("/abs/$(touch x);.mp3"), here + "/line\nbreak.ts"})
        expected << "file " + QString::fromLatin1(QUrl::toPercentEncoding(p, "/"));
    // The files come first, in the order given, followed by a single activation.
    expected << "activated";
    EXPECT_EQ(first.drain(), expected);
    // Had a shell in the later copy's folder run the "$(touch x)" in the third name, this file
    // would exist.
    EXPECT_FALSE(fs::exists(cwd / "x"));
}

TEST(HandOver, ReadsOnlyWhatAWholeRequestSays)
{
    using State = brindle::HandOver::State;
    const QByteArray open = brindle::encodeHandOver({"/a b", "/c\nd"});
    struct Case {
        QByteArray received;
        State state;
        QStringList paths;
    };
    // A request cut short is Incomplete, even by its last byte, while one extra byte after its end
    // makes it Bad. The last row never ends its request, but with "open\n" in front it is five
    // bytes longer than MaxHandOverBytes, so it must be Bad and not wait for more.
    const Case cases[] = {
        {"", State::Incomplete, {}},
        {"acti", State::Incomplete, {}},
        {"activate\n", State::Activate, {}},
        {"activate\nmore", State::Bad, {}},
        {open.left(open.size() - 1), State::Incomplete, {}},
        {open, State::Open, {"/a b", "/c\nd"}},
        {open + "x", State::Bad, {}},
        // Only absolute paths are taken.
        {"open\nrelative\n%2Fok\n\n", State::Open, {"/ok"}},
        {"hello\n", State::Bad, {}},
        {"open\n" + QByteArray(brindle::MaxHandOverBytes, 'a'), State::Bad, {}},
    };
    for (const Case& c : cases) {
        // Cut to 40 bytes so that the oversized row does not flood the failure message.
        SCOPED_TRACE(c.received.left(40).toStdString());
        const brindle::HandOver h = brindle::decodeHandOver(c.received);
        EXPECT_EQ(h.state, c.state);
        EXPECT_EQ(h.paths, c.paths);
    }
    EXPECT_EQ(brindle::encodeHandOver({}), "activate\n");
}

namespace {

// Runs the event loop until `done` or 30 s have passed; whether it came.
bool spinUntil(const std::function<bool()>& done)
{
    QDeadlineTimer limit(30000);
    while (!done()) {
        if (limit.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A later copy handing one file to the running copy in this process, whose loop keeps turning.
std::pair<int, QString> handOverTo(const QString& runtime, const QString& file)
{
    QProcess later;
    later.start(kHelper, {runtime, file});
    if (!spinUntil([&] { return later.state() == QProcess::NotRunning; }))
        later.kill();
    later.waitForFinished();
    return {later.exitCode(), QString::fromUtf8(later.readAllStandardOutput()).trimmed()};
}

} // namespace

// Idle and half-sent connections by the hundred take no more than a few places, a real
// hand-over still arrives, they go once their time is up, and a socket that stopped working is
// listened on again.
TEST_F(SingleInstanceTest, AFloodOfIdleConnectionsDoesNotKeepAHandOverOut)
{
    auto now = std::chrono::steady_clock::time_point{};
    brindle::SingleInstance running(kHelper, runtime());
    running.setClock([&] { return now; });
    ASSERT_EQ(running.start(), brindle::SingleInstance::Role::Primary);
    QStringList handed;
    QObject::connect(&running, &brindle::SingleInstance::filesHanded,
                     [&](const QStringList& paths) { handed += paths; });

    std::vector<std::unique_ptr<QLocalSocket>> flood;
    for (int i = 0; i < 200; ++i) {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(running.serverName());
        if (i % 2)
            socket->write("open\n%2Fhalf");
        flood.push_back(std::move(socket));
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(spinUntil([&] {
        return std::all_of(flood.begin(), flood.end(),
                           [](const auto& s) { return s->state() != QLocalSocket::ConnectingState; });
    }));
    EXPECT_LE(running.openConnections(), brindle::MaxHandOverConnections);

    EXPECT_EQ(handOverTo(runtime(), "/media/one.mp4"), (std::pair{0, QString("secondary handed-over")}));
    EXPECT_EQ(handed, QStringList{"/media/one.mp4"});

    // Past their time the ones still waiting are dropped; none of their half requests arrived.
    EXPECT_GT(running.openConnections(), 0);
    now += brindle::HandOverTimeLimit;
    running.sweep();
    EXPECT_EQ(running.openConnections(), 0);
    EXPECT_TRUE(spinUntil([&] {
        return std::all_of(flood.begin(), flood.end(),
                           [](const auto& s) { return s->state() == QLocalSocket::UnconnectedState; });
    }));

    // The socket file removed under the running copy: the next sweep listens again.
    QLocalServer::removeServer(running.serverName());
    running.sweep();
    EXPECT_EQ(handOverTo(runtime(), "/media/two.mp4"), (std::pair{0, QString("secondary handed-over")}));
    EXPECT_EQ(handed, (QStringList{"/media/one.mp4", "/media/two.mp4"}));
}

// A running copy that takes the connection and never answers (stopped here): the later copy
// says so and ends with 1 instead of dropping its files without a word.
TEST_F(SingleInstanceTest, AHandOverThatFailsSaysSo)
{
    Copy first(kHelper, runtime());
    ASSERT_EQ(first.nextLine(), "primary");
    ::kill(pid_t(first.pid()), SIGSTOP);
    Copy second(kHelper, runtime(), {"/media/clip.mp4"});
    const QString line = second.nextLine();
    const int code = second.finish();
    ::kill(pid_t(first.pid()), SIGCONT);
    EXPECT_EQ(line,
              "secondary The copy of Quillmoor Brindle that is running does not answer; the files were not "
              "added.");
    EXPECT_EQ(code, 1);
    EXPECT_EQ(first.drain(), QStringList{}); // what it had half read went with its time
}
