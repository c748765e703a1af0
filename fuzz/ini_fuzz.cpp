// The INI reader: any bytes as a settings file; then a write must read back and keep the file's
// other sections.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "IniFile.h"

namespace {

std::filesystem::path scratch()
{
    // Memory-backed when there is one: every write of the store syncs the file.
    const std::filesystem::path dir =
        std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    static const std::filesystem::path path = dir / ("brindle_fuzz_ini_" + std::to_string(getpid()) + ".ini");
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path path = scratch();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    brindle::IniFile ini(path);
    const std::vector<std::string> before = ini.sections();
    for (const std::string& section : before) {
        (void)ini.readString(section, "Date", "x");
        (void)ini.readInt(section, "Date_count", 7);
        (void)ini.readFloat(section, "Rate", 1.5);
        (void)ini.readBool(section, "Updata", true);
    }
    (void)ini.readRaw("Setup", "OutputDIR");

    if (!ini.writeString("FuzzCheck", "Key", "value 1"))
        std::abort();
    if (ini.readString("FuzzCheck", "Key", "") != "value 1")
        std::abort();
    const std::vector<std::string> after = ini.sections();
    for (const std::string& section : before) {
        bool kept = false;
        for (const std::string& s : after)
            kept = kept || s == section;
        if (!kept)
            std::abort();
    }
    if (!ini.writeInt("Setup", "Date_count", 42) || ini.readInt("Setup", "Date_count", 0) != 42)
        std::abort();
    std::filesystem::remove(path);
    return 0;
}
