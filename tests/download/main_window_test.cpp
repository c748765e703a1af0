// The whole road from the main window: the download button opens the link window, a service
// page is analysed and downloaded, the task becomes an ordinary task, and "Downloaded Videos"
// lists the file.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>

#include "DemoSite.h"
#include "DownloadFeature.h"
#include "DownloadFixture.h"
#include "DownloadNames.h"
#include "MainWindowTest.h"
#include "TVelLabel.h"
#include "TBrindle.h"
#include "TForm_download.h"
#include "TForm_downloadfile.h"
#include "WebRelay.h"

using namespace brindle;
using namespace brindle::download;

namespace {
// Initialised before main, and so ahead of mwtest::app(), which the test calls itself.
const bool prepared = [] {
    prepareWebEngine();
    return true;
}();
} // namespace

TEST(DownloadMainWindow, DownloadButtonToAReadyTaskAndTheDownloadsWindow)
{
    ASSERT_TRUE(prepared);
    mwtest::app();
    // Declared first and so destroyed last: the main window goes before the site, the server and
    // this folder.
    mwtest::ProgramFolderScope folder;
    loopback::Server server;
    loopback::DemoSite site(server, dltest::clipBytes(), dltest::jpegBytes());
    TBrindle w;
    ASSERT_EQ(w.create(), StartupFailure::None);
    // The service addresses must be stored before the link window is used, or the page would not
    // be recognised as one of the site's.
    for (const auto& [key, value] : site.settings())
        w.settings().setDownloadValue(key, value);
    w.downloads()->setTimings({0.05});
    w.show();

    {
        // The steps are handed over before the click, because OnClick returns only once the link
        // window has closed.
        testsupport::ModalGuard guard([&] {
            TForm_download* link = w.downloads()->linkWindow();
            link->Edit1()->setText(QString::fromStdString(site.vimeoPage()));
            link->Analyse();
            dltest::waitFor([&] { return !link->analysis().busy(); });
            // The relay lists MP4 first and FLV second, so index 1 picks the FLV stream.
            link->ComboBox1()->setCurrentIndex(1);
            link->Download();
        });
        emit w.downloadVideoButton()->OnClick();
        ASSERT_FALSE(guard.fired());
    }
    ASSERT_EQ(w.tasks().count(), 1);
    TDVDItem& t = w.tasks().at(0);
    EXPECT_TRUE(t.Downloading);
    EXPECT_EQ(t.SrcFormat, "FLV");
    EXPECT_TRUE(w.emptyListPicture()->isHidden());
    EXPECT_TRUE(w.clearButton()->isEnabled());
    ASSERT_TRUE(dltest::waitFor([&] { return w.downloads()->downloads().count() == 0; }));
    EXPECT_FALSE(t.Downloading) << t.DownloadState;
    // "Relay title: 424242/2" becomes Relay_title__424242_2, and the chosen index 1 is appended
    // before the rest of the output name.
    EXPECT_EQ(t.OutputBase, "Relay_title__424242_21_FLV_Output_2");
    EXPECT_TRUE(t.Ticked);
    EXPECT_TRUE(w.runButton()->isEnabled());

    // Stays at -1 if the steps below never run, which tells that case from an empty list.
    int listed = -1;
    {
        testsupport::ModalGuard guard([&] {
            TForm_downloadfile* files = w.downloads()->downloadsWindow();
            // After five seconds the count is taken as it is and the window closed, so a missing
            // file fails the test instead of hanging it.
            dltest::waitFor([&] { return files->scanned() && files->files().count() > 0; }, 5000);
            listed = files->files().count();
            files->reject();
        });
        w.downloadsMenu()->actions().front()->trigger();
        ASSERT_FALSE(guard.fired());
    }
    EXPECT_EQ(listed, 1);
}
