#pragma once
#include <QObject>

#include <atomic>
#include <cstdint>
#include <string>

#include "FFEncoder.h"
#include "MemoryInput.h"

namespace brindle::conversion {

// The hidden silent-track generator: writes a stereo 44100 Hz track of silence for a part of a
// merge that has no sound of its own. It has its own encoder, so its events never mix with the
// batch's.
//
// Owned by the conversion runner and used on the user-interface thread; the wave data is asked
// for on the encoder's thread and only touches the buffer it is given. The end of the track
// arrives through the event loop (finished()).
class TForm_WAVEFILE : public QObject {
    Q_OBJECT
public:
    explicit TForm_WAVEFILE(QObject* parent = nullptr);
    ~TForm_WAVEFILE() override; // stops the encoder before the adapter goes

    // Starts writing `durationText` seconds of silence to `path`. False when the encoder refused
    // the input or the output; the caller goes on without the track.
    bool makeSilentTrack(const std::string& path, const std::string& durationText);
    // From a successful start until the file is complete.
    bool busy() const { return busy_; }
    const std::string& lastError() const { return lastError_; }

signals:
    void finished();

private:
    struct Silence final : engine::WaveInputAdapter {
        int readWaveData(int64_t readCount, uint8_t* buffer, int bufferSize, int channels) override;
    };

    void onTerminate(int taskIndex);

    Silence silence_;
    int adapterId_ = 0;
    engine::TFFEncoder encoder_;
    bool busy_ = false;
    std::string lastError_;
};

} // namespace brindle::conversion
