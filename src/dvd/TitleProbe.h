#pragma once
// Probing a DVD title: a sample from the start of the title is copied into a work file and
// probed with the engine's decoder for the thumbnail, the streams, the rates and the engine's
// index of each audio track.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Bitmap.h"
#include "CancelToken.h"
#include "TaskList.h"

namespace brindle::dvd {

inline constexpr int SampleBlockSize = 65536;
inline constexpr int SampleBlocks = 31;
inline constexpr auto SampleWatchdog = std::chrono::seconds(15);
inline constexpr int AudioLabelPadding = 73;

// The output values of the current profile that the size estimate needs.
struct ProbeProfile {
    int64_t audioBitrate = -1; // -1: the probed rate
    int64_t videoBitrate = -1; // -1: 2 Mbit/s for H264/AVC1, else half the probed rate
    std::string videoEncoder;
};

// The probe record: what a probe is given and what it found.
struct TMyDvd {
    bool success = false;
    int titleNumber = 0;
    int64_t titleSize = 0;
    int64_t totalAudioBitrate = 0;
    Bitmap thumbnail; // 130 x 100; empty when no picture was decoded
    std::vector<std::string> audioLabels;
    std::vector<std::string> subtitleLabels;
    int videoStreamCount = 0;
    int firstVideoStream = 0;
    int audioStreamCount = 0;
    int64_t duration = 0;
    std::string sizeEstimate;
    int width = 0;
    int height = 0;
    int64_t videoBitrate = 0;
    int64_t overallBitrate = 0;
    double frameRate = 0;
    int64_t sampleRate = 0;
    int64_t audioBitrate = 0;
    int channels = 0;
    double aspect = 0;
    std::string audioCodec;
    std::string videoCodec;
};

// What one probe needs from its task (copied, so the task may change meanwhile).
struct ProbeRequest {
    std::string vobPath;
    bool mainMovie = false;
    TMyDvd record; // titleNumber, titleSize, duration, audio and subtitle labels
    ProbeProfile profile;
    std::string samplePath; // empty: a work file of the probe's own
};
ProbeRequest probeRequest(const TDVDItem& task, const ProbeProfile& profile, const std::string& samplePath);

// Copies the sample: up to 31 blocks of 64 KiB from the start of the title, stopping after the
// block in progress once `deadline` passes or the token is cancelled. False, with no sample
// written, when the VOB part cannot be opened.
bool copySample(const ProbeRequest& request, const engine::CancelToken* cancel,
                std::chrono::steady_clock::time_point deadline);

// Probes the sample into the record (success false when it cannot be analysed).
void analyseSample(ProbeRequest& request);

// A whole probe: the sample copied (into a work file removed at the end, unless the request
// names one) and analysed; success false when either fails or the token was cancelled.
void probeTitle(ProbeRequest& request, const engine::CancelToken* cancel,
                std::chrono::steady_clock::time_point deadline);

// The audio labels with the engine's stream index appended ("English,AC3,48KHz,1" + 73 spaces +
// "2"). A label's track k is tied to the stream of DVD sub-stream k (ids 0x80, 0x88, 0xA0 or
// 0x1C0 + k - 1); labels left over take the streams left over in id order; labels without a
// stream stay as read.
std::vector<std::string> mapAudioLabels(const std::vector<std::string>& labels, std::string_view info);

// The duration a title of `titleSize` bytes lasts at `bitrate` bit/s, the way the loader
// estimates it; 0 when the rate is not positive.
int64_t estimatedDuration(int64_t titleSize, int64_t bitrate);

// Writes the record into the task it was probed for: marks it probed and, on success, ticks it
// and fills its facts. Title numbers are no identity (every file task has 0), so the caller
// keeps the task it asked about.
void applyProbeResult(TDVDItem& task, const TMyDvd& record);
// The first title of the list not probed yet; -1 when all are, or when the list holds files.
int nextUnprobed(const TaskList& tasks);

// One probe at a time on a thread of its own (TDVDREADThread). `done` is called on that
// thread when the probe ends, unless the token was cancelled before; the owner hands the
// record over to the user-interface thread. The destructor cancels and waits.
class TDVDREADThread {
public:
    using Done = std::function<void(TMyDvd record)>;
    TDVDREADThread(ProbeRequest request, engine::CancelToken::Ptr token, Done done);
    ~TDVDREADThread();
    TDVDREADThread(const TDVDREADThread&) = delete;
    TDVDREADThread& operator=(const TDVDREADThread&) = delete;
    void cancel() { token_->cancel(); }

private:
    engine::CancelToken::Ptr token_;
    std::thread thread_;
};

} // namespace brindle::dvd
