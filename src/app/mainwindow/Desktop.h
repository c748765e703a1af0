#pragma once
#include <functional>
#include <string>

namespace brindle {

// Where the main window and its features send web pages, mail, folders and files. Empty members
// are filled with the desktop's own programs by withDefaults(); tests put a log in their place.
struct Desktop {
    std::function<void(const std::string& url)> openUrl;
    std::function<void(const std::string& address)> openMail;
    std::function<void(const std::string& folder)> openFolder;
    std::function<void(const std::string& file)> revealFile;

    static Desktop withDefaults(Desktop desktop);
};

} // namespace brindle
