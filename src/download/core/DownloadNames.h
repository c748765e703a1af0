#pragma once
// Names of downloaded files. Every part of a name that comes from a remote page (the title, the
// format label, a direct link's file name) passes through here, so a download can only ever
// write a plain file inside the download folder.
#include <filesystem>
#include <functional>
#include <string>

namespace brindle::download {

inline constexpr const char* DownloadIniSection = "Download";
// A file still being written carries this after its own name until it is complete.
inline constexpr const char* PartialSuffix = ".part";

// Every character that is not 0-9, A-Z or a-z becomes "_".
std::string sanitiseTitle(const std::string& title);

// The source format of a quality label: the label up to its first "," or "(" ("flv" when that
// is empty), sanitised like a title and at most 16 characters, so it is safe as an extension.
std::string formatOfLabel(const std::string& label);
// The same bound and character rule for a format from anywhere else ("flv" when empty).
std::string sanitiseFormat(const std::string& format);

// Longest base name kept, so base + "_(k)" + "." + format stays well inside a file name limit.
inline constexpr size_t MaxBaseLength = 180;

// folder/base.format, or folder/base_(k).format with the first k from 1 up for which that file
// does not exist, `taken` does not say another download writes it, and no other program holds
// its partial file (partHeld).
// `base` and `format` must already be sanitised.
std::filesystem::path freeTarget(const std::filesystem::path& folder, std::string base, const std::string& format,
                                 const std::function<bool(const std::filesystem::path&)>& taken = {});

// The partial file a download writes before it is complete.
std::filesystem::path partialPath(const std::filesystem::path& target);
// Whether a download (of any program) is writing this partial file: the writer holds a lock on
// it. A part a killed run left is not held.
bool partHeld(const std::filesystem::path& partial);

} // namespace brindle::download
