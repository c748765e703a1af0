// The link window with its real embedded browser against the loopback site: both analysis
// procedures, the direct-link road, the download button's checks and its refusals.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>

#include "DemoSite.h"
#include "DownloadFixture.h"
#include "DownloadNames.h"
#include "DownloadSettings.h"
#include "IniFile.h"
#include "Settings.h"
#include "TForm_download.h"
#include "TVelButton.h"
#include "TaskList.h"
#include "WebRelay.h"

using namespace brindle;
using namespace brindle::download;
namespace fs = std::filesystem;

namespace {

// The browser's switches must be in place before the application starts.
const bool prepared = [] {
    prepareWebEngine();
    return true;
}();

// The site's addresses as the program reads them: through the settings store.
ServiceHosts hostsOf(const loopback::DemoSite& site)
{
    Settings settings;
    for (const auto& [key, value] : site.settings())
        settings.setDownloadValue(key, value);
    return serviceHosts(settings);
}

struct LinkWindowTest : ::testing::Test {
    testsupport::ProgramFolderScope folder;
    loopback::Server server;
    loopback::DemoSite site{server, dltest::clipBytes(), dltest::jpegBytes()};
    dltest::RecordingHost host;
    CookieJar jar;
    TaskList tasks;
    std::unique_ptr<DownloadList> downloads;
    std::unique_ptr<TForm_download> window;
    std::vector<std::string> messages;
    int maxTasks = 5;

    static void SetUpTestSuite()
    {
        ASSERT_TRUE(prepared);
        testsupport::qtApp();
        ASSERT_TRUE(engine::engineLoad());
    }
    void SetUp() override
    {
        downloads = std::make_unique<DownloadList>(host, &jar);
        window = std::make_unique<TForm_download>(nullptr, &jar, hostsOf(site), AnalysisTimings{0.05});
        window->setMessenger([this](const std::string& m) { messages.push_back(m); });
        window->setDirectExtensions({"mp4", "avi", "flv", "mkv"});
        window->setDownloadContext([this] { return LinkAnalysis::DownloadContext{&tasks, downloads.get(), maxTasks}; });
        window->show();
    }
    void TearDown() override
    {
        window.reset();
        downloads.reset();
        server.stop();
    }

    // Analyses `address` and waits for "Finish." or "Stop".
    void analyse(const std::string& address)
    {
        window->Edit1()->setText(QString::fromStdString(address));
        messages.clear();
        window->Analyse();
        ASSERT_TRUE(dltest::waitFor([&] { return !window->analysis().busy(); }, 30000));
    }
    std::vector<std::string> shownQualities() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < window->ComboBox1()->count(); ++i)
            out.push_back(window->ComboBox1()->itemText(i).toStdString());
        return out;
    }
};

} // namespace

TEST_F(LinkWindowTest, YouTubePageThroughTheRelayToAReadyTask)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("the user's own clipboard"));
    EXPECT_TRUE(window->addressShowsPlaceholder());
    EXPECT_EQ(window->Edit1()->text().toStdString(), AddressPlaceholder);
    EXPECT_FALSE(window->DownloadButton()->isEnabled());

    analyse("Have a look: " + site.youtubePage()); // the service text may come after other words
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(window->statusText().toStdString(), FinishText);
    EXPECT_EQ(window->progress(), 100);
    // The stream whose probe answers 400 is left out.
    EXPECT_EQ(shownQualities(), (std::vector<std::string>{"MP4, 360P", "MP4, 720P"}));
    EXPECT_TRUE(window->ComboBox1()->isVisible());
    EXPECT_TRUE(window->DownloadButton()->isEnabled());
    EXPECT_EQ(window->analysis().title(), "Demo_clip__part_1_2");
    EXPECT_TRUE(window->analysis().thumbnailLoaded());
    // The address went into the page through its document; the clipboard is the user's.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("the user's own clipboard"));

    window->ComboBox1()->setCurrentIndex(1);
    window->Download();
    ASSERT_EQ(tasks.count(), 1);
    TDVDItem& t = tasks.at(0);
    EXPECT_TRUE(t.Downloading);
    EXPECT_EQ(t.OutputBase, "Demo_clip__part_1_21");
    EXPECT_EQ(t.SrcFormat, "MP4");
    EXPECT_EQ(t.SourceSizeText, std::to_string(dltest::clipBytes().size()));
    EXPECT_EQ(t.Thumbnail.width, 130);
    EXPECT_FALSE(window->isVisible()); // the window closes
    ASSERT_TRUE(dltest::waitFor([&] { return downloads->count() == 0; }));
    EXPECT_FALSE(t.Downloading) << t.DownloadState;
    EXPECT_EQ(t.SourcePath, (downloadFolder() / "Demo_clip__part_1_21.MP4").string());
    EXPECT_EQ(IniFile(downloadRecordsFile()).readString(DownloadIniSection, "Demo_clip__part_1_21.MP4", ""),
              "Have a look: " + site.youtubePage());

    // The same stream again is refused; another quality is a download of its own.
    window->show();
    window->Download();
    EXPECT_EQ(messages, std::vector<std::string>{TaskExistsText});
    window->ComboBox1()->setCurrentIndex(0);
    window->Download();
    EXPECT_EQ(tasks.count(), 2);
}

