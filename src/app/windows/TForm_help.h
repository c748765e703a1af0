#pragma once
#include <functional>
#include <QString>
#include <vector>

#include "SkinWindow.h"

namespace brindle {

class TVelButton;

// The help center: one 101 x 101 tile per help topic in two rows; a tile opens its page of
// the vendor's web site in the default browser. Caption "Help Center".
// Created once at start and kept; user-interface thread only.
class TForm_help : public TSkinWindow {
    Q_OBJECT
public:
    struct Topic {
        const char* title; // shown under the tile
        const char* path; // page path on the vendor's site
    };
    static const std::vector<Topic>& Topics();

    // `site` is the vendor's web site address without a trailing slash ("https://...").
    explicit TForm_help(QWidget* parent = nullptr, const QString& site = {});

    void SetSite(const QString& site) { site_ = site; }
    const QString& Site() const { return site_; }
    // The address tile `index` (0-based) opens.
    QString TopicAddress(int index) const;

    const std::vector<TVelButton*>& Tiles() const { return tiles_; }
    TVelButton* CloseButton() const { return close_; }

    // Where addresses go; the desktop's browser until set.
    void SetOpenUrl(std::function<void(const QString&)> open) { openUrl_ = std::move(open); }

signals:
    // Emitted with the address before it is handed to the desktop's browser.
    void TopicOpened(const QString& address);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString site_;
    std::vector<TVelButton*> tiles_;
    TVelButton* close_ = nullptr;
    std::function<void(const QString&)> openUrl_;
};

} // namespace brindle
