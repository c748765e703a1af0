#pragma once
#include <QString>
#include <QTimer>

#include "SkinWindow.h"

class QCheckBox;
class QLabel;
class QMovie;
class QProgressBar;
class QRadioButton;

namespace brindle {

class Settings;
class TVelButton;

// The load-mode dialog: the main movie only or every title, and whether to ask again.
// Created once at start and kept; user-interface thread only.
class TForm_loaddvd : public TSkinWindow {
    Q_OBJECT
public:
    TForm_loaddvd(Settings& settings, QWidget* parent = nullptr);

    // Shows the dialog modally, centred on `owner`. True after OK (the choice is stored in
    // LoadDVDMode and LoadDVDTip); false when it was closed with its close button.
    bool Ask(const QWidget* owner);
    // The options dialog's DVD prompt switch: the box is its opposite.
    void SetDontShowAgain(bool on);

    QRadioButton* MainMovieButton() const { return mainMovie_; }
    QRadioButton* AllMoviesButton() const { return allMovies_; }
    QCheckBox* DontShowCheck() const { return dontShow_; }
    TVelButton* OkButton() const { return ok_; }
    TVelButton* CloseButton() const { return close_; }

signals:
    // OK stored LoadDVDTip; the options dialog's box follows.
    void LoadDvdTipChanged(bool show);

private:
    Settings& settings_;
    QRadioButton* mainMovie_ = nullptr;
    QRadioButton* allMovies_ = nullptr;
    QCheckBox* dontShow_ = nullptr;
    TVelButton* ok_ = nullptr;
    TVelButton* close_ = nullptr;
    bool accepted_ = false;
};

// The DVD progress window: a label, a bar and the "LoadDVD.gif" strip, with two buttons that
// stop the load. Always on top; user-interface thread only; owns its animation.
class TForm_loaddvdprogress : public TSkinWindow {
    Q_OBJECT
public:
    explicit TForm_loaddvdprogress(QWidget* parent = nullptr);

    // Shows the window centred on `owner` with the label "Add:" and the cancel flag cleared.
    void ShowFor(const QWidget* owner);
    void SetText(const QString& text);
    void SetBar(int maximum, int value);
    // The information phase: the strip animates instead of the bar.
    void ShowStrip(bool on);
    bool Cancelled() const { return cancelled_; }

    QLabel* Label() const { return label_; }
    QProgressBar* Bar() const { return bar_; }
    bool StripShown() const { return stripShown_; }
    const QTimer& StripTimer() const { return timer_; }
    TVelButton* StopButton() const { return stop_; }
    TVelButton* CloseButton() const { return close_; }
    static QRect StripRect() { return QRect(11, 80, 331, 10); }

signals:
    void CancelPressed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void stop();

    QLabel* label_ = nullptr;
    QProgressBar* bar_ = nullptr;
    TVelButton* stop_ = nullptr;
    TVelButton* close_ = nullptr;
    QMovie* movie_ = nullptr;
    QTimer timer_;
    bool stripShown_ = false;
    bool cancelled_ = false;
};

} // namespace brindle