TEST_F(LinkWindowTest, OtherServicesReadLabelsTitleAndThumbnailFromTheRelay)
{
    analyse(site.vimeoPage());
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(window->analysis().mode(), AnalysisMode::Page);
    EXPECT_EQ(shownQualities(), (std::vector<std::string>{"MP4, 720P", "FLV, 360P"}));
    EXPECT_EQ(window->analysis().streams().size(), 2u);
    EXPECT_EQ(window->analysis().title(), "Relay_title__424242_2");
    EXPECT_TRUE(window->analysis().thumbnailLoaded());
    EXPECT_EQ(window->statusText().toStdString(), FinishText);

    // Two downloads of the same name: the second gets the first free suffix.
    window->Download();
    ASSERT_EQ(tasks.count(), 1);
    const fs::path first = downloadFolder() / "Relay_title__424242_20.MP4";
    tasks.at(0).MediaUrl = "elsewhere"; // as if it came from another stream
    window->Download();
    ASSERT_EQ(tasks.count(), 2);
    EXPECT_EQ(tasks.at(1).OutputBase, "Relay_title__424242_20_(1)");
    ASSERT_TRUE(dltest::waitFor([&] { return downloads->count() == 0; }));
    EXPECT_TRUE(fs::exists(first));
    EXPECT_TRUE(fs::exists(downloadFolder() / "Relay_title__424242_20_(1).MP4"));
}

TEST_F(LinkWindowTest, DirectLinksTakeTheSameRoad)
{
    analyse(site.directLink());
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(window->analysis().direct());
    EXPECT_EQ(shownQualities(), (std::vector<std::string>{"mp4, Direct link"}));
    window->Download();
    ASSERT_EQ(tasks.count(), 1);
    EXPECT_EQ(tasks.at(0).OutputBase, "Holiday_clip");

    // A hostile Content-Disposition name stays a plain name in the folder.
    window->show();
    analyse(site.dispositionLink());
    window->Download();
    ASSERT_EQ(tasks.count(), 2);
    EXPECT_EQ(tasks.at(1).OutputBase, "na_me");
    ASSERT_TRUE(dltest::waitFor([&] { return downloads->count() == 0; }));
    EXPECT_FALSE(tasks.at(0).Downloading);
    EXPECT_FALSE(tasks.at(1).Downloading);
    EXPECT_EQ(fs::path(tasks.at(1).SourcePath).parent_path(), downloadFolder());
}

TEST_F(LinkWindowTest, RefusalsAndFailuresShowTheirTexts)
{
    struct Case {
        std::string address;
        std::string message;
        std::string status;
    } cases[] = {
        {"just some words", InvalidUrlText, ""},
        {"http://localhost:" + std::to_string(server.port()) + "/watch?v=1", InvalidUrlText, StopText}, // another host
        {server.url("/nothing.html"), InvalidUrlText, StopText},
        {site.emptyPage(), NetworkErrorText, StopText}, // the relay lists nothing
        // A link that fails says how.
        {server.url("/loop.mp4"), std::string(InvalidUrlText) + " (more than 10 redirects)", StopText},
        {server.url("/local.mp4"),
         std::string(InvalidUrlText) + " (a redirect to file:///etc/passwd, which is not followed)", StopText},
    };
    server.route("/loop.mp4",
                 [&](const loopback::Request&) { return loopback::Response::redirect(server.url("/loop.mp4")); });
    server.route("/local.mp4",
                 [](const loopback::Request&) { return loopback::Response::redirect("file:///etc/passwd"); });
    for (const Case& c : cases) {
        window->setStatus(0, "");
        analyse(c.address);
        EXPECT_EQ(messages, std::vector<std::string>{c.message}) << c.address;
        if (!c.status.empty()) {
            EXPECT_EQ(window->statusText().toStdString(), c.status) << c.address;
        }
        EXPECT_FALSE(window->DownloadButton()->isEnabled()) << c.address;
        EXPECT_TRUE(window->AnalyseButton()->isEnabled()) << c.address;
    }

    // A stream over 2 GiB is too large, and says so rather than "already downloaded".
    server.route("/huge.mp4", [](const loopback::Request&) {
        loopback::Response r = loopback::Response::text("", "video/mp4");
        r.send = loopback::Response::Send::Announce;
        r.announced = int64_t(3) << 30;
        return r;
    });
    analyse(server.url("/huge.mp4"));
    EXPECT_TRUE(messages.empty());
    window->Download();
    EXPECT_EQ(messages, std::vector<std::string>{TooLargeText});
    EXPECT_EQ(tasks.count(), 0);
    messages.clear();

    // "Max Tasks" 1 with one download running.
    maxTasks = 1;
    analyse(site.vimeoPage("big"));
    server.route("/stream/", [](const loopback::Request&) {
        loopback::Response r = loopback::Response::text(std::string(2000000, 'v'), "video/mp4");
        return r;
    });
    window->Download();
    ASSERT_EQ(downloads->count(), 1);
    window->show();
    messages.clear();
    window->ComboBox1()->setCurrentIndex(1);
    window->Download();
    EXPECT_EQ(messages, std::vector<std::string>{MaxTasksText});
}

// "Max Tasks" as the store keeps it (one less than the number), and values the options dialog
// never writes: those count as the default rather than allowing no download at all.
TEST(DownloadSettings, MaxTasksIsOneToFive)
{
    testsupport::TempDir dir;
    const fs::path file = dir.path() / "Se001.ini";
    const struct {
        const char* stored; // nullptr: no key
        int max;
    } cases[] = {{nullptr, 5}, {"0", 1}, {"2", 3}, {"4", 5}, {"-1", 5}, {"5", 5}, {"x", 5}};
    for (const auto& c : cases) {
        fs::remove(file);
        if (c.stored)
            std::ofstream(file) << "[Setup]\r\nDownload_Thread=" << c.stored << "\r\n";
        EXPECT_EQ(maxDownloads(Settings(file)), c.max) << (c.stored ? c.stored : "no key");
    }
}
