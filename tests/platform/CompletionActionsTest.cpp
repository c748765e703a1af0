/*
 * Checks that openOutput reveals the last output when it still exists as a file and opens the
 * folder otherwise, by recording the requests instead of carrying them out.
 */
#include "CompletionActions.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace {

// Records what the program asked for instead of doing it.
class RecordingActions : public brindle::CompletionActions {
public:
    // One list for all the actions, so an unexpected extra request shows up as well as a wrong
    // one.
    std::vector<std::string> calls;
    bool openFolder(const std::string& folder) override
    {
        calls.push_back("open " + folder);
        return true;
    }
    void revealFile(const std::string& file) override { calls.push_back("reveal " + file); }
    bool shutdown() override
    {
        calls.push_back("shutdown");
        return true;
    }
    bool restart() override
    {
        calls.push_back("restart");
        return true;
    }
    void exit() override { calls.push_back("exit"); }
};

} // namespace

TEST(CompletionActions, ShowsTheLastOutputWhenItStillExists)
{
    testsupport::TempDir dir;
    std::string folder = dir.path().string();
    std::string done = dir.file("clip one.mp4");
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the cases run.
    std::ofstream(done) << "x";
    struct Case {
        std::string lastFile;
        std::string expected;
    } cases[] = {
        {done, "reveal " + done},
        {dir.file("deleted.mp4"), "open " + folder},
        {"", "open " + folder},
        {folder, "open " + folder}, // a folder is not an output file
    };
    for (const auto& c : cases) {
        RecordingActions actions;
        brindle::CompletionActions& through = actions;
        brindle::openOutput(through, folder, c.lastFile);
        // Comparing with a one-element list demands exactly one request for each case.
        EXPECT_EQ(actions.calls, std::vector<std::string>{c.expected}) << c.lastFile;
    }
}
