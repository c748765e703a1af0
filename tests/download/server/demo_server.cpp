// brindle-demo-server: the loopback site of the download tests as a program, so a person (or a
// benchmark) can walk the whole download road without the internet.
//   brindle-demo-server --clip CLIP.mp4 --thumb THUMB.jpg [--settings Se001.ini] [--big BYTES]
// prints the addresses to try and serves until it is interrupted.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "DemoSite.h"

namespace {

volatile std::sig_atomic_t stop = 0;
void onSignal(int) { stop = 1; }

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Writes the [Download] keys into a settings file, keeping every other line.
void writeSettings(const std::string& path, const std::vector<std::pair<std::string, std::string>>& keys)
{
    std::ifstream in(path);
    std::string line, out;
    bool inDownload = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '[')
            inDownload = line == "[Download]";
        if (!inDownload)
            out += line + "\r\n";
    }
    out += "[Download]\r\n";
    for (const auto& [k, v] : keys)
        out += k + "=" + v + "\r\n";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << out;
}

} // namespace

int main(int argc, char** argv)
{
    std::string clip, thumb, settings;
    long long big = 20 * 1024 * 1024;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--clip")
            clip = argv[i + 1];
        else if (a == "--thumb")
            thumb = argv[i + 1];
        else if (a == "--settings")
            settings = argv[i + 1];
        else if (a == "--big")
            big = std::atoll(argv[i + 1]);
    }
    if (clip.empty() || thumb.empty()) {
        std::cerr << "usage: brindle-demo-server --clip CLIP --thumb JPEG [--settings Se001.ini] [--big BYTES]\n";
        return 2;
    }
    loopback::Server server;
    loopback::DemoSite site(server, readAll(clip), readAll(thumb));
    // A plain large file for timing downloads against other clients.
    const std::string bigBody(static_cast<size_t>(big), 'b');
    server.route("/big.bin", [&](const loopback::Request&) { return loopback::Response::text(bigBody, "video/mp4"); });
    if (!settings.empty())
        writeSettings(settings, site.settings());
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::cout << "port " << server.port() << "\n"
              << "youtube " << site.youtubePage() << "\n"
              << "vimeo " << site.vimeoPage() << "\n"
              << "direct " << site.directLink() << "\n"
              << "big " << server.url("/big.bin") << "\n"
              << std::flush;
    while (!stop)
        ::pause();
    server.stop();
    return 0;
}
