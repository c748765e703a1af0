#include "TitleProbe.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <optional>

#include "DvdDisc.h"
#include "FFDecoder.h"
#include "SourceFacts.h"
#include "TimeText.h"
#include "WorkFiles.h"

namespace brindle::dvd {

namespace {

// The track number a label ends with ("English,AC3,48KHz 2" -> 2); 0 when none.
int labelTrack(const std::string& label)
{
    const size_t space = label.rfind(' ');
    if (space == std::string::npos)
        return 0;
    return static_cast<int>(integerText(std::string_view(label).substr(space + 1)).value_or(0));
}

struct AudioStream {
    int index;
    int id;
    bool taken = false;
};

// The audio streams of the information text with their ids, in id order.
std::vector<AudioStream> audioStreams(std::string_view info)
{
    std::vector<AudioStream> out;
    size_t at = 0;
    while ((at = info.find("  Stream #", at)) != std::string_view::npos) {
        at += 10;
        const std::string_view line = info.substr(at, info.find('\n', at) - at);
        int index = 0;
        auto [p, ec] = std::from_chars(line.data(), line.data() + line.size(), index);
        if (ec != std::errc())
            continue;
        const size_t open = line.find("[0x");
        const size_t close = line.find(']', open);
        const size_t kind = line.find(": Audio: ");
        if (open == std::string_view::npos || close == std::string_view::npos || kind == std::string_view::npos)
            continue;
        int id = 0;
        std::from_chars(line.data() + open + 3, line.data() + close, id, 16);
        out.push_back({index, id});
    }
    std::stable_sort(out.begin(), out.end(), [](const AudioStream& a, const AudioStream& b) { return a.id < b.id; });
    return out;
}

std::string sizeText(double megabytes)
{
    char buf[64];
    const bool gb = megabytes >= 1000;
    auto [p, ec] =
        std::to_chars(buf, buf + sizeof buf, gb ? megabytes / 1000 : megabytes, std::chars_format::fixed, gb ? 1 : 0);
    return (ec == std::errc() ? std::string(buf, p) : std::string("0")) + (gb ? " GB" : " MB");
}

} // namespace

ProbeRequest probeRequest(const TDVDItem& task, const ProbeProfile& profile, const std::string& samplePath)
{
    ProbeRequest r;
    r.vobPath = task.VobPath;
    r.mainMovie = task.MainMovie;
    r.record.titleNumber = task.TitleNumber;
    r.record.titleSize = task.TitleSize;
    r.record.duration = task.Duration;
    r.record.audioLabels = task.AudioList;
    r.record.subtitleLabels = task.SubtitleList;
    r.profile = profile;
    r.samplePath = samplePath;
    return r;
}

bool copySample(const ProbeRequest& request, const engine::CancelToken* cancel,
                std::chrono::steady_clock::time_point deadline)
{
    std::unique_ptr<VobFileHandle> vob = VobFileHandle::open(request.vobPath);
    if (!vob)
        return false;
    std::ofstream out(request.samplePath, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    std::vector<uint8_t> buf(SampleBlockSize);
    for (int i = 0; i < SampleBlocks; ++i) {
        const int n = vob->read(buf.data(), SampleBlockSize, cancel);
        if (n <= 0)
            break;
        out.write(reinterpret_cast<const char*>(buf.data()), n);
        if ((cancel && cancel->cancelled()) || std::chrono::steady_clock::now() >= deadline)
            break;
    }
    return static_cast<bool>(out);
}

std::vector<std::string> mapAudioLabels(const std::vector<std::string>& labels, std::string_view info)
{
    std::vector<AudioStream> streams = audioStreams(info);
    std::vector<int> streamOf(labels.size(), -1);
    for (size_t i = 0; i < labels.size(); ++i) {
        const int k = labelTrack(labels[i]);
        if (k < 1 || labels[i].find(' ') == std::string::npos)
            continue;
        for (AudioStream& s : streams) {
            const int sub = k - 1;
            if (!s.taken && (s.id == 0x80 + sub || s.id == 0x88 + sub || s.id == 0xA0 + sub || s.id == 0x1C0 + sub)) {
                s.taken = true;
                streamOf[i] = s.index;
                break;
            }
        }
    }
    // Discs made without the usual numbering: what is left pairs up in order.
    for (size_t i = 0; i < labels.size(); ++i) {
        if (streamOf[i] >= 0 || labelTrack(labels[i]) < 1)
            continue;
        for (AudioStream& s : streams)
            if (!s.taken) {
                s.taken = true;
                streamOf[i] = s.index;
                break;
            }
    }
    std::vector<std::string> out = labels;
    for (size_t i = 0; i < out.size(); ++i) {
        if (streamOf[i] < 0)
            continue;
        std::string& l = out[i];
        l[l.find(' ')] = ',';
        l += std::string(AudioLabelPadding, ' ') + std::to_string(streamOf[i]);
    }
    return out;
}

int64_t estimatedDuration(int64_t titleSize, int64_t bitrate)
{
    if (bitrate <= 0)
        return 0;
    const double megabytes = static_cast<double>(titleSize) / 1048576.0;
    return static_cast<int64_t>(std::nearbyint(megabytes / (static_cast<double>(bitrate) / 10'000'000.0))) * 1'000'000;
}

void analyseSample(ProbeRequest& request)
{
    TMyDvd& r = request.record;
    r.success = false;
    engine::TFFDecoder decoder;
    if (!decoder.open(request.samplePath))
        return;
    // A 2 MB sample of a DVD lasts about three seconds: the main movie's picture comes from 5 s
    // in only when the sample reaches that far, else from its middle.
    if (request.mainMovie)
        decoder.seek(decoder.duration() > 5'000'000 ? 5'000'000 : decoder.duration() / 2, 0);
    if (!decoder.decodeNextFrame())
        return;
    if (!request.mainMovie)
        for (int i = 0; i < 69; ++i)
            decoder.decodeNextFrame();
    r.thumbnail = currentThumbnail(decoder);
    if (r.thumbnail.empty() && decoder.seek(0, 0) && decoder.decodeNextVideoFrame())
        r.thumbnail = currentThumbnail(decoder);

    const engine::VideoStreamInfo video = decoder.videoInfo(decoder.firstVideoStream());
    const SourceFacts facts = readSourceFacts(decoder, video, decoder.audioInfo(decoder.firstAudioStream()));
    r.width = facts.width;
    r.height = facts.height;
    r.videoStreamCount = decoder.videoStreamCount();
    r.firstVideoStream = decoder.firstVideoStream();
    r.audioStreamCount = decoder.audioStreamCount();
    r.overallBitrate = facts.overallBitrate.value_or(0);
    if (!facts.videoBitrate)
        return;
    r.videoBitrate = *facts.videoBitrate;
    r.videoCodec = facts.videoCodec;
    r.audioCodec = facts.audioCodec;
    r.frameRate = facts.frameRate;
    r.sampleRate = facts.sampleRate;
    r.audioBitrate = facts.audioBitrate;
    r.channels = facts.channels;
    // Every audio stream's rate: the sample's streams do not start at index 0 with audio.
    r.totalAudioBitrate = 0;
    for (int i = 0; i < decoder.streamCount(); ++i)
        if (decoder.isAudioStream(i))
            r.totalAudioBitrate += std::max<int64_t>(decoder.audioInfo(i).bitRate, 0);
    // The first video stream's shape: stream 0 of a DVD sample is its navigation data.
    r.aspect = sourceAspectValue(video.displayAspect, r.width, r.height);

    if (r.duration == 0)
        r.duration = estimatedDuration(r.titleSize, r.videoBitrate + r.audioBitrate);

    const ProbeProfile& p = request.profile;
    const double a = static_cast<double>(p.audioBitrate == -1 ? r.audioBitrate : p.audioBitrate);
    double v = static_cast<double>(p.videoBitrate);
    if (p.videoBitrate == -1)
        v = (p.videoEncoder == "H264" || p.videoEncoder == "AVC1")
            ? 2'000'000.0
            : std::nearbyint(static_cast<double>(r.videoBitrate) * 0.5);
    const double kbs = v / 1000 / 8 + a / 1000 / 8;
    const double mb = static_cast<double>(r.duration) / 1'000'000 * kbs / 1000;
    r.sizeEstimate = sizeText(mb > 0 ? mb : 0);

    r.audioLabels = mapAudioLabels(r.audioLabels, decoder.informationText());
    r.success = true;
}

void applyProbeResult(TDVDItem& t, const TMyDvd& r)
{
    t.Probed = true;
    t.ProbeOK = r.success;
    if (!r.success) {
        t.SrcWidth = t.SrcHeight = 0;
        if (t.AudioList.empty())
            t.AudioList.push_back("Error.");
        else
            t.AudioList[0] = "Error.";
        if (t.SubtitleList.empty())
            t.SubtitleList.push_back("Error.");
        else
            t.SubtitleList[0] = "Error.";
        t.DurationText = "00:00:00";
        return;
    }
    t.Ticked = true;
    if (!r.thumbnail.empty())
        t.Thumbnail = r.thumbnail;
    t.SrcWidth = t.InWidth = r.width;
    t.SrcHeight = t.InHeight = r.height;
    t.AudioList = r.audioLabels;
    t.SubtitleList = r.subtitleLabels;
    t.SrcFps = r.frameRate;
    t.SrcSampleRate = r.sampleRate;
    t.SrcChannels = r.channels;
    t.SrcAspect = decimalText(r.aspect);
    t.AspectClass = r.aspect <= 1.6 ? 0 : 1;
    t.SrcVideoCodec = r.videoCodec;
    t.SrcAudioCodec = r.audioCodec;
    t.SrcVideoBitrate = r.videoBitrate;
    t.SrcAudioBitrate = r.audioBitrate;
    if (t.Duration == 0)
        t.Duration = estimatedDuration(
            t.TitleSize, t.MainMovie ? t.SrcVideoBitrate + t.SrcAudioBitrate : r.overallBitrate + r.totalAudioBitrate);
    t.DurationText = timeText(t.Duration);
    t.TrimEnd = t.Duration;
    t.OutputSizeText = r.sizeEstimate;
    t.VideoStreamCount = r.videoStreamCount;
    t.FirstVideoStream = r.firstVideoStream;
    t.AudioStreamCount = r.audioStreamCount;
}

int nextUnprobed(const TaskList& tasks)
{
    if (!tasks.dvdMode())
        return -1;
    for (int i = 0; i < tasks.count(); ++i)
        if (!tasks.at(i).Probed)
            return i;
    return -1;
}

void probeTitle(ProbeRequest& request, const engine::CancelToken* cancel,
                std::chrono::steady_clock::time_point deadline)
{
    request.record.success = false;
    std::unique_ptr<WorkFile> sample;
    if (request.samplePath.empty()) {
        sample = WorkFile::create(SampleStem);
        if (!sample)
            return;
        request.samplePath = sample->path();
    }
    if (copySample(request, cancel, deadline) && !(cancel && cancel->cancelled()))
        analyseSample(request);
    if (sample)
        request.samplePath.clear();
}

TDVDREADThread::TDVDREADThread(ProbeRequest request, engine::CancelToken::Ptr token, Done done)
    : token_(token ? std::move(token) : engine::CancelToken::make())
{
    thread_ = std::thread([req = std::move(request), token = token_, done = std::move(done)]() mutable {
        probeTitle(req, token.get(), std::chrono::steady_clock::now() + SampleWatchdog);
        if (!token->cancelled() && done)
            done(std::move(req.record));
    });
}

TDVDREADThread::~TDVDREADThread()
{
    token_->cancel();
    if (thread_.joinable())
        thread_.join();
}

} // namespace brindle::dvd
