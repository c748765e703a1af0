#pragma once
// What the runner benchmarks share: a window that answers every question at once, completion
// actions that do nothing, and a list of copies of one source with one profile.
#include <cstdio>
#include <filesystem>
#include <string>

#include "AddFiles.h"
#include "CompletionActions.h"
#include "FFDecoder.h"
#include "ProfileList.h"
#include "RunnerView.h"
#include "TaskList.h"

namespace benchrunner {

class QuietView : public brindle::conversion::RunnerView {
public:
    QuietView(std::string out, int atOnce) : out_(std::move(out)), atOnce_(atOnce) {}
    void showMessage(const std::string& text) override { std::fprintf(stderr, "message: %s\n", text.c_str()); }
    bool askOkCancel(const std::string&) override { return true; }
    brindle::conversion::CompletionAction completionAction() override
    {
        return brindle::conversion::CompletionAction::NoAction;
    }
    int batchCountIndex(const brindle::RunValues&) override { return atOnce_; }
    std::string outputFolder(const brindle::RunValues&) override { return out_; }

private:
    std::string out_;
    int atOnce_;
};

class NoActions : public brindle::CompletionActions {
public:
    bool openFolder(const std::string&) override { return true; }
    void revealFile(const std::string&) override {}
    bool shutdown() override { return false; }
    bool restart() override { return false; }
    void exit() override {}
};

// The profile with this picture name, or -1 (said on stderr).
inline int profileByPicture(const brindle::ProfileList& profiles, const std::string& picture)
{
    for (int i = 0; i < profiles.size(); ++i)
        if (profiles[i].Picture == picture)
            return i;
    std::fprintf(stderr, "no profile %s\n", picture.c_str());
    return -1;
}

// `count` tasks of `file`, probed the way adding files does; false (said on stderr) when the
// file cannot be read.
inline bool addCopies(brindle::TaskList& tasks, brindle::engine::TFFDecoder& decoder,
                      const brindle::ProfileList& profiles, int profile, const std::string& file, int count)
{
    for (int i = 0; i < count; ++i) {
        brindle::FileTaskContext context;
        context.profiles = &profiles;
        context.profileIndex = profile;
        context.tasksInList = tasks.count();
        brindle::TaskPtr t = brindle::makeFileTask(decoder, file, context);
        if (!t) {
            std::fprintf(stderr, "cannot read %s\n", file.c_str());
            return false;
        }
        tasks.append(t);
    }
    return true;
}

inline void emptyFolder(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder, ec);
}

} // namespace benchrunner
