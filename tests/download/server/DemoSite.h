#pragma once
// Every outside party of the download road on one loopback server: the two relay pages (whose
// scripts turn a pasted address, the information answer and a button press into links), the
// services' video pages with their Open Graph lines, YouTube's information answer, the streams,
// the thumbnails and direct media links.
#include <string>
#include <utility>
#include <vector>

#include "LoopbackServer.h"

namespace loopback {

class DemoSite {
public:
    // `clip` is a real video file's bytes, `thumbnail` a JPEG's.
    DemoSite(Server& server, std::string clip, std::string thumbnail);

    // The settings keys ([Download] of the settings file) that point the program at this site.
    std::vector<std::pair<std::string, std::string>> settings() const;

    std::string youtubePage(const std::string& id = "demo1") const;
    std::string vimeoPage(const std::string& id = "424242") const;
    // A service page the relay finds nothing for.
    std::string emptyPage() const { return server_.url("/liveleak/view?i=nothing"); }
    std::string directLink() const { return server_.url("/files/Holiday%20clip.mp4"); }
    // A link whose file name comes from Content-Disposition (a hostile one).
    std::string dispositionLink() const { return server_.url("/get?id=7"); }
    const std::string& clip() const { return clip_; }

private:
    Server& server_;
    std::string clip_, thumbnail_;
};

} // namespace loopback
