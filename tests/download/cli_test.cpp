// brindle-cli --download as a separate process against the loopback site: a service page and a
// direct link are downloaded and converted; a page of no service fails with its message.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "DemoSite.h"
#include "DownloadFixture.h"

namespace fs = std::filesystem;

TEST(DownloadCli, DownloadsAndConvertsServicePagesAndDirectLinks)
{
    testsupport::TempDir dir;
    const fs::path built = BRINDLE_PROGRAM_DIR;
    const fs::path prog = dir.path() / "program";
    fs::create_directories(prog / "OutputVideo");
    fs::copy_file(built / "brindle-cli", prog / "brindle-cli"); // the program folder is the executable's
    fs::copy_file(built / "brindle-cli-web", prog / "brindle-cli-web"); // which it becomes for --download
    fs::copy_file(built / "format.dat", prog / "format.dat");
    loopback::Server server;
    loopback::DemoSite site(server, dltest::clipBytes(), dltest::jpegBytes());
    {
        std::ofstream ini(prog / "Se001.ini");
        ini << "[Setup]\r\nOutputDIR=" << (prog / "OutputVideo").string() << "/\r\n[Download]\r\n";
        for (const auto& [k, v] : site.settings())
            ini << k << "=" << v << "\r\n";
    }
    const std::string cli = testsupport::quote((prog / "brindle-cli").string());
    std::string out;
    const int status = testsupport::run(
        cli + " --profile 0 --quality 1 --download " + testsupport::quote(site.vimeoPage()) + " 2>&1", &out);
    EXPECT_EQ(status, 0) << out;
    EXPECT_TRUE(fs::exists(prog / "Download_Video" / "Relay_title__424242_21.FLV")) << out;
    const fs::path converted = prog / "OutputVideo" / "Relay_title__424242_21_FLV_Output_1.mp4";
    ASSERT_TRUE(fs::exists(converted)) << out;
    EXPECT_EQ(testsupport::probe(converted.string(), "stream=codec_type", "v:0"), "video");

    out.clear();
    const int refused = testsupport::run(cli + " --download " + testsupport::quote(server.url("/nothing.html")) +
                                             " --download " + testsupport::quote(site.directLink()) + " 2>&1",
                                         &out);
    EXPECT_EQ(refused, 1) << out; // the direct link converted, the other address did not
    EXPECT_NE(out.find("Invalid URL!"), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(prog / "OutputVideo" / "Holiday_clip_mp4_Output_1.mp4")) << out;
}
