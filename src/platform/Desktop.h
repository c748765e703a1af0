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

    // What the desktop could not open goes to `report` as a message naming the address or
    // folder, so the user can open it by hand.
    static Desktop withDefaults(Desktop desktop, std::function<void(const std::string& message)> report);
};

// The messages of what could not be opened.
std::string cannotOpenPageText(const std::string& url);
std::string cannotOpenMailText(const std::string& address);
// `why` is what the desktop said went wrong, when it said anything.
std::string cannotOpenFolderText(const std::string& folder, const std::string& why = {});

} // namespace brindle
