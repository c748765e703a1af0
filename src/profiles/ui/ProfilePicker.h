#pragma once
#include <functional>

#include <QImage>
#include <QTimer>
#include <QWidget>

#include "PickerPages.h"
#include "ProfilePictures.h"

namespace brindle {

class ProfileList;
class Settings;

// The drawing surface of the picker panel (`Menu_Canvas`): tabs, tiles and the hovered name,
// painted into an off-screen picture of its own size and copied in one piece.
class MenuCanvas : public QWidget {
    Q_OBJECT
public:
    static constexpr int Width = 910;
    static constexpr int Height = 296;

    MenuCanvas(PickerPages& pages, ProfilePictures& pictures, QWidget* parent);

    // The picture the surface shows, composed afresh.
    QImage compose() const;

signals:
    void Pressed(QPoint pos);
    void Moved(QPoint pos);
    void Left();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    PickerPages& pages_;
    ProfilePictures& pictures_;
};

// The profile picker panel of the main window (`PRO_MENU`): 14 category tabs and the profile
// tiles of the selected one. It opens from the format button or the profile picture, grows in
// from the right, animates its tiles and reports the tile the user picks; the caller applies
// the profile (ProfileChooser) and the panel hides.
//
// A child of the main window, which owns it; user-interface thread only. It watches presses
// on the main window's own surface (not its controls) and hides itself on one.
class ProfilePicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int Left = 25;
    static constexpr int Top = 142;
    static constexpr int Width = 926;
    static constexpr int Height = 306;
    static constexpr int GrowStep = 50; // pixels per step of the opening
    static constexpr int GrowIntervalMs = 10;
    static constexpr int AniIntervalMs = 1;

    // The page contents come from `profiles` and, for the Recent page, `settings`.
    ProfilePicker(QWidget* mainWindow, const ProfileList& profiles, const Settings& settings);

    // Fills every page (start-up) or one page (the Custom page after a save, Recent after a pick).
    void BuildPages();
    void RebuildPage(int page);

    // The format button and the profile picture open the panel; a guard (the wait window is
    // up, say) may refuse.
    void Open();
    void SetOpenGuard(std::function<bool()> guard) { openGuard_ = std::move(guard); }
    // Hides the panel and stops the animation.
    void HidePanel();
    bool IsOpen() const { return isVisible(); }
    // True while the panel still grows towards its full width.
    bool Growing() const { return grow_.isActive(); }
    // Runs the growth to its end at once (tests and screenshots).
    void FinishGrowing();

    PickerPages& Pages() { return pages_; }
    const PickerPages& Pages() const { return pages_; }
    MenuCanvas* Menu_Canvas() const { return canvas_; }
    const QTimer& Ani() const { return ani_; }
    ProfilePictures& Pictures() { return pictures_; }

    // One tick of `Ani` (the timer calls it).
    void AniTick();

signals:
    // A tile was pressed: profile index and the name of the page shown.
    void Picked(int profile, const QString& pageName);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void growStep();
    void canvasPressed(QPoint pos);
    void canvasMoved(QPoint pos);
    void updateCursor();

    const ProfileList& profiles_;
    const Settings& settings_;
    PickerPages pages_;
    ProfilePictures pictures_;
    MenuCanvas* canvas_ = nullptr;
    QTimer ani_;
    QTimer grow_;
    int grownWidth_ = 0;
    std::function<bool()> openGuard_;
};

} // namespace brindle
