/*
 * Tests the update check from its text rules up to its real windows. The first tests feed strings
 * to the version and update file readers, and dates to the schedule, which keeps its day count in
 * the settings. The middle ones run a controller against a local HTTP server and record the calls
 * it makes on its view, which start with "busy" and end with "idle". The last one joins the
 * controller to the real dialogs and presses their buttons. Fetches finish in the event loop, so a
 * test waits for checkFinished before it looks at the outcome.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include <functional>

#include <QApplication>
#include <QElapsedTimer>
#include <QComboBox>
#include <QLabel>
#include <QTimer>
#include <QSignalSpy>
#include <QTest>

#include "LoopbackHttp.h"
#include "QtTestSupport.h"
#include "Settings.h"
#include "TForm_Tips.h"
#include "TForm_option.h"
#include "TVelButton.h"
#include "UpdateCheck.h"
#include "UpdateController.h"
#include "UpdateFile.h"
#include "UpdateSchedule.h"
#include "UpdateWindows.h"

using brindle::Settings;
using brindle::UpdateController;
using namespace brindle::update;
using Kind = UpdateVerdict::Kind;

namespace {

TEST(UpdateFile, VersionLineIsAPlainDecimalWhateverTheLocale)
{
    struct Case {
        const char* text;
        double value;
    };
    // The whole text must be digits with at most one point between them; anything else reads as 0.
    // That covers forms a general number parser accepts, such as "1e3", "inf" and a leading space,
    // and also a trailing carriage return.
    const Case cases[] = {{"4.8", 4.8}, {"5", 5},    {"10.25", 10.25}, {"4.71", 4.71}, {"4,8", 0},
                          {"4.8\r", 0}, {" 4.8", 0}, {"", 0},          {"abc", 0},     {"inf", 0},
                          {"1e3", 0},   {"-5", 0},   {"4.8.1", 0},     {".", 0},       {"<html>", 0}};
    // A decimal-comma locale must not change how the file reads.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // setlocale() returns null when the system lacks this locale. The cases then run in the locale
    // already set, and a failure message leaves out the "(de_DE)" note.
    const bool comma = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(versionNumber(c.text), c.value) << '"' << c.text << '"' << (comma ? " (de_DE)" : "");
    // The locale belongs to the whole process, so later tests would inherit it. The name was
    // copied into a string because a later setlocale() call may overwrite the buffer it came from.
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(UpdateFile, VerdictAndAnnouncement)
{
    struct Case {
        std::string body;
        Kind kind;
        std::string announcement;
    };
    // The announcement is what lies between the first line and "<download>". A newer version
    // without that marker gives Nothing, while a first line that is no number counts as 0 and so
    // is not newer. "5.0\r" is such a line, which is why the file with Windows line ends gives
    // NoNewVersion. In the "<link>" case that gives "Ac", "A" is the first line and "c" the last
    // character before the marker. The binary case passes a length because the string would
    // otherwise end at its zero byte.
    const Case cases[] = {
        {"5.0\nBrindle 5.0 is out\n<download>http://x", Kind::NewVersion, "Brindle 5.0 is out\n"},
        {"5.0\n<download>", Kind::NewVersion, ""},
        {"5.0\nBrindle 5.0\nfaster\n<download>", Kind::NewVersion, "Brindle 5.0\nfaster\n"},
        // "<link>": the first line, then the last character.
        {"5.0\nNew: Brindle 5\nsee <link>here\n<download>", Kind::NewVersion, "New: Brindle 5\n"},
        {"5.0\nNew <link>X<download>", Kind::NewVersion, "New <link>X"},
        {"5.0\nA\n<link>Bc<download>", Kind::NewVersion, "Ac"},
        {"5.0\nBrindle 5.0 without the marker", Kind::Nothing, ""},
        {"5.0", Kind::Nothing, ""},
        {"4.71\nsame\n<download>", Kind::NoNewVersion, ""},
        {"4.5\nolder\n<download>", Kind::NoNewVersion, ""},
        {"garbage\n<download>", Kind::NoNewVersion, ""},
        {"5.0\r\nwindows lines\r\n<download>", Kind::NoNewVersion, ""},
        {"", Kind::NoNewVersion, ""},
        {std::string("5.0\nbin\0ary<download>", 19), Kind::Unreadable, ""},
    };
    for (const Case& c : cases) {
        const UpdateVerdict v = readUpdateFile(c.body);
        EXPECT_EQ(v.kind, c.kind) << c.body;
        EXPECT_EQ(v.announcement, c.announcement) << c.body;
    }
}

class UpdateSchedule : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    // Lies in a new, empty folder, so each test begins with no stored count or date. It is
    // declared after dir because its path is built from it.
    Settings settings{dir.path() / "Se001.ini"};
};

TEST_F(UpdateSchedule, CountsStartDaysNotCalendarDays)
{
    // First start with no settings file: the day is counted and stored; weekly is not due.
    EXPECT_FALSE(scheduleDue(settings, "2026-01-01", 7));
    // The first start itself counts as a day of use.
    EXPECT_EQ(settings.dateCount(), 1);
    EXPECT_EQ(settings.date(), "2026-01-01");
    // Looks at the raw key, to show that the count was written and is not just a default.
    EXPECT_TRUE(settings.ini().readRaw("Setup", "Date_count").has_value());
    // A second start on the same day counts nothing; days between starts count nothing.
    EXPECT_FALSE(scheduleDue(settings, "2026-01-01", 7));
    EXPECT_EQ(settings.dateCount(), 1);
    // Five new dates take the count from 1 to 6. The jump from January to February adds nothing,
    // because only days with a start are counted.
    for (int day = 2; day <= 6; ++day)
        EXPECT_FALSE(scheduleDue(settings, "2026-02-0" + std::to_string(day), 7));
    EXPECT_EQ(settings.dateCount(), 6);
    // The seventh day of use is due and restarts the count.
    EXPECT_TRUE(scheduleDue(settings, "2026-03-01", 7));
    EXPECT_EQ(settings.dateCount(), 0);
    // The date was stored along with the reset, so another start on that day neither counts nor is
    // due.
    EXPECT_FALSE(scheduleDue(settings, "2026-03-01", 7));
}

TEST_F(UpdateSchedule, EveryDayIsDueOnEachNewDay)
{
    // The count goes from 0 to 1 on the first start, which already meets the daily period. The
    // same date again adds nothing and is not due.
    EXPECT_TRUE(scheduleDue(settings, "2026-01-01", periodDays(0)));
    EXPECT_FALSE(scheduleDue(settings, "2026-01-01", periodDays(0)));
    EXPECT_TRUE(scheduleDue(settings, "2026-01-02", periodDays(0)));
    EXPECT_EQ(periodDays(1), 7);
    EXPECT_EQ(periodDays(2), 30);
}

// Records what the check shows, in order.
struct RecordingView : brindle::UpdateView {
    // The order matters, since the tests compare the whole list and not just whether a call was
    // made.
    std::vector<std::string> calls;
    // Stands in for the main window's visibility, which the controller asks for through
    // mainWindowShowing().
    bool mainShowing = true;
    void setChecking(bool checking) override { calls.push_back(checking ? "busy" : "idle"); }
    bool mainWindowShowing() const override { return mainShowing; }
    void showNewVersion(const QString& text) override { calls.push_back("new:" + text.toStdString()); }
    void showNoNewVersion() override { calls.push_back("nonew"); }
    void showServerUnavailable() override { calls.push_back("server"); }
    void showNetworkFailed() override { calls.push_back("network"); }
};

class UpdateCheck : public ::testing::Test {
protected:
    // Serves `response` as the update file and runs one check; returns what was shown.
    std::vector<std::string> check(const QByteArray& response, UpdateController::Origin origin, bool mainShowing = true)
    {
        http.route("/update/brindle/up.txt", response);
        view.mainShowing = mainShowing;
        view.calls.clear();
        // Each call makes a new controller, while the server, the view and the settings are shared
        // by the calls within one test.
        UpdateController controller(settings, view, http.base());
        controller.setTimeout(timeoutMs);
        // Connected before the check starts, so that its signal cannot be missed.
        QSignalSpy done(&controller, &UpdateController::checkFinished);
        controller.checkNow(origin);
        EXPECT_TRUE(controller.checking());
        // wait() only sees signals that come after it is called, so the count is looked at first
        // in case the check is already done.
        EXPECT_TRUE(done.count() == 1 || done.wait(10000));
        EXPECT_FALSE(controller.checking());
        return view.calls;
    }

    QApplication& app = testsupport::qtApp(); // before the server, which needs its event loop
    testsupport::TempDir dir;
    Settings settings{dir.path() / "Se001.ini"};
    testsupport::LoopbackHttp http;
    RecordingView view;
    // A test can lower this before it calls check(), which hands it to the new controller.
    int timeoutMs = 5000;
};

using Calls = std::vector<std::string>;
// The origin decides which failures are shown: a failed fetch is reported only for a check made by
// hand, while an unusable reply from the server is reported for both.
const auto ByHand = UpdateController::Origin::ByHand;
const auto Automatic = UpdateController::Origin::Automatic;

TEST_F(UpdateCheck, WhatEachReplyShows)
{
    using H = testsupport::LoopbackHttp;
    struct Case {
        const char* name;
        QByteArray response;
        UpdateController::Origin origin;
        Calls shown; // between "busy" and "idle"
    };
    // The program's own version lies at or above 4.71 and below 4.8, as the "same" and "link"
    // cases show. A reply without a Content-Length counts as a failed fetch even when its text is
    // complete. An error status or a zero byte in the body counts as a server fault instead.
    const Case cases[] = {
        {"newer", H::ok("5.0\nBrindle 5.0 is here\n<download>"), ByHand, {"new:Brindle 5.0 is here\n"}},
        {"newer, automatic", H::ok("5.0\nBrindle 5.0\n<download>"), Automatic, {"new:Brindle 5.0\n"}},
        {"link", H::ok("4.8\nBrindle 4.8 <link>\nhttp://x/\n<download>"), ByHand, {"new:Brindle 4.8 <link>\n"}},
        {"same", H::ok("4.71\nnothing new\n<download>"), ByHand, {"nonew"}},
        {"same, automatic", H::ok("4.71\n<download>"), Automatic, {"nonew"}},
        {"older", H::ok("3.2\n<download>"), ByHand, {"nonew"}},
        {"garbage first line", H::ok("version five\n<download>"), ByHand, {"nonew"}},
        {"no download marker", H::ok("5.0\nBrindle 5.0"), ByHand, {}},
        {"no Content-Length", H::withoutLength("5.0\nBrindle 5.0\n<download>"), ByHand, {"network"}},
        {"no Content-Length, automatic", H::withoutLength("5.0\n<download>"), Automatic, {}},
        {"error status", H::status(404), ByHand, {"server"}},
        {"error status, automatic", H::status(500), Automatic, {"server"}},
        {"binary body", H::ok(QByteArray("5.0\n\0\0\0<download>", 16)), ByHand, {"server"}},
    };
    for (const Case& c : cases) {
        // "idle" comes after the window call, so the busy state lasts until the view has shown its
        // result.
        Calls expected{"busy"};
        expected.insert(expected.end(), c.shown.begin(), c.shown.end());
        expected.push_back("idle");
        EXPECT_EQ(check(c.response, c.origin), expected) << c.name;
    }
    // The request names the program and asks for the bytes as stored.
    EXPECT_TRUE(http.lastRequest().contains("User-Agent: test_options")) << http.lastRequest().toStdString();
    EXPECT_TRUE(http.lastRequest().contains("Accept-Encoding: identity"));
}

TEST_F(UpdateCheck, NoNewVersionWindowOnlyWhileTheMainWindowShows)
{
    // The same reply gives "nonew" above, where the main window is showing.
    EXPECT_EQ(check(testsupport::LoopbackHttp::ok("4.71\n<download>"), Automatic, false), (Calls{"busy", "idle"}));
}

TEST_F(UpdateCheck, StatedLengthBoundsTheBodyAndRedirectsAreFollowed)
{
    // The server says 17 bytes and sends more: the rest is not part of the file.
    QByteArray cut = "HTTP/1.1 200 OK\r\nContent-Length: 17\r\nConnection: close\r\n\r\n5.0\nBrindle 5.0\nXX<download>";
    // "5.0\n" is 4 bytes and "Brindle 5.0\n" is 12, so 17 bytes end after the first X. The version
    // is newer but there is no "<download>", and nothing is shown.
    EXPECT_EQ(check(cut, ByHand), (Calls{"busy", "idle"})); // the marker lies past the length
    http.route("/moved/up.txt", testsupport::LoopbackHttp::ok("5.1\nmoved\n<download>"));
    EXPECT_EQ(check(testsupport::LoopbackHttp::redirect("/moved/up.txt"), ByHand),
              (Calls{"busy", "new:moved\n", "idle"}));
    // A redirect loop ends as a failed fetch.
    http.route("/loop", testsupport::LoopbackHttp::redirect("/loop"));
    EXPECT_EQ(check(testsupport::LoopbackHttp::redirect("/loop"), ByHand), (Calls{"busy", "network", "idle"}));
}

TEST_F(UpdateCheck, StallingServerGivesUpWithinTheTimeOut)
{
    timeoutMs = 600;
    QElapsedTimer clock;
    clock.start();
    // An empty response makes the server accept the request and stay silent, so only the
    // controller's time-out can end the check.
    EXPECT_EQ(check(QByteArray(), ByHand), (Calls{"busy", "network", "idle"}));
    // Far above the 600 ms time-out to allow for a slow machine, yet below the 10 seconds that
    // check() would wait.
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(check(QByteArray(), Automatic), (Calls{"busy", "idle"}));
}

TEST_F(UpdateCheck, UnreachableSiteAndASecondPressWhileChecking)
{
    // Nothing listens on port 1.
    UpdateController controller(settings, view, "http://127.0.0.1:1");
    QSignalSpy done(&controller, &UpdateController::checkFinished);
    controller.checkNow(ByHand);
    controller.checkNow(ByHand); // ignored while the first runs
    // A second check would have added another "busy".
    EXPECT_EQ(view.calls, Calls{"busy"});
    ASSERT_TRUE(done.wait(10000));
    QCoreApplication::processEvents(); // a second check queued behind the first would start here
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(view.calls, (Calls{"busy", "network", "idle"}));
    view.calls.clear();
    UpdateController notWeb(settings, view, "file:///etc");
    // An address that is not a web address fails before checkNow() returns, so there is no signal
    // to wait for.
    notWeb.checkNow(ByHand);
    EXPECT_EQ(view.calls, (Calls{"busy", "network", "idle"}));
}

TEST_F(UpdateCheck, FirstShowChecksOnlyWhenDueAndSwitchedOn)
{
    http.route("/update/brindle/up.txt", testsupport::LoopbackHttp::ok("4.71\n<download>"));
    UpdateController controller(settings, view, http.base());
    QSignalSpy done(&controller, &UpdateController::checkFinished);
    controller.firstShow(true, 1, "2026-01-01"); // weekly, first day of use
    EXPECT_FALSE(controller.checking());
    controller.firstShow(false, 0, "2026-01-02"); // due, but switched off: the count restarts
    EXPECT_FALSE(controller.checking());
    EXPECT_EQ(settings.dateCount(), 0);
    // The switched-off start set the count to 0, so this new day makes it 1 and the daily check is
    // due again.
    controller.firstShow(true, 0, "2026-01-03");
    ASSERT_TRUE(controller.checking());
    ASSERT_TRUE(done.wait(10000));
    EXPECT_EQ(view.calls, (Calls{"busy", "nonew", "idle"}));
    // Only the third call reached the server; the first two sent nothing.
    EXPECT_EQ(http.requests(), 1);
}

// Runs `action` once `window` is up modally; a guard closes any modal window left after 20 s.
class WhenShown {
public:
    // Create it before the step that opens the window, and keep it alive until that window has
    // closed. The timers also run in the window's own event loop, which is how the action gets in
    // while the caller is blocked.
    WhenShown(QWidget* window, std::function<void()> action)
    {
        poll_.setInterval(10);
        QObject::connect(&poll_, &QTimer::timeout, [this, window, action] {
            if (QApplication::activeModalWidget() != window)
                return;
            // Stopped before the action, which may run the event loop itself and would otherwise
            // be started again by the next tick.
            poll_.stop();
            ran_ = true;
            action();
        });
        poll_.start();
        guard_.setSingleShot(true);
        QObject::connect(&guard_, &QTimer::timeout, [] {
            // Loops because closing one modal window can leave another one active beneath it.
            while (QWidget* w = QApplication::activeModalWidget())
                w->close();
        });
        guard_.start(20000);
    }
    bool ran() const { return ran_; }

private:
    QTimer poll_, guard_;
    bool ran_ = false;
};

// The real windows: the check's buttons are off while it runs and back after a stall; the
// windows show the texts.
TEST_F(UpdateCheck, RealWindowsAndButtons)
{
    // Must be declared before the widgets that take it as parent. They are destroyed first and
    // leave its list of children; in the other order it would delete objects that live on the
    // stack.
    QWidget main;
    main.resize(950, 599);
    main.show();
    brindle::TForm_Tips tips(&main);
    brindle::TForm_option options(settings, &main);
    QWidget topButton(&main);
    brindle::UpdateCheck update(settings, &main, &tips, &options, &topButton, http.base());
    brindle::UpdateWindows& windows = update.windows();
    UpdateController& controller = update.controller();
    // Two of the checks below run into this time-out, so it is kept short.
    controller.setTimeout(500);

    // A stalled automatic check: the button is off while it waits, back after, nothing shown.
    http.route("/update/brindle/up.txt", QByteArray());
    QSignalSpy done(&controller, &UpdateController::checkFinished);
    controller.checkNow(Automatic);
    EXPECT_FALSE(options.CheckNowButton()->isEnabled());
    EXPECT_FALSE(topButton.isEnabled());
    // The busy state also sets a wait cursor for the whole application, which has to be gone again
    // afterwards.
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    ASSERT_TRUE(done.wait(10000));
    EXPECT_TRUE(options.CheckNowButton()->isEnabled());
    EXPECT_TRUE(topButton.isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // By hand: the message dialog carries the network text.
    QString tipsText;
    {
        WhenShown when(&tips, [&] {
            tipsText = tips.Text();
            QTest::mouseClick(tips.OkButton(), Qt::LeftButton, {}, QPoint(4, 4));
        });
        // Goes through the dialog's signal instead of calling the controller, so the connection
        // between them is tested too. The route still stalls, which is what produces the network
        // text.
        emit options.CheckNow();
        ASSERT_TRUE(done.wait(10000));
        EXPECT_TRUE(when.ran());
    }
    EXPECT_EQ(tipsText, UpdateController::NetworkFailedText);

    // A newer version: the announcement in the new-version window, which stays on top.
    http.route("/update/brindle/up.txt", testsupport::LoopbackHttp::ok("5.0\nBrindle 5.0 is ready\n<download>"));
    brindle::TForm_havenew* haveNew = windows.NewVersionWindow();
    QString announced;
    bool onTop = false;
    {
        WhenShown when(haveNew, [&] {
            announced = haveNew->AnnouncementLabel()->text();
            // Read while the window is up, because it is closed by the click that follows.
            onTop = haveNew->windowFlags().testFlag(Qt::WindowStaysOnTopHint) && haveNew->size() == QSize(500, 236);
            QTest::mouseClick(haveNew->BottomCloseButton(), Qt::LeftButton, {}, QPoint(4, 4));
        });
        controller.checkNow(ByHand);
        ASSERT_TRUE(done.wait(10000));
        EXPECT_TRUE(when.ran());
    }
    EXPECT_EQ(announced, "Brindle 5.0 is ready\n");
    EXPECT_TRUE(onTop);
    EXPECT_FALSE(haveNew->isVisible());
    EXPECT_TRUE(options.CheckNowButton()->isEnabled());

    // Same version, on the first show with the daily period: the no-new-version window; its OK
    // button closes it.
    http.route("/update/brindle/up.txt", testsupport::LoopbackHttp::ok("4.71\n<download>"));
    // Index 0 is the daily period. No day has been counted in these settings yet, so FirstShow()
    // finds the check due at once.
    options.UpdateFrequencyBox()->setCurrentIndex(0);
    brindle::TForm_nonew* noNew = windows.NoNewVersionWindow();
    {
        WhenShown when(noNew, [&] { QTest::mouseClick(noNew->OkButton(), Qt::LeftButton, {}, QPoint(4, 4)); });
        update.FirstShow();
        EXPECT_TRUE(controller.checking());
        ASSERT_TRUE(done.wait(10000));
        // The window appears for this automatic check only because main is showing.
        EXPECT_TRUE(when.ran());
    }
    EXPECT_FALSE(noNew->isVisible());
}

} // namespace
