/*
 * Exercises the Shell functions that open web addresses, mail, folders and files, without starting
 * a real browser or file manager. The fixture routes URL schemes to a recorder, so a test calls
 * Shell and then reads which URLs arrived. The opener test writes small scripts to run instead,
 * and the bus test starts a private D-Bus daemon on which a fake object plays the file manager.
 * Answers from processes and the bus come through the Qt event loop, so those tests wait before
 * they check.
 */
#include "Shell.h"
#include "TestApp.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

#include <fstream>

namespace {

// Takes the place of the desktop's handlers, so nothing is really launched.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // QDesktopServices finds the handler by the name "open" given in SetUp, so this has to stay a
    // slot with that name and a single QUrl argument.
    void open(const QUrl& url) { urls << url; }
};

// The class info sets the interface name under which the slots are exported. Without it Qt would
// make up a name from the class, and a call to org.freedesktop.FileManager1 would find no method.
// QDBusContext is what lets a slot answer with an error.
class FakeFileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
    bool refuse = false;
public slots:
    // The name and the argument types form the D-Bus signature, a string list and a string, so the
    // unused startup id cannot be dropped.
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        Q_UNUSED(startupId);
        if (refuse) {
            // Sending an error reply also suppresses the normal one, so the caller gets exactly
            // one answer, and shown stays as it was.
            sendErrorReply(QDBusError::Failed, "refused");
            return;
        }
        shown << uris;
    }
};

// ftp and javascript are here although openUrl must refuse them: if one slipped through, the
// recorder would catch it and the test would fail without launching anything.
const QStringList kSchemes = {"http", "https", "mailto", "file", "ftp", "javascript"};

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testApp();
        for (const auto& s : kSchemes)
            QDesktopServices::setUrlHandler(s, &recorder, "open");
    }
    void TearDown() override
    {
        // URL handlers are process-wide, so they are taken away before the recorder goes with the
        // fixture.
        for (const auto& s : kSchemes)
            QDesktopServices::unsetUrlHandler(s);
    }
    QString folderOf(const std::string& name)
    {
        QString path = QString::fromStdString(dir.file(name));
        QDir().mkpath(path);
        return path;
    }
    // Makes no parent folder: for a name such as "out/clip.mp4" folderOf("out") has to be called
    // first.
    QString fileOf(const std::string& name)
    {
        std::ofstream(dir.file(name)) << "x";
        return QString::fromStdString(dir.file(name));
    }
    UrlRecorder recorder;
    testsupport::TempDir dir;
};

// A bus of our own with no services but the ones a test registers.
class PrivateBus {
public:
    // Each early return leaves address_ empty, which is how up() tells that there is no bus to
    // use.
    explicit PrivateBus(const std::string& folder)
    {
        const QString exe = QStandardPaths::findExecutable("dbus-daemon");
        if (exe.isEmpty())
            return;
        const QString config = QString::fromStdString(folder + "/bus.conf");
        QFile f(config);
        f.open(QIODevice::WriteOnly);
        // The socket is created inside the given folder, so that path must fit the short limit for
        // Unix socket names. The policy lets any connection own any name, which the fake file
        // manager needs.
        f.write(QString("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                        "<busconfig><type>session</type><listen>unix:path=%1/bus</listen>\n"
                        "<policy context=\"default\"><allow send_destination=\"*\"/><allow own=\"*\"/>"
                        "<allow receive_sender=\"*\"/></policy></busconfig>\n")
                    .arg(QString::fromStdString(folder))
                    .toUtf8());
        f.close();
        // --nofork keeps the daemon as the direct child, so the destructor can kill it.
        // --print-address=1 writes the bus address to standard output, where it is read below.
        daemon_.start(exe, {"--config-file=" + config, "--nofork", "--print-address=1"});
        if (!daemon_.waitForStarted() || !daemon_.waitForReadyRead(10000))
            return;
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        // Qt keeps a named connection until it is disconnected by name, even after the
        // QDBusConnection objects are gone. They are closed before the daemon is killed.
        for (const auto& name : names_)
            QDBusConnection::disconnectFromBus(name);
        daemon_.kill();
        daemon_.waitForFinished();
    }
    bool up() const { return !address_.isEmpty(); }
    // Each name gets a connection of its own, so one process can act as both client and service on
    // the bus.
    QDBusConnection connect(const QString& name)
    {
        names_ << name;
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    QProcess daemon_;
    QString address_;
    QStringList names_;
};

} // namespace

