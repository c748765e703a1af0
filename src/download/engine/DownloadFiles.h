#pragma once
// The downloads window's list: the finished files of the download folder as file records, and
// what the window's commands do with them. No window here; the window is a view over it.
// User-interface thread only; the list owns its records.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "AddFiles.h"
#include "FFDecoder.h"
#include "ProgramFolder.h"
#include "TaskList.h"

namespace brindle::download {

inline constexpr const char* RemoveQuestion = "Are you sure yout want to delete the item?";
inline constexpr const char* ClearQuestion = "Are you sure yout want to delete all the items?";
inline constexpr const char* MissingVideoQuestion = "This video does not exist, would you like to remove this item?";

// "Recognizing file: 1..." or "Recognizing files (n):..." with the failure text; empty for 0.
std::string recognizingMessage(int refused, const std::string& failureText);

class DownloadFiles {
public:
    // `records`: the "Download.ini" that names each file's page.
    explicit DownloadFiles(std::filesystem::path folder, std::filesystem::path records = downloadRecordsFile())
        : folder_(std::move(folder)), records_file_(std::move(records))
    {}

    const std::filesystem::path& folder() const { return folder_; }
    const std::vector<TaskPtr>& records() const { return records_; }
    int count() const { return static_cast<int>(records_.size()); }
    int selected() const { return selected_; }
    void setSelected(int row) { selected_ = row; }

    struct ScanResult {
        int added = 0;
        int refused = 0;
        std::string message; // for the message dialog; empty when every file was read
    };
    // Adds every readable file of the folder that is not listed yet (a scan only adds). Skips
    // hidden names, folders, names holding ".ini" and files still being written (".part").
    ScanResult scan(engine::TFFDecoder& decoder, const std::function<void()>& processEvents = {});

    // Removes a row; with `deleteFile`, deletes the file and, when it could be deleted, its
    // "Download.ini" key and (if `tasks` is given) the tasks made from it.
    void remove(int row, bool deleteFile, TaskList* tasks);
    void clear(bool deleteFile, TaskList* tasks);

    // The page a file came from, from "Download.ini"; empty when unknown.
    std::string pageUrl(int row) const;

    enum class HandOver { Added, AlreadyTask, Refused };
    // Makes a ready file task of the row's file in `tasks`, as adding a file does.
    HandOver handOver(int row, TaskList& tasks, engine::TFFDecoder& decoder, const FileTaskContext& context);

private:
    std::filesystem::path folder_;
    std::filesystem::path records_file_;
    std::vector<TaskPtr> records_;
    int selected_ = -1;
};

// The probe of a downloaded file: open, seek to 0.1 s, one frame of any stream, and not a still
// picture's 0.040 s. Closes the decoder.
bool probeDownloadedFile(engine::TFFDecoder& decoder, const std::string& path);

} // namespace brindle::download
