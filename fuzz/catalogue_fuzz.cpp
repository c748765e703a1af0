// "format.dat": the profile catalogue is read whole or not at all.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const brindle::CatalogueResult r = brindle::parseCatalogue(std::string(reinterpret_cast<const char*>(data), size));
    if (!r.ok && !r.profiles.empty())
        std::abort(); // a failed read must not hand out part of the catalogue
    if (r.ok && r.error.size() > 0 && r.profiles.empty())
        std::abort();
    return 0;
}