TEST_F(ShellTest, OpensOnlyWebAddressesInTheBrowser)
{
    struct Case {
        QString address;
        QString opened; // empty: refused
    } cases[] = {
        {"https://www.example.com/brindle/", "https://www.example.com/brindle/"},
        {"  http://example.com/brindle/update-log.html ", "http://example.com/brindle/update-log.html"},
        {"file:///usr/bin/xterm", ""},
        {"/usr/bin/xterm", ""},
        {"ftp://example.com/x", ""},
        {"javascript:alert(1)", ""},
        {"https://", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        recorder.urls.clear();
        EXPECT_EQ(brindle::Shell::openUrl(c.address), !c.opened.isEmpty()) << c.address.toStdString();
        if (c.opened.isEmpty())
            EXPECT_TRUE(recorder.urls.isEmpty()) << c.address.toStdString();
        else
            EXPECT_EQ(recorder.urls, QList<QUrl>{QUrl(c.opened)});
    }
}

TEST_F(ShellTest, AddressesTheMailProgram)
{
    // A bare address and one that already carries mailto: must end as the same URL, with the
    // scheme present once.
    for (QString address : {"support@example.com", "mailto:support@example.com"}) {
        recorder.urls.clear();
        EXPECT_TRUE(brindle::Shell::openMail(address));
        ASSERT_EQ(recorder.urls.size(), 1);
        EXPECT_EQ(recorder.urls[0].scheme(), "mailto");
        EXPECT_EQ(recorder.urls[0].path(), "support@example.com");
    }
    recorder.urls.clear();
    EXPECT_FALSE(brindle::Shell::openMail("  "));
    EXPECT_TRUE(recorder.urls.isEmpty());
}

TEST_F(ShellTest, OpensFoldersAsFileUrls)
{
    // Characters a shell would act on arrive untouched inside the URL.
    QString odd = folderOf("out put;$(touch pwned)'\"&");
    EXPECT_TRUE(brindle::Shell::openFolder(odd));
    ASSERT_EQ(recorder.urls.size(), 1);
    EXPECT_TRUE(recorder.urls[0].isLocalFile());
    // The URL may hold the odd characters percent-encoded; turning it back into a path must give
    // the same name.
    EXPECT_EQ(recorder.urls[0].toLocalFile(), odd);

    recorder.urls.clear();
    // This file exists but is not a folder. Passing a .desktop file to the desktop could start the
    // program it describes, so existence alone must not be enough.
    EXPECT_FALSE(brindle::Shell::openFolder(fileOf("program.desktop")));
    EXPECT_FALSE(brindle::Shell::openFolder(QString::fromStdString(dir.file("absent"))));
    EXPECT_FALSE(brindle::Shell::openFolder(""));
    EXPECT_TRUE(recorder.urls.isEmpty());
}

// The opener's own word reaches the caller when it cannot open the folder; a folder it opens
// gets no complaint. The fake openers record the address they were given.
TEST_F(ShellTest, AnOpenerThatCannotOpenTheFolderSaysWhy)
{
    const QString folder = folderOf("out put;$(x)");
    const QString got = QString::fromStdString(dir.file("got"));
    // When the opener fails, its error output is the reason. If it wrote none, one is built from
    // its file name and exit code: the script "silent failure" with exit 4 gives "silent failure
    // ended with code 4".
    struct Case {
        const char* name;
        const char* body; // of the opener; empty: no such program
        bool fails;
        QString why;
    } cases[] = {
        {"no file manager", "echo 'xdg-open: no method available' >&2\nexit 3", true, "xdg-open: no method available"},
        {"silent failure", "exit 4", true, "silent failure ended with code 4"},
        {"opened", "echo starting >&2\nexit 0", false, ""},
        {"missing", "", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString opener = QString::fromStdString(dir.file(c.name));
        if (*c.body) {
            // printf adds no newline, so the file holds exactly the argument. The stream closes
            // with the statement, which matters because Linux will not execute a file still open
            // for writing.
            std::ofstream(opener.toStdString()) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << got.toStdString() << "'\n"
                                                << c.body << "\n";
            QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // Otherwise the file left by an earlier case would end the wait for "opened" at once.
        QFile::remove(got);
        bool done = false, failed = false;
        QString why;
        brindle::Shell::openFolder(
            folder,
            [&](const QString& w) {
                failed = done = true;
                why = w;
            },
            opener);
        // A success says nothing: the opener's end is what the test waits for then.
        if (!c.fails)
            ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(got); }, 30000));
        else
            ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 30000));
        // One more turn of the event loop, so that a complaint already queued after a success is
        // seen by the next check.
        QTest::qWait(0);
        EXPECT_EQ(failed, c.fails);
        // The text after the opener's path is not fixed by the test, so only the start is
        // compared.
        if (!*c.body)
            EXPECT_TRUE(why.startsWith(opener)) << why.toStdString();
        else
            EXPECT_EQ(why, c.why);
        if (*c.body) {
            QFile f(got);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            // toLocalFile gives an empty string for a plain path, so this also proves that the
            // opener was handed a file URL.
            EXPECT_EQ(QUrl(QString::fromUtf8(f.readAll())).toLocalFile(), folder);
        }
    }
    EXPECT_TRUE(recorder.urls.isEmpty()) << "the opener, not the desktop's handler";

    bool failed = false;
    QString why;
    // /bin/true would succeed, so the failure can only come from the check of the folder. There is
    // no wait here: the callback has to run before openFolder returns.
    brindle::Shell::openFolder(
        QString::fromStdString(dir.file("absent")), [&](const QString& w) { failed = true, why = w; },
        QStringLiteral("/bin/true"));
    EXPECT_TRUE(failed) << "at once";
    EXPECT_EQ(why, "no such folder");
}

