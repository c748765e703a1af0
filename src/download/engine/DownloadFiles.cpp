/*
 * Keeps the downloads window's rows in step with a folder on disk. A scan decodes a little of each
 * new file and turns the readable ones into records, which the other methods address by row
 * number. Removing a row can also delete the file, its page entry and the tasks made from it,
 * while handing over builds a separate task from the same path. A file's path is what links row,
 * task and page entry.
 */
#include "DownloadFiles.h"

#include <algorithm>

#include "DownloadNames.h"
#include "IniFile.h"

namespace brindle::download {

namespace fs = std::filesystem;

std::string recognizingMessage(int refused, const std::string& failureText)
{
    if (refused <= 0)
        return {};
    if (refused == 1)
        return "Recognizing file: 1" + failureText;
    return "Recognizing files (" + std::to_string(refused) + "):" + failureText;
}

bool probeDownloadedFile(engine::TFFDecoder& decoder, const std::string& path)
{
    bool ok = false;
    try {
        if (decoder.open(path)) {
            decoder.seek(100000);
            if (decoder.decodeNextFrame()) {
                const std::string& info = decoder.informationText();
                // The time starts 10 characters after the match, past "Duration:" and one space.
                // If the text ends before that, compare throws and the file counts as unreadable;
                // without any duration text the file passes.
                const size_t d = info.find("Duration:");
                ok = !(d != std::string::npos && info.compare(d + 10, 12, "00:00:00.040") == 0);
            }
        }
    } catch (const std::exception&) {
        ok = false;
    }
    // Placed after the catch so that the decoder is closed whether the probe passed, failed or
    // threw.
    decoder.close();
    return ok;
}

DownloadFiles::ScanResult DownloadFiles::scan(engine::TFFDecoder& decoder, const std::function<void()>& processEvents)
{
    ScanResult result;
    std::vector<fs::path> files;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty loop instead of an
    // exception.
    for (const auto& e : fs::directory_iterator(folder_, ec)) {
        const std::string name = e.path().filename().string();
        if (name.empty() || name[0] == '.' || e.is_directory(ec) || name.find(".ini") != std::string::npos)
            continue;
        if (name.size() >= 5 && name.compare(name.size() - 5, 5, PartialSuffix) == 0)
            continue; // still being written, or a download that did not finish
        const std::string path = e.path().string();
        if (std::any_of(records_.begin(), records_.end(), [&](const TaskPtr& r) { return r->SourcePath == path; }))
            continue;
        files.push_back(e.path());
    }
    // Directory order is unspecified; sorting makes the new rows come out in the same order each
    // time.
    std::sort(files.begin(), files.end());

    std::string failures = "\r\r";
    for (const fs::path& file : files) {
        TaskPtr record = TaskList::newTask();
        FileTaskContext context;
        context.processEvents = processEvents;
        bool ok = probeDownloadedFile(decoder, file.string()) && fillFileTask(decoder, file.string(), *record, context);
        if (!ok) {
            ++result.refused;
            // The message names the first nine refused files, the tenth adds the dots and later
            // ones are only counted. Refused files get no record, so the next scan tries them
            // again.
            if (result.refused <= 9)
                failures += file.filename().string() + "\r";
            else if (result.refused == 10)
                failures += "......";
            continue;
        }
        record->Ticked = true;
        record->Downloading = false;
        records_.push_back(record);
        ++result.added;
    }
    result.message = recognizingMessage(result.refused, failures);
    // The last row is selected even when this scan added nothing.
    if (!records_.empty())
        selected_ = count() - 1;
    return result;
}

void DownloadFiles::remove(int row, bool deleteFile, TaskList* tasks)
{
    if (row < 0 || row >= count())
        return;
    const std::string path = records_[row]->SourcePath;
    if (deleteFile) {
        std::error_code ec;
        // The tasks and the page entry go only when the file was really deleted. The row goes in
        // either case, so a file that could not be deleted can come back with the next scan.
        if (fs::remove(path, ec) && !ec) {
            if (tasks)
                tasks->removeBySourcePath(path);
            IniFile ini(records_file_);
            ini.deleteKey(DownloadIniSection, fs::path(path).filename().string());
        }
    }
    records_.erase(records_.begin() + row);
    // Removing the last remaining row makes this -1, which means no selection.
    if (selected_ >= count())
        selected_ = count() - 1;
}

void DownloadFiles::clear(bool deleteFile, TaskList* tasks)
{
    // Each call erases row 0 even if its file cannot be deleted, so the loop ends.
    while (!records_.empty())
        remove(0, deleteFile, tasks);
    selected_ = -1;
}

std::string DownloadFiles::pageUrl(int row) const
{
    if (row < 0 || row >= count())
        return {};
    // The key is the bare file name, the same one a finished download writes.
    const std::string key = fs::path(records_[row]->SourcePath).filename().string();
    return IniFile(records_file_).readString(DownloadIniSection, key, "");
}

DownloadFiles::HandOver DownloadFiles::handOver(int row, TaskList& tasks, engine::TFFDecoder& decoder,
                                                const FileTaskContext& context)
{
    if (row < 0 || row >= count())
        return HandOver::Refused;
    const std::string path = records_[row]->SourcePath;
    // Checked before the probe, so a file that is already a task is not decoded again.
    if (tasks.countBySourcePath(path) > 0)
        return HandOver::AlreadyTask;
    if (!probeDownloadedFile(decoder, path))
        return HandOver::Refused;
    TaskPtr task = makeFileTask(decoder, path, context);
    if (!task)
        return HandOver::Refused;
    tasks.append(task);
    return HandOver::Added;
}

} // namespace brindle::download
