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

// Processor count the conversion and options code plan with (at least 1).
int processorCount();

} // namespace brindle
