/*
 * Writes a track of digital silence by feeding an encoder from a registered wave adapter whose
 * buffers are all zeros. makeSilentTrack starts the one task, the encoder's end event is queued
 * back to this object's thread, and onTerminate then clears the busy flag and emits finished().
 */
#include "SilentTrack.h"

#include <cstring>

namespace brindle::conversion {

namespace {
// The input never ends by itself before this many requests; "-t" bounds the track long before.
constexpr int64_t MaxRequests = 550000;
} // namespace

// Returning 0 ends the input; zero bytes are silence because the samples are signed 16-bit.
int TForm_WAVEFILE::Silence::readWaveData(int64_t readCount, uint8_t* buffer, int bufferSize, int /*channels*/)
{
    if (readCount > MaxRequests)
        return 0;
    std::memset(buffer, 0, static_cast<size_t>(bufferSize));
    return bufferSize;
}

TForm_WAVEFILE::TForm_WAVEFILE(QObject* parent) : QObject(parent)
{
    adapterId_ = engine::registerWaveAdapter(&silence_);
    encoder_.OnTerminate = [this](const engine::TTerminateInfo& info) {
        const int index = info.taskIndex;
        QMetaObject::invokeMethod(
            this, [this, index] { onTerminate(index); }, Qt::QueuedConnection);
    };
}

TForm_WAVEFILE::~TForm_WAVEFILE()
{
    encoder_.stop(true);
    engine::unregisterWaveAdapter(adapterId_);
}

bool TForm_WAVEFILE::makeSilentTrack(const std::string& path, const std::string& durationText)
{
    if (busy_ || !encoder_.clear()) {
        lastError_ = "the silent-track generator is busy";
        return false;
    }
    const int task = encoder_.addTask(std::to_string(adapterId_), "-f waveinput -ar 44100 -ac 2 -sample_fmt s16");
    if (task < 0) {
        lastError_ = encoder_.lastError();
        return false;
    }
    engine::OutputSpec out;
    out.fileName = path;
    out.options = "-t " + durationText;
    if (!encoder_.setOutput(task, out)) {
        lastError_ = encoder_.lastError();
        encoder_.removeTask(task);
        return false;
    }
    if (!encoder_.start(1)) {
        lastError_ = encoder_.lastError();
        return false;
    }
    // The end event is queued, so it cannot be handled before this flag is set, however short the
    // track.
    busy_ = true;
    return true;
}

void TForm_WAVEFILE::onTerminate(int taskIndex)
{
    // Only index -1 counts as the end; an event naming a task is ignored. The flag drops before
    // the signal, so a slot may start the next track at once.
    if (taskIndex != -1 || !busy_)
        return;
    encoder_.waitForEnd();
    busy_ = false;
    emit finished();
}

} // namespace brindle::conversion
