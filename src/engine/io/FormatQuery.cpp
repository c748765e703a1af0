/*
 * Answers which muxer or encoder suits an output by looking names up in FFmpeg's registries, plus
 * one fixed list of names; no file is opened and nothing is kept between calls.
 */
#include "FormatQuery.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace brindle::engine {

std::string defaultEncoder(const std::string& extension, MediaKind kind, std::string* error)
{
    // The library matches on what follows the last dot of a file name, so the extension must bring
    // its own: ".mp4" becomes "aaa.mp4", while "mp4" would become "aaamp4" and match nothing.
    const std::string name = "aaa" + extension;
    const AVOutputFormat* fmt = av_guess_format(nullptr, name.c_str(), nullptr);
    const char* kindText = kind == MediaKind::Video ? "video" : "audio";
    if (!fmt) {
        if (error)
            *error = "Unable to find a suitable output format for " + extension;
        return {};
    }
    AVCodecID id = kind == MediaKind::Video ? fmt->video_codec : fmt->audio_codec;
    if (id == AV_CODEC_ID_NONE) {
        if (error)
            *error = std::string("No ") + kindText + " stream for " + extension;
        return {};
    }
    // A codec id may have several encoders; the first one registered wins, and its own name is
    // returned, not the codec's.
    const AVCodec* enc = avcodec_find_encoder(id);
    if (!enc) {
        if (error)
            *error = std::string("Unable to find ") + kindText + " codec(encoder) for " + extension;
        return {};
    }
    return enc->name;
}

bool encoderExists(const std::string& name) { return avcodec_find_encoder_by_name(name.c_str()) != nullptr; }

bool muxerExists(const std::string& name) { return av_guess_format(name.c_str(), nullptr, nullptr) != nullptr; }

std::string guessMuxer(const std::string& fileName)
{
    const AVOutputFormat* fmt = av_guess_format(nullptr, fileName.c_str(), nullptr);
    return fmt ? fmt->name : "";
}

bool twoPassEncoder(const std::string& name) { return name == "libx264" || name == "libvpx" || name == "libvpx-vp9"; }

} // namespace brindle::engine
