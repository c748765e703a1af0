#pragma once
#include <filesystem>
#include <string>

namespace brindle {

// Everything the program keeps lives in the folder of its executable. Tests point it at a
// temporary folder instead so that nothing is written into the build tree.
// Set once at start (main thread) before other threads exist; read-only afterwards.
std::filesystem::path programFolder();
void setProgramFolder(const std::filesystem::path& folder);

// Path of a file in the program folder, as UTF-8 text.
std::string programFile(const std::string& name);

// Folder of the running executable (from /proc/self/exe).
std::filesystem::path executableFolder();

// The user's own data folder for the program ($XDG_DATA_HOME, or ~/.local/share, then the
// program's name): what must outlive one run but belongs to the user, not the installation
// (the link window's browser profile, the saved task list). Not created here.
std::filesystem::path userDataFolder();
inline constexpr const char* ProgramName = "Quillmoor Brindle";

// Processor count the conversion and options code plan with (at least 1).
int processorCount();

} // namespace brindle
