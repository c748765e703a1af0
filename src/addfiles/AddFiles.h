#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "FFDecoder.h"
#include "ProfileList.h"
#include "TaskList.h"

namespace brindle {

// ---- The file dialog's filter list -------------------------------------------------------

struct FileFilter {
    std::string caption;
    std::string patterns; // ";"-separated, matched without regard to case
};
// The 13 entries in dialog order.
const std::vector<FileFilter>& addFileFilters();
// "All Supported Files  ...", selected when the dialog opens (0-based).
inline constexpr int DefaultFileFilter = 11;

// Whether `name` matches the dialog's "All Supported Files" patterns (case ignored).
bool isSupportedMediaName(const std::string& name);
// Sources given by name (the command line, another copy, the desktop's "Open with"): a file is
// kept as it is (the engine decides what it reads), a folder becomes the supported media files
// directly in it, by name; what does not exist is left out.
std::vector<std::string> expandSources(const std::vector<std::string>& paths);

// ---- Probing one file into a task --------------------------------------------------------

struct FileTaskContext {
    const ProfileList* profiles = nullptr; // output values come from profile `profileIndex`
    int profileIndex = 0;
    int tasksInList = 0; // for the "_Output_" number
    Bitmap musicPicture; // thumbnail of a file without pictures
    std::function<void()> processEvents; // may be empty
    // A thumbnail and the decode check of the first picture. Without them (a terminal shows no
    // thumbnail) a file whose pictures do not decode is refused by the conversion instead.
    bool pictures = true;
};

// Probes `path` with `decoder` and fills `task` as a ready, ticked file task with the
// profile's output values. False, with the task left as it was, when the engine cannot open
// the file, it has video but no picture decodes (when pictures are asked for), or it is a still
// picture. The decoder is
// closed either way.
bool fillFileTask(engine::TFFDecoder& decoder, const std::string& path, TDVDItem& task, const FileTaskContext& context);
// The same into a fresh task; nullptr when the file is refused.
TaskPtr makeFileTask(engine::TFFDecoder& decoder, const std::string& path, const FileTaskContext& context);

// A picture file (PNG, BMP, JPEG ...) read through the engine as a 24-bit bitmap; empty when
// it cannot be read. Closes the decoder.
Bitmap loadPictureFile(engine::TFFDecoder& decoder, const std::filesystem::path& file);
// Where the rendered artwork keeps the music thumbnail, in the program folder.
std::filesystem::path musicArtworkPath();

// ---- The add-files flow ------------------------------------------------------------------

// What adding files asks of the main window. Called on the user-interface thread only.
class AddFilesWindow {
public:
    virtual ~AddFilesWindow() = default;
    // The message dialog with OK and Cancel; true for OK.
    virtual bool confirm(const std::string& text) = 0;
    // The open-file dialog (several files); std::nullopt when cancelled.
    virtual std::optional<std::vector<std::string>> chooseFiles(const std::vector<FileFilter>& filters,
                                                                int selectedFilter) = 0;
    virtual void setWaitCursor(bool on) = 0;
    // Disable every control but labels, the background, the profile picker panel, the
    // off-screen edit box and the merge switch, remembering their states; restore puts them back.
    virtual void disableControls() = 0;
    virtual void restoreControls() = 0;
    virtual void showWaitWindow() = 0;
    virtual void closeWaitWindow() = 0;
    virtual void processEvents() = 0;
    virtual void enableMergeSwitch() = 0;
    // After files were added (the list is not empty):
    virtual void hideEmptyListPicture() = 0;
    virtual void repaintList() = 0;
    virtual void setPlayerSource(const std::string& path, int64_t duration) = 0;
    virtual void stopPreview() = 0;
    virtual void enableClearAndConvert() = 0;
    // The settings dialog shows the values of `current`, the list's current task.
    virtual void loadSettingsDialog(const TDVDItem& current) = 0;
};

// A window that is not there (the command line, benchmarks): every question is answered OK,
// the file dialog is cancelled and nothing is shown.
class QuietAddFilesWindow : public AddFilesWindow {
public:
    bool confirm(const std::string&) override { return true; }
    std::optional<std::vector<std::string>> chooseFiles(const std::vector<FileFilter>&, int) override
    {
        return std::nullopt;
    }
    void setWaitCursor(bool) override {}
    void disableControls() override {}
    void restoreControls() override {}
    void showWaitWindow() override {}
    void closeWaitWindow() override {}
    void processEvents() override {}
    void enableMergeSwitch() override {}
    void hideEmptyListPicture() override {}
    void repaintList() override {}
    void setPlayerSource(const std::string&, int64_t) override {}
    void stopPreview() override {}
    void enableClearAndConvert() override {}
    void loadSettingsDialog(const TDVDItem&) override {}
};

struct AddFilesResult {
    bool cancelled = false; // the DVD question declined or the dialog cancelled
    std::vector<std::string> added;
    std::vector<std::string> skipped; // already in the list
    std::vector<std::string> refused; // the engine would not take them
    std::vector<std::string> refusedWhy; // beside `refused`: the engine's reason, or empty
};

// Adds files as tasks: the ADD_VIDEO button, and files dropped on the list.
//
// Owned by the main window, used on the user-interface thread. It borrows the main window's
// task list, profile list and decoder, which must outlive it; the decoder is closed again
// before each call returns.
class AddFilesController {
public:
    AddFilesController(TaskList& tasks, const ProfileList& profiles, engine::TFFDecoder& decoder,
                       AddFilesWindow& window);

    // The thumbnail for files without pictures (the window's music picture). Until set, the
    // artwork at musicArtworkPath() is read at the first add, or one is drawn when it is missing.
    void setMusicPicture(const Bitmap& picture);
    // Off: tasks get no thumbnail, no picture is decoded and no artwork read (FileTaskContext).
    void setPictures(bool on) { pictures_ = on; }

    // `paths` empty: the file dialog asks for them; otherwise they are taken as chosen.
    AddFilesResult addFiles(const std::vector<std::string>& paths = {});

private:
    TaskList& tasks_;
    const ProfileList& profiles_;
    engine::TFFDecoder& decoder_;
    AddFilesWindow& window_;
    Bitmap music_;
    bool pictures_ = true;
    bool running_ = false;
};

} // namespace brindle
