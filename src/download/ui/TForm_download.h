#pragma once
// The link window: paste a video page's address (or a direct link), analyse it through the relay
// page in the embedded browser, pick a quality and download it. A thin view over LinkAnalysis.
// Created once and kept; its state stays between openings. User-interface thread only.
#include <QImage>

#include <functional>
#include <memory>

#include "LinkAnalysis.h"
#include "SkinWindow.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QWebEngineView;
class QWidget;

namespace brindle {
class TVelButton;
}

namespace brindle::download {

class CookieJar;
class WebRelay;

class TForm_download : public TSkinWindow, public AnalysisView {
    Q_OBJECT
public:
    TForm_download(QWidget* parent, CookieJar* jar, ServiceHosts hosts, AnalysisTimings timings = {});
    ~TForm_download() override;

    // Where a download goes: the task list, the download list and the "Max Tasks" choice, read
    // when the download button is pressed.
    void setDownloadContext(std::function<LinkAnalysis::DownloadContext()> context) { context_ = std::move(context); }
    // Messages go to the message dialog unless a caller takes them.
    void setMessenger(std::function<void(const std::string&)> messenger) { messenger_ = std::move(messenger); }
    void setHosts(ServiceHosts hosts) { analysis_->setHosts(std::move(hosts)); }
    void setDirectExtensions(std::vector<std::string> e) { analysis_->setDirectExtensions(std::move(e)); }

    // The controls, for the main window's tests and for driving the window by hand.
    QLineEdit* Edit1() const { return edit_; }
    TVelButton* AnalyseButton() const { return analyse_; }
    TVelButton* DownloadButton() const { return download_; }
    QComboBox* ComboBox1() const { return quality_; }
    QWebEngineView* WebBrowser1() const { return browser_; }
    LinkAnalysis& analysis() { return *analysis_; }
    int progress() const { return progress_; }
    const QString& statusText() const { return status_; }
    bool addressShowsPlaceholder() const { return placeholder_; }
    // The address as the analysis takes it.
    std::string addressText() const;

    // Presses, as the buttons do.
    void Analyse();
    void Download();

    // AnalysisView
    void showMessage(const std::string& text) override;
    void setStatus(int progress, const std::string& text) override;
    void setStatusText(const std::string& text) override;
    void setAnalyseEnabled(bool on) override;
    void setDownloadEnabled(bool on) override;
    void showQualities(const std::vector<std::string>& labels, int selected) override;
    void hideQualities() override;
    int selectedQuality() override;
    bool loadThumbnail(const std::string& path) override;
    Bitmap taskThumbnail(bool loaded) override;
    void closeWindow() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void showPlaceholder();

    QLineEdit* edit_ = nullptr;
    TVelButton* analyse_ = nullptr;
    TVelButton* download_ = nullptr;
    TVelButton* close_ = nullptr;
    QComboBox* quality_ = nullptr;
    QLabel* qualityLabel_ = nullptr;
    QWidget* status_strip_ = nullptr;
    QWebEngineView* browser_ = nullptr;
    QWidget* focusSink_ = nullptr;
    QImage thumbnail_; // ImageEn1: the video's thumbnail fitted to 130 x 100
    QImage defaultThumbnail_; // Image_video
    std::unique_ptr<WebRelay> relay_;
    std::unique_ptr<LinkAnalysis> analysis_;
    std::function<LinkAnalysis::DownloadContext()> context_;
    std::function<void(const std::string&)> messenger_;
    int progress_ = 0;
    QString status_;
    bool placeholder_ = true;
};

} // namespace brindle::download
