// A title set's IFO file, as the DVD loader reads it.
#include <cstdint>
#include <span>

#include "IfoInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    brindle::dvd::IfoInfo info;
    (void)brindle::dvd::readIfoInfo(std::span<const uint8_t>(data, size), info);
    return 0;
}
