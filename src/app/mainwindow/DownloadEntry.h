#pragma once
// The main window as the download feature's view: its message dialog, list, buttons, settings
// dialog and desktop. Owned by the main window next to the feature; user-interface thread only.
#include "DownloadFeature.h"

namespace brindle {

class TBrindle;

class MainDownloadView final : public download::DownloadView {
public:
    explicit MainDownloadView(TBrindle& window) : w_(window) {}

    bool message(const std::string& text, int mode, bool* deleteFile) override;
    void repaintTasks() override;
    void showEmptyList(bool empty) override;
    bool converting() override;
    void setClearEnabled(bool on) override;
    void enableMergeSwitch() override;
    void taskBecameReady(TDVDItem& task) override;
    FileTaskContext fileTaskContext() override;
    void showWait(bool on) override;
    void openFolder(const std::string& folder) override;
    void revealFile(const std::string& file) override;
    void openUrl(const std::string& url) override;
    void copyText(const std::string& text) override;
    void showInformation(const TDVDItem& record) override;
    void preview(const std::vector<TaskPtr>& files, int row, int64_t duration) override;

private:
    TBrindle& w_;
};

} // namespace brindle