TEST_F(ShellTest, RevealFallsBackToTheFolderWithoutAFileManager)
{
    QString folder = folderOf("out");
    QString file = fileOf("out/clip.mp4");
    // A name that was never connected gives a connection object that is not connected, which
    // stands for a desktop without a session bus.
    QDBusConnection noBus("brindle-test-no-bus");
    ASSERT_FALSE(noBus.isConnected());
    brindle::Shell::revealFile(file, noBus);
    // The file was never made: revealing a file that has gone still opens the folder it was in.
    // Both fallbacks are recorded without a wait, so they happen inside the call.
    brindle::Shell::revealFile(folder + "/deleted.mp4", noBus);
    ASSERT_EQ(recorder.urls.size(), 2);
    EXPECT_EQ(recorder.urls[0].toLocalFile(), folder);
    EXPECT_EQ(recorder.urls[1].toLocalFile(), folder);
}

TEST_F(ShellTest, RevealAsksTheFileManagerOnTheBus)
{
    PrivateBus bus(dir.path().string());
    if (!bus.up())
        GTEST_SKIP() << "dbus-daemon is not available";
    QDBusConnection client = bus.connect("brindle-test-client");
    ASSERT_TRUE(client.isConnected());
    QString folder = folderOf("out dir");
    // The space and # test the encoding: a bare # in a URL would start a fragment and cut the path
    // short after "clip ".
    QString file = fileOf("out dir/clip #1.mp4");

    // Nobody owns the file manager's name yet: the folder opens instead.
    brindle::Shell::revealFile(file, client);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !recorder.urls.isEmpty(); }, 15000));
    ASSERT_EQ(recorder.urls.size(), 1);
    EXPECT_EQ(recorder.urls[0].toLocalFile(), folder);

    FakeFileManager manager;
    QDBusConnection service = bus.connect("brindle-test-file-manager");
    ASSERT_TRUE(service.registerObject("/org/freedesktop/FileManager1", &manager, QDBusConnection::ExportAllSlots));
    // The object is registered before the name is taken, so no caller can find the name owned with
    // nothing behind it.
    ASSERT_TRUE(service.registerService("org.freedesktop.FileManager1"));

    recorder.urls.clear();
    brindle::Shell::revealFile(file, client);
    // The caller and the fake share this thread, so the request is delivered only while the wait
    // turns the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !manager.shown.isEmpty(); }, 15000));
    ASSERT_EQ(manager.shown.size(), 1);
    EXPECT_EQ(QUrl(manager.shown[0]).toLocalFile(), file);
    EXPECT_TRUE(manager.shown[0].startsWith("file:///"));

    // A file manager that answers with an error also leads to the folder.
    manager.refuse = true;
    brindle::Shell::revealFile(file, client);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !recorder.urls.isEmpty(); }, 15000));
    // The list was last cleared before the accepted request, so a folder opened by that one as
    // well would be counted here.
    ASSERT_EQ(recorder.urls.size(), 1);
    EXPECT_EQ(recorder.urls[0].toLocalFile(), folder);
    service.unregisterService("org.freedesktop.FileManager1");
}

#include "ShellTest.moc"
