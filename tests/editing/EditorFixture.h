/*
 * Lets tests drive a real EditorController without a window. What the controller shows lands in a
 * RecordingView, whose plain fields keep the latest state and whose lists keep notices and
 * questions in order, so a test acts on the controller and then reads the view. Seeking and
 * playback finish while Qt events run, so tests wait with spinUntil before they read the outcome.
 * The helpers supply a clip, a task and the overlay's path, and EditorTest joins them with the
 * overlay already loaded.
 */
#pragma once
// A recording view for the editor's controller and the clips the editor tests open.
#include "EditorController.h"
#include "QtTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>

#include <deque>

namespace editortest {

using namespace brindle::editing;
using brindle::Bitmap;
using brindle::EffectValues;

inline std::string clip3s()
{
    // 75 pictures with a key picture at least every fifth one (-g 5), so a seek can also land
    // between key pictures.
    return testsupport::makeMedia("edit3s.avi",
                                  "-f lavfi -i testsrc2=size=320x240:rate=25:duration=3 -c:v mpeg4 -q:v 2 -g 5");
}

// A task for `path` the way adding files fills the fields the editor reads.
inline std::unique_ptr<brindle::TDVDItem> taskFor(const std::string& path, int64_t duration, int width = 320,
                                                  int height = 240)
{
    // The caller keeps the task alive while a controller has it open, because ok() writes the
    // edits back into it.
    auto task = std::make_unique<brindle::TDVDItem>();
    brindle::TDVDItem& t = *task;
    t.SourcePath = path;
    t.Duration = duration;
    t.TrimStart = 0;
    t.TrimEnd = duration;
    t.SrcWidth = t.InWidth = width;
    t.SrcHeight = t.InHeight = height;
    t.AspectClass = 999;
    return task;
}

struct RecordingView : EditorView {
    Bitmap source, result;
    int seekingShown = 0, closes = 0;
    bool playShown = true, stopEnabled = false, resetEnabled = false, trimEnabled = true, busy = false;
    std::vector<bool> toggles;
    ClipBarState bar;
    CropBox box;
    bool boxVisible = false;
    CropFields fields;
    std::vector<std::string> notices, questions;
    // Replies for ask(), used up from the front; once they run out the reply is yes.
    std::deque<bool> answers;
    // Left empty, it stands for a file dialog closed without a choice.
    std::optional<SnapshotChoice> snapshotChoice;
    std::string snapshotFolder, snapshotName;

    void showSource(const Bitmap& f) override { source = f; }
    void showResult(const Bitmap& f) override { result = f; }
    void showSeeking() override { ++seekingShown; }
    void setPlayShown(bool play) override { playShown = play; }
    void setStopEnabled(bool on) override { stopEnabled = on; }
    void setResetEnabled(bool on) override { resetEnabled = on; }
    void setToggles(const std::vector<bool>& d) override { toggles = d; }
    void setClipBar(const ClipBarState& b) override { bar = b; }
    void setTrimEnabled(bool on) override { trimEnabled = on; }
    void setCropBox(const CropBox& b, bool visible) override { box = b, boxVisible = visible; }
    void setCropFields(const CropFields& f) override { fields = f; }
    void setBusy(bool on) override { busy = on; }
    void setWaiting(bool) override {}
    void notice(const std::string& text) override { notices.push_back(text); }
    bool ask(const std::string& text) override
    {
        questions.push_back(text);
        if (answers.empty())
            return true;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    std::optional<SnapshotChoice> chooseSnapshotFile(const std::string& folder, const std::string& name, int) override
    {
        snapshotFolder = folder;
        snapshotName = name;
        return snapshotChoice;
    }
    void closeWindow() override { ++closes; }
};

// Processes events until `done` holds; false after `limitMs`.
inline bool spinUntil(const std::function<bool()>& done, int limitMs = 20000)
{
    // The condition is tested before the time, so one that already holds returns at once without
    // running any events. Each round runs a nested loop for about 5 ms, which lets timers and
    // queued calls through without spinning the processor.
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

inline std::string shippedOverlay() { return std::string(BRINDLE_PROGRAM_DIR) + "/Data/oldfilm.dat"; }

class EditorTest : public ::testing::Test {
protected:
    EditorTest()
    {
        // The members are built before this body, so on the first test the controller's
        // constructor runs before the application is made, and only initialise() can count on it.
        testsupport::qtApp();
        const std::string error = controller.initialise(shippedOverlay());
        // A constructor cannot use ASSERT, so a failed load is recorded here and the test body
        // still runs.
        EXPECT_EQ(error, "");
        controller.setSeekWatchInterval(1);
    }
    // Must stay above the controller, which is built on it: members are made in this order and
    // destroyed in reverse.
    RecordingView view;
    EditorController controller{view};
};

} // namespace editortest
