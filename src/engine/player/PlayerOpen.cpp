// Opening a playback: the input, its streams, the sound output, and what the window learns of it.
#include "PlayerSession.h"

#include "InputOpen.h"

#include <algorithm>

namespace brindle::engine {

namespace player {

// Opens the input, settles which streams play, opens the sound output and sets the clock, then
// posts what it found to the UI thread. open() runs on the playback's main thread before run()
// starts the decoders' threads, so the chosen streams, the format and the start target are set
// without m. Choices made meanwhile arrive through the want fields, and open() looks at the sound
// choice again under m before it reports. If the input can't be opened, fail() records the reason
// and posts the error, and postEnd() later sends it with the stop event.
bool namesStream(const AVFormatContext* ctx, int index, AVMediaType type)
{
    return index == -1 ||
        (index >= 0 && index < int(ctx->nb_streams) && ctx->streams[index]->codecpar->codec_type == type);
}

// Track 3 looks for id 0x22. Without a match the result is -1, which chooseSubtitle() takes as no
// subtitles.
int subpictureStream(const AVFormatContext* ctx, int track)
{
    for (unsigned i = 0; i < ctx->nb_streams; ++i)
        if (ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE && ctx->streams[i]->id == 0x20 + track - 1)
            return int(i);
    return -1;
}

} // namespace player

bool Session::open()
{
    // Opening: the input, its streams, the decoders' streams, the sound output.
    InputSpec spec;
    spec.name = name;
    spec.probeTimeLimitMs = kProbeTimeLimitMs;
    spec.probeByteLimit = kProbeByteLimit;
    std::string error;
    demux = Demuxer::open(spec, token, error);
    if (!demux) {
        // A cancelled open is no failure: endReason stays Stopped and no error is posted.
        if (!cancelled())
            fail(error);
        return false;
    }
    AVFormatContext* ctx = demux->context();
    // toUs() subtracts this and seeks add it, so positions count from 0: with a start of 1400000,
    // a timestamp of 1900000 is position 500000.
    inputStart = ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time : 0;
    durationUs = ctx->duration != AV_NOPTS_VALUE ? std::max<int64_t>(ctx->duration, 0) : 0;
    int video = -1;
    if (!disableVideo) {
        video = av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        // A cover picture is no video to play.
        if (video >= 0 && (ctx->streams[video]->disposition & AV_DISPOSITION_ATTACHED_PIC))
            video = -1;
    }
    const int canvas = av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (canvas >= 0) {
        canvasW = ctx->streams[canvas]->codecpar->width;
        canvasH = ctx->streams[canvas]->codecpar->height;
    }
    // A choice made before the streams were known that names no sound keeps the default.
    int audioIndex = wantAudio;
    if (audioIndex == kDefaultStream || !namesStream(ctx, audioIndex, AVMEDIA_TYPE_AUDIO)) {
        audioIndex = av_find_best_stream(ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        wantAudio = kDefaultStream;
    }
    // av_find_best_stream() gives a negative error code when it finds nothing; here it becomes the
    // -1 that means none.
    videoStream = std::max(video, -1);
    audioStream = std::max(audioIndex, -1);
    // Cleared before the choice is read, so that a change made during chooseSubtitle() sets it
    // again and readLoop() picks it up.
    subtitleChanged = false;
    chooseSubtitle();
    const AVStream* as = audioStream >= 0 ? ctx->streams[audioStream] : nullptr;
    if (as) {
        format.sampleRate = as->codecpar->sample_rate > 0 ? as->codecpar->sample_rate : 44100;
        format.channels = std::clamp(as->codecpar->ch_layout.nb_channels, 1, 2);
        output = makeOutput ? makeOutput() : nullptr;
        std::string outError;
        audio::AudioFormat have;
        if (!output || !output->open(format, have, outError)) {
            // Without a usable device the null output takes its place, so that the sound thread
            // still has something to write to and the clock a source.
            output = audio::makeNullAudioOutput();
            output->open(format, have, outError);
        }
        format = have;
        // After it is ready, so that a change the UI thread makes meanwhile is not lost.
        outputReady = true;
        output->setVolume(volume);
        output->setMute(mute);
    }
    clock.reset(startTime, output.get(), format.sampleRate, output ? output->clockRate() : 1.0);
    if (startTime > 0) {
        demux->seek(startTime + inputStart, true);
        accurateTarget = startTime;
    }

    info.ok = true;
    info.durationUs = durationUs;
    info.videoStream = videoStream;
    info.audioStream = audioStream;
    info.subtitleStream = subtitleStream;
    if (videoStream >= 0) {
        const AVStream* vs = ctx->streams[videoStream];
        info.width = vs->codecpar->width;
        info.height = vs->codecpar->height;
        const AVRational fr = vs->avg_frame_rate.num > 0 ? vs->avg_frame_rate : vs->r_frame_rate;
        info.frameRate = fr.den > 0 ? av_q2d(fr) : 0;
    }
    if (as) {
        info.sampleRate = format.sampleRate;
        info.channels = format.channels;
    }
    {
        // A choice made while opening, after the streams were picked, is a seek to the start.
        std::lock_guard lock(m);
        choiceFixed = true;
        int want = wantAudio;
        if (want != kDefaultStream && !namesStream(ctx, want, AVMEDIA_TYPE_AUDIO))
            wantAudio = want = kDefaultStream;
        // Without an output there is no sound thread to switch. A seek already pending needs no
        // second one, as readLoop() reads wantAudio when it takes it.
        if (want != kDefaultStream && want != audioStream && output && !seekPending) {
            seekPending = true;
            seekTarget = startTime;
            seekFlags = PlaySeekAnyFrame;
        }
    }
    opened = true;
    {
        std::lock_guard lock(pauseM);
        state = paused ? psPause : psPlay;
    }
    postFileOpen(info);
    if (videoStream < 0)
        publishBlack();
    return true;
}

void Session::chooseSubtitle()
{
    AVFormatContext* ctx = demux->context();
    const int track = wantSubpicture;
    int index = track > 0 ? subpictureStream(ctx, track) : wantSubtitle.load();
    if (!namesStream(ctx, index, AVMEDIA_TYPE_SUBTITLE))
        index = -1;
    if (!subtitles.open(index >= 0 ? ctx->streams[index] : nullptr, canvasW, canvasH, inputStart))
        index = -1;
    subtitleStream = index;
}

void Session::fail(const std::string& error)
{
    endReason = PlayEnd::Failed;
    endError = error;
    PlayerFileInfo failed;
    failed.error = error;
    postFileOpen(failed);
}

void Session::postFileOpen(const PlayerFileInfo& opened)
{
    const uint64_t sid = id;
    impl->post([sid, opened](TFFPlayer::Impl& p) {
        // Another playback may be current by the time this runs, so the copied id is compared and
        // the event of an older one is dropped.
        if (p.currentId != sid)
            return;
        p.info = opened;
        if (p.self->OnFileOpen)
            p.self->OnFileOpen(opened);
    });
}

} // namespace brindle::engine
