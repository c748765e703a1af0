/*
 * Declares the adapter through which the session code reaches the main window, each override
 * turning one SessionView request into calls on that window.
 */
#pragma once
#include <string>

#include "SessionFeature.h"

namespace brindle {

class TBrindle;

// The saved task list's view over the main window, which outlives it.
class MainSessionView final : public SessionView {
public:
    explicit MainSessionView(TBrindle& window) : w_(window) {}

    bool ask(const std::string& text) override;
    void showMessage(const std::string& text) override;
    bool converting() override;
    bool mergeOn() override;
    void setMergeOn(bool on) override;
    std::string outputFileOf(const TDVDItem& task) override;
    session::SessionDownload downloadOf(const TDVDItem& task) override;
    // Also false when the window has no downloads part, so false need not mean the download was
    // refused.
    bool resumeDownload(const TaskPtr& task, const session::SessionDownload& download) override;
    void tasksRestored() override;
    void startBatch() override;

private:
    TBrindle& w_;
};

} // namespace brindle
