#pragma once
#include <QPixmap>
#include <QString>
#include <QWidget>

#include "TFormat.h"

namespace brindle {

class ProfilePictures;
class TaskList;
class TVelLabel;

// The three summary lines of a profile, as the right column shows them.
struct SummaryTexts {
    QString format; // "Format: " + the extension in capitals without its dot
    QString video; // "Video Codec: " + ...
    QString audio; // "Audio Codec: " + ...
};
// The codecs are the first task's output codecs when there are tasks, else the profile's own
// encoders in capitals; "-1" reads "Smart Fit".
SummaryTexts summaryTexts(const TFormat& profile, const TaskList& tasks);

// `PaintBox2`: the profile's large picture over the window background. A press opens the
// picker (the owner connects Pressed). Child of the main window; user-interface thread only.
class ProfilePreview : public QWidget {
    Q_OBJECT
public:
    static constexpr int Left = 739;
    static constexpr int Top = 143;

    explicit ProfilePreview(QWidget* parent);
    void SetPicture(const QPixmap& picture);
    const QPixmap& Picture() const { return picture_; }

signals:
    void Pressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPixmap picture_;
};

// The profile summary of the main window's right column: `PaintBox2` and the three labels
// under it ("Summary1" to "Summary3"). The widgets are children of the main window at their own
// places; this object only groups them. User-interface thread only.
class ProfileSummary : public QObject {
    Q_OBJECT
public:
    ProfileSummary(QWidget* mainWindow, ProfilePictures& pictures);

    void Show(const TFormat& profile, const TaskList& tasks);

    ProfilePreview* PaintBox2() const { return preview_; }
    TVelLabel* FormatLabel() const { return format_; }
    TVelLabel* VideoLabel() const { return video_; }
    TVelLabel* AudioLabel() const { return audio_; }

private:
    ProfilePictures& pictures_;
    ProfilePreview* preview_ = nullptr;
    TVelLabel* format_ = nullptr;
    TVelLabel* video_ = nullptr;
    TVelLabel* audio_ = nullptr;
};

// The profile bar under the task list: the category icon and the profile name with an ellipsis,
// on its strip (another part of it under the mouse). Child of the main window.
class ProfileBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int Left = 586;
    static constexpr int Top = 569;
    static constexpr int Width = 349;
    static constexpr int Height = 19;

    ProfileBar(QWidget* parent, ProfilePictures& pictures);

    void Show(const TFormat& profile);
    const QString& Name() const { return name_; }
    int Category() const { return category_; }
    // The name as it fits: cut with an ellipsis 20 pixels short of the right edge.
    QString ShownName() const;
    bool Hovered() const { return hovered_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    ProfilePictures& pictures_;
    QString name_;
    int category_ = 0;
    bool hovered_ = false;
};

} // namespace brindle
