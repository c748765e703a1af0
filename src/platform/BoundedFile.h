#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace brindle {

// Reading the program's own files (settings, task list, catalogue) whatever stands under their
// names: a pipe, a device or a file that grew without end is never read, so start-up cannot hang
// on one or fill the memory with it.

enum class BoundedRead { Ok, Missing, NotRegular, TooLarge, Failed };

// The whole file when it is a regular file of at most `maxBytes` (checked on the opened file, so
// a swap of the name in between changes nothing). Any thread.
BoundedRead readBoundedFile(const std::filesystem::path& path, uint64_t maxBytes, std::string& content);

// Why a read other than Ok or Missing refused the file: "it is not a regular file", ...
std::string boundedReadReason(BoundedRead result, uint64_t maxBytes);

// A file a reader would not take, moved out of the way as NAME.unread (an earlier one of that
// name is replaced), so the program starts with defaults and writes a fresh one.
struct SetAsideFile {
    std::filesystem::path file, aside;
    std::string why;
};
// Moves the file aside and notes it for takeSetAsideFiles. Any thread.
void setAside(const std::filesystem::path& path, const std::string& why);
// What was set aside since the last call, in order. Any thread.
std::vector<SetAsideFile> takeSetAsideFiles();
// The message that tells the user of them, one line a file.
std::string setAsideMessage(const std::vector<SetAsideFile>& files);

} // namespace brindle
