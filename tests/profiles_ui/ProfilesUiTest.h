/*
 * Gives the widget tests ready-made profiles and probed tasks, and ways to work windows without a
 * person. AppFirst calls app() from its constructor, so a fixture can order the application by the
 * place of a member. send() delivers a mouse event directly, while whenNextModal() has to be armed
 * before the step that opens the window, because a modal call does not return until the window is
 * closed.
 */
#pragma once
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include "AsciiText.h"
#include "ProfileList.h"
#include "ProgramFolder.h"
#include "QtTestSupport.h"
#include "Settings.h"
#include "TaskList.h"
#include "TestSupport.h"

namespace profilesui {

using testsupport::ModalGuard;
using testsupport::ProgramFolderScope;

inline QApplication& app() { return testsupport::qtApp(); }

// Put first among a fixture's members, so that the application exists before its widgets.
struct AppFirst {
    AppFirst() { app(); }
};

// A profile as the catalogue gives it.
inline brindle::TFormat profile(const std::string& name, int category, const std::string& ext = ".mp4")
{
    brindle::TFormat f;
    f.Ext = ext;
    // Drops the dot: ".mp4" becomes "MP4". An ending of one character or none is taken as it is.
    f.Label = brindle::ascii::upper(ext.size() > 1 ? ext.substr(1) : ext);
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
    // Size, video rate and frame rate stay open with -1, while the audio defaults name items of
    // the lists above: 44100 is "44100 Hz", 128000 is "128 kbps".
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
    // Source facts are set by hand and nothing here opens the path, so the file need not exist.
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
    // Qt reports the buttons held after the event, so a press includes its button and a release no
    // longer does.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Runs `action` as soon as a modal window other than `outer` is up (a question asked from
// inside a modal dialog).
inline void whenNextModal(QWidget* outer, std::function<void(QWidget*)> action)
{
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [poll, outer, action] {
        QWidget* w = QApplication::activeModalWidget();
        if (w && w != outer && w->isVisible()) {
            // Stopped before the action runs, since the action may run an event loop of its own in
            // which the timer would fire again. deleteLater() is needed because the timer is still
            // inside its own signal.
            poll->stop();
            poll->deleteLater();
            action(w);
        }
    });
    poll->start(5);
}

} // namespace profilesui
