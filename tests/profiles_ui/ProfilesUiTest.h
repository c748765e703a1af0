#pragma once
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include "ProfileList.h"
#include "ProgramFolder.h"
#include "Settings.h"
#include "TaskList.h"
#include "TestSupport.h"

namespace profilesui {

// One QApplication for the whole test program, on the offscreen platform.
inline QApplication& app()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_profiles_ui";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's own statics (input devices) must not outlive it at exit.
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

// Put first among a fixture's members, so that the application exists before its widgets.
struct AppFirst {
    AppFirst() { app(); }
};

// A temporary program folder for one test: settings, "User.ini" and pictures go there.
class ProgramFolderScope {
public:
    ProgramFolderScope() : saved_(brindle::programFolder()) { brindle::setProgramFolder(dir_.path()); }
    ~ProgramFolderScope() { brindle::setProgramFolder(saved_); }
    std::string file(const std::string& name) const { return dir_.file(name); }
    const std::filesystem::path& path() const { return dir_.path(); }

private:
    testsupport::TempDir dir_;
    std::filesystem::path saved_;
};

// A profile as the catalogue gives it.
inline brindle::TFormat profile(const std::string& name, int category, const std::string& ext = ".mp4")
{
    brindle::TFormat f;
    f.Ext = ext;
    f.Label = ext.size() > 1 ? ext.substr(1) : ext;
    for (char& c : f.Label)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    f.Picture = "pic_" + name;
    f.CategoryId = category;
    f.Name = name;
    f.Resolutions = "Smart Fit,320*240,640*480,1280*720";
    f.FrameRates = "Smart Fit,15 fps,25 fps,29.97 fps";
    f.VideoBitrates = "Smart Fit,768 kbps,1500 kbps";
    f.AudioBitrates = "Smart Fit,96 kbps,128 kbps";
    f.SampleRates = "Smart Fit,44100 Hz,48000 Hz";
    f.ChannelChoices = "Smart Fit,1 Channel Mono,2 Channels Stereo,6 Channels,8 Channels (7.1)";
    f.AudioEncoders = "AAC,MP3";
    f.VideoEncoders = "H264,MPEG4";
    f.Width = -1;
    f.Height = -1;
    f.Video_Bitrate = -1;
    f.Frame_Rate = -1;
    f.Sample_Rate = 44100;
    f.Audio_Bitrate = 128000;
    f.Channels = 2;
    f.AudioEncoder = "AAC";
    f.VideoEncoder = "H264";
    return f;
}

// A probed file task with its own source facts.
inline brindle::TaskPtr fileTask(const std::string& path, int width, int height)
{
    brindle::TaskPtr t = brindle::TaskList::newTask();
    t->SourcePath = path;
    t->InWidth = t->SrcWidth = width;
    t->InHeight = t->SrcHeight = height;
    t->Duration = 10'000'000;
    t->SrcVideoBitrate = 1'000'000;
    t->SrcAudioBitrate = 128'000;
    t->SrcChannels = 2;
    t->SrcSampleRate = 44100;
    t->SrcFps = 25;
    t->SrcFormat = "MP4";
    t->SrcVideoCodec = "h264";
    t->SrcAudioCodec = "aac";
    t->Ticked = true;
    t->Volume = -1;
    t->OutputBase = "out";
    return t;
}

inline void send(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::NoButton)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Runs `action` once a modal window is up; a modal window still up after the guard time is
// closed, so a broken dialog fails its test instead of hanging the run.
class ModalGuard {
public:
    explicit ModalGuard(std::function<void()> action, int guardMs = 20000)
    {
        QTimer::singleShot(0, qApp, std::move(action));
        guard_.setSingleShot(true);
        QObject::connect(&guard_, &QTimer::timeout, [this] {
            fired_ = true;
            while (QWidget* w = QApplication::activeModalWidget())
                w->close();
        });
        guard_.start(guardMs);
    }
    bool fired() const { return fired_; }

private:
    QTimer guard_;
    bool fired_ = false;
};

// Runs `action` as soon as a modal window other than `outer` is up (a question asked from
// inside a modal dialog).
inline void whenNextModal(QWidget* outer, std::function<void(QWidget*)> action)
{
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [poll, outer, action] {
        QWidget* w = QApplication::activeModalWidget();
        if (w && w != outer && w->isVisible()) {
            poll->stop();
            poll->deleteLater();
            action(w);
        }
    });
    poll->start(5);
}

} // namespace profilesui
