// Which addresses the link window analyses, and how: the sites as the settings store keeps them,
// read from a Se001.ini written before the sites became one table.
#include <gtest/gtest.h>

#include "DownloadSettings.h"
#include "Settings.h"
#include "TestSupport.h"

using namespace brindle;
using namespace brindle::download;

// Two host tables are built, one from a settings file kept with the tests and one from settings
// with nothing stored. Both go through analysisMode with a list of addresses, and each result must
// match the mode in its row. The relay and video info addresses are then checked against the same
// two tables, and the download limit against the stored file.
TEST(SiteRules, AddressesAreAnalysedByTheStoredHosts)
{
    const ServiceHosts stored =
        serviceHosts(Settings(testsupport::sourceDir() / "tests/download/data/sites-Se001.ini"));
    // Nothing writes a Se001.ini into this folder, so the second table holds only the defaults.
    testsupport::TempDir dir;
    const ServiceHosts defaults = serviceHosts(Settings(dir.path() / "Se001.ini"));
    struct Case {
        // A reference, so both host tables must outlive the list of cases.
        const ServiceHosts& hosts;
        const char* address;
        AnalysisMode mode;
    };
    const Case cases[] = {
        {stored, "http://127.0.0.1:8080/watch?v=abc", AnalysisMode::YouTube},
        {stored, "https://127.0.0.1:8080/watch?v=abc", AnalysisMode::YouTube},
        {stored, "see http://127.0.0.1:8080/watch?v=1 there", AnalysisMode::YouTube},
        {stored, "http://127.0.0.1:8080/vimeo/123", AnalysisMode::Page},
        {stored, "http://127.0.0.1:8080/vimeo", AnalysisMode::None},
        {stored, "http://www.liveleak.com/view?i=1", AnalysisMode::Page}, // its default kept
        {stored, "http://media.example.org:81/mc/watch/9/x", AnalysisMode::Page},
        {stored, "http://www.metacafe.com/watch/9", AnalysisMode::None}, // moved elsewhere
        {stored, "http://www.facebook.com/photo.php?v=1", AnalysisMode::None}, // an empty host: no site
        {stored, "ftp://127.0.0.1:8080/watch?v=1", AnalysisMode::None},
        {stored, "http://127.0.0.1:8080/watch?x=1", AnalysisMode::None},
        {defaults, "http://www.youtube.com/watch?v=1", AnalysisMode::YouTube},
        {defaults, "https://vimeo.com/1", AnalysisMode::Page},
        {defaults, "http://www.facebook.com/photo.php?v=1", AnalysisMode::Page},
        {defaults, "http://www.liveleak.com/view?i=1", AnalysisMode::Page},
        {defaults, "http://www.metacafe.com/watch/1/", AnalysisMode::Page},
        {defaults, "http://youtube.com/watch?v=1", AnalysisMode::None},
        {defaults, "http://www.metacafe.com/watch?v=1", AnalysisMode::None},
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports every failing address.
    for (const Case& c : cases)
        EXPECT_EQ(analysisMode(c.address, c.hosts), c.mode) << c.address;

    // With the stored file the two modes use relays on different hosts, so neither address can be
    // derived from the other.
    EXPECT_EQ(relayPageUrl(AnalysisMode::YouTube, stored), "http://relay.quillmoor.com/youtube.php");
    EXPECT_EQ(relayPageUrl(AnalysisMode::Page, stored), "http://127.0.0.1:8080/relay/download.php");
    EXPECT_EQ(stored.videoInfo, "http://127.0.0.1:8080/get_video_info?");
    EXPECT_EQ(relayPageUrl(AnalysisMode::Page, defaults), "http://relay.quillmoor.com/download.php");
    EXPECT_EQ(defaults.videoInfo, "http://www.youtube.com/get_video_info?");
    // The limit is read from Settings, not from ServiceHosts, so the file is loaded again.
    EXPECT_EQ(maxDownloads(Settings(testsupport::sourceDir() / "tests/download/data/sites-Se001.ini")), 3);
}
