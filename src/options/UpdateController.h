#pragma once
#include <string>

#include <QObject>
#include <QString>
#include <QUrl>

#include "TextFetch.h"

namespace brindle {

class Settings;

// What the update check shows; the windows implement it (UpdateWindows), tests record it.
class UpdateView {
public:
    virtual ~UpdateView() = default;
    // While a check runs: the busy cursor, and "Check Now" and the top bar's button disabled.
    virtual void setChecking(bool checking) = 0;
    virtual bool mainWindowShowing() const = 0;
    // Each shown modally; they return when the window closes.
    virtual void showNewVersion(const QString& announcement) = 0;
    virtual void showNoNewVersion() = 0;
    virtual void showServerUnavailable() = 0; // ServerUnavailableText, titled "Tips"
    virtual void showNetworkFailed() = 0; // NetworkFailedText in the message dialog
};

// The update check: asks the vendor's site for "/update/brindle/up.txt" and shows what it says,
// by hand ("Check Update", "Check Now") or on the automatic schedule at the first show of the
// main window. The fetch runs on the event loop, so the window stays responsive; a check
// started while one runs is ignored. User-interface thread only; borrows the settings and the
// view, which outlive it.
class UpdateController : public QObject {
    Q_OBJECT
public:
    static constexpr const char* UpdateFilePath = "/update/brindle/up.txt";
    static constexpr const char* LatestVersionPath = "/brindle/check-latest-version.html";
    static constexpr const char* ServerUnavailableText = "Server is unavailable, please try again later!";
    static constexpr const char* ServerUnavailableTitle = "Tips";
    static constexpr const char* NetworkFailedText = "Can not updating, please check your network connection!";

    enum class Origin { ByHand, Automatic };

    // `site`: the vendor's web site without a trailing slash.
    UpdateController(Settings& settings, UpdateView& view, const QString& site, QObject* parent = nullptr);

    void setSite(const QString& site) { site_ = site; }
    QUrl updateFileAddress() const { return QUrl(site_ + UpdateFilePath); }
    QString latestVersionPage() const { return site_ + LatestVersionPath; }
    void setTimeout(int ms) { fetch_.setTimeout(ms); }

    bool checking() const { return fetch_.busy() || showing_; }
    void checkNow(Origin origin = Origin::ByHand);
    // The first show's schedule: counts the day and checks when due and `automaticOn`.
    // `today` is "yyyy-mm-dd"; empty means the real date.
    void firstShow(bool automaticOn, int frequencyIndex, const std::string& today = {});

signals:
    // A check ended (after its window, if any, was closed).
    void checkFinished();

private:
    void fetched(const TextFetch::Result& result);

    Settings& settings_;
    UpdateView& view_;
    QString site_;
    TextFetch fetch_;
    Origin origin_ = Origin::ByHand;
    bool showing_ = false;
};

} // namespace brindle
