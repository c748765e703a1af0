// The update check as the main window runs it: the schedule at the first show and the top bar's
// "Check Update", against a loopback site.
#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>

#include "IniFile.h"
#include "LoopbackHttp.h"
#include "MainWindowTest.h"
#include "TBrindle.h"
#include "UpdateCheck.h"
#include "UpdateSchedule.h"

using namespace brindle;
using namespace mwtest;

namespace {

// Presses `press` on `window` once it is up modally; records that it was.
struct PressWhenShown {
    PressWhenShown(QWidget* window, std::function<QWidget*()> press)
    {
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [this, window, press] {
            if (QApplication::activeModalWidget() != window)
                return;
            poll.stop();
            shown = true;
            QTest::mouseClick(press(), Qt::LeftButton, {}, QPoint(4, 4));
        });
        poll.start();
    }
    QTimer poll;
    bool shown = false;
};

TEST(UpdateHook, FirstShowOnADueDayAndTheTopBarButton)
{
    AppUser user;
    ProgramFolderScope folder;
    testsupport::LoopbackHttp http;
    http.route("/update/brindle/up.txt", testsupport::LoopbackHttp::ok("4.71\n<download>"));
    IniFile ini(folder.path() / "Se001.ini");
    ini.writeString("Vendor", "Site", http.base().toStdString());
    ini.writeInt("Setup", "Autoupdata", 0); // every day
    ini.writeString("Setup", "Date", "2010-02-02");

    TBrindle window;
    TBrindle::Desktop d;
    d.openUrl = d.openMail = d.openFolder = d.revealFile = [](const std::string&) {};
    window.setDesktop(std::move(d));
    ASSERT_EQ(window.create(), StartupFailure::None);
    window.createOptionsDialog();
    window.createMessageDialog();
    ASSERT_NE(window.updateCheck(), nullptr);
    UpdateCheck& update = *window.updateCheck();
    QSignalSpy done(&update.controller(), &UpdateController::checkFinished);

    // The first show counts the new day, which is due every day: the same version is reported.
    {
        TForm_nonew* noNew = update.windows().NoNewVersionWindow();
        PressWhenShown ok(noNew, [noNew] { return noNew->OkButton(); });
        window.show();
        ASSERT_TRUE(done.wait(10000));
        EXPECT_TRUE(ok.shown);
    }
    EXPECT_EQ(ini.readString("Setup", "Date", ""), update::todayText());
    EXPECT_EQ(ini.readInt("Setup", "Date_count", -1), 0);

    // "Check Update": a newer version is announced.
    http.route("/update/brindle/up.txt", testsupport::LoopbackHttp::ok("5.0\nBrindle 5.0\n<download>"));
    TForm_havenew* haveNew = update.windows().NewVersionWindow();
    {
        PressWhenShown close(haveNew, [haveNew] { return haveNew->BottomCloseButton(); });
        QTest::mouseClick(window.topButton(TBrindle::CheckUpdate), Qt::LeftButton, {}, QPoint(4, 4));
        ASSERT_TRUE(done.wait(10000));
        EXPECT_TRUE(close.shown);
    }
    EXPECT_EQ(haveNew->AnnouncementLabel()->text(), "Brindle 5.0\n");
    EXPECT_TRUE(window.topButton(TBrindle::CheckUpdate)->isEnabled());
    EXPECT_EQ(http.requests(), 2);
}

} // namespace
