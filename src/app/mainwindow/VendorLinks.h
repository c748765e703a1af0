#pragma once
#include <string>

#include "IniFile.h"

namespace brindle {

// The vendor's addresses the top bar, the main menu, the help center and the about window
// open. Kept in section [Vendor] of the settings file so a distributor can point them at its
// own pages; every key falls back to the default below. Read on the user-interface thread.
struct VendorLinks {
    std::string site; // web site, no trailing slash
    std::string facebook;
    std::string twitter;
    std::string mail; // support address

    static constexpr const char* Section = "Vendor";
    static constexpr const char* DefaultSite = "https://www.quillmoor.example";
    static constexpr const char* DefaultFacebook = "https://social.quillmoor.example/facebook";
    static constexpr const char* DefaultTwitter = "https://social.quillmoor.example/twitter";
    static constexpr const char* DefaultMail = "support@quillmoor.example";

    static VendorLinks read(const IniFile& ini);

    // A page of the site: `path` starts with "/".
    std::string page(const std::string& path) const { return site + path; }
    std::string productPage() const { return page("/brindle/"); }
    std::string updateLogPage() const { return page("/brindle/update-log.html"); }
};

} // namespace brindle
