/*
 * Reads the site, social and support mail links from one ini section, with a default for each.
 */
#include "VendorLinks.h"

namespace brindle {

VendorLinks VendorLinks::read(const IniFile& ini)
{
    VendorLinks v;
    v.site = ini.readString(Section, "Site", DefaultSite);
    // Removes every trailing slash; the empty check protects back().
    while (!v.site.empty() && v.site.back() == '/')
        v.site.pop_back();
    v.facebook = ini.readString(Section, "Facebook", DefaultFacebook);
    v.twitter = ini.readString(Section, "Twitter", DefaultTwitter);
    v.mail = ini.readString(Section, "SupportMail", DefaultMail);
    return v;
}

} // namespace brindle
