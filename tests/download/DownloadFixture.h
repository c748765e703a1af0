#pragma once
// What the download suites share: a loopback server with real media, a program folder of its
// own, and waiting on the event loop for a condition.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "Engine.h"
#include "LoopbackServer.h"
#include "QtTestSupport.h"
#include "TDownloadThread.h"

namespace dltest {

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Turns the event loop until `done` or `ms` pass; returns `done()`.
inline bool waitFor(const std::function<bool()>& done, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return done();
}

// The window side of downloads, recording what it was told.
struct RecordingHost : brindle::download::DownloadHost {
    int repaints = 0, completed = 0, changes = 0;
    int tasksInList = 1;
    void repaintTasks() override { ++repaints; }
    brindle::FileTaskContext fileTaskContext() override
    {
        brindle::FileTaskContext c;
        c.tasksInList = tasksInList;
        return c;
    }
    void downloadCompleted(brindle::TDVDItem&) override { ++completed; }
    void downloadsChanged() override { ++changes; }
};

// A 2-second clip, a JPEG and some bytes that are no media, as the server's streams.
inline const std::string& clipBytes()
{
    static const std::string bytes = readFile(testsupport::makeClip("dl-clip.mp4", "-c:v mpeg4 -c:a aac", 2.0));
    return bytes;
}
inline const std::string& jpegBytes()
{
    static const std::string bytes =
        readFile(testsupport::makeMedia("dl-still.jpg", "-f lavfi -i testsrc2=size=160x120 -frames:v 1"));
    return bytes;
}

} // namespace dltest
