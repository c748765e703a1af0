#pragma once
// Typed records of the ffmpeg-style option strings the application hands the encoder.
// A string is parsed once; the pipeline is built from the record alone.
//
// Options apply in order and a later one overrides an earlier one, as on the ffmpeg command
// line; "-target" expands in place into its preset values, so "-b:v 500k -target pal-dvd" keeps
// the preset's 6000k while "-target pal-dvd -b:v 500k" gets 500k.
//
// Settings of an encoder (-b:v, -r, -ac, -vol ...) do not apply to a stream that is copied
// ("-c:v copy"); a -vf chain with a copied video stream is refused unless it is a scale to the
// stream's own size. -qscale applies to video only (audio keeps its -b:a).
// The native filters: "nativeeq=brightness:contrast" becomes eq with brightness/100 (-1..1) and
// contrast 1+contrast/100 (0..2); "nativehue=hue:saturation" becomes hue with h = hue*1.8
// degrees and s = 1+saturation/100 (0..2). Each value is clamped to -100..100 first; both take
// their values by position or by name ("nativeeq=contrast=20").
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brindle::engine {

struct Rational {
    int num = 0;
    int den = 1;
    bool valid() const { return num > 0 && den > 0; }
    double value() const { return den ? double(num) / den : 0.0; }
    bool operator==(const Rational&) const = default;
};

struct InputOptions {
    std::string format; // -f ("waveinput" for the raw-audio adapter)
    std::optional<int64_t> startUs; // -ss
    bool noVideo = false; // -vn
    bool noAudio = false; // -an
    int sampleRate = 0; // -ar (raw inputs)
    int channels = 0; // -ac (raw inputs)
    std::string sampleFormat; // -sample_fmt (raw inputs)
};

enum class MapKind { Any, Video, Audio, Subtitle };

// -map input[:v|a|s][:n] or input:index
struct StreamMap {
    int input = 0;
    MapKind kind = MapKind::Any;
    int index = -1; // stream index (kind Any) or n-th stream of the kind; -1 = all
    bool operator==(const StreamMap&) const = default;
};

// One step of the -vf chain, already in libavfilter terms (nativeeq/nativehue translated).
struct VideoFilter {
    std::string name;
    std::string args;
    bool operator==(const VideoFilter&) const = default;
};

enum class TargetNorm { Pal, Ntsc, Film, FromInput };

// "-loudness I=-16:TP=-1.5": the sound measured first, then brought to this integrated loudness
// (LUFS) with its true peak at most this (dBTP).
struct LoudnessTarget {
    double integrated = -16;
    double truePeak = -1.5;
    bool operator==(const LoudnessTarget&) const = default;
};

struct OutputOptions {
    std::string format; // muxer short name (-f or -target); empty = from the file name
    std::string videoCodec; // encoder name, "copy", or empty = the muxer's default
    std::string audioCodec;
    std::string subtitleCodec; // only "copy" is supported
    std::optional<int64_t> videoBitrate; // bits per second
    std::optional<int64_t> audioBitrate;
    std::optional<double> qscale; // fixed quantiser for video
    // -passes 2: the video encoded twice, the first run only measuring, so that the rate is kept
    // over the whole file. Encoders without a two-pass mode (twoPassEncoder) run once.
    int passes = 1;
    // Which of the two runs this is (0: a single one) and the folder its measurements go to; set
    // by the engine for each run, never parsed.
    int pass = 0;
    std::string passFolder;
    std::optional<Rational> frameRate; // -r
    int channels = 0; // -ac, 0 = as the source
    int sampleRate = 0; // -ar, 0 = as the source
    int width = 0, height = 0; // -s or the target's size; 0 = no extra scaling
    std::optional<Rational> aspect; // -aspect (display aspect)
    int volume = 256; // -vol, 256 = unchanged
    std::optional<LoudnessTarget> loudness; // -loudness
    bool noVideo = false, noAudio = false, noSubtitle = false;
    std::vector<StreamMap> maps; // empty = default selection
    std::vector<VideoFilter> videoFilters;
    std::optional<int64_t> durationUs; // -t
    int threads = 0; // -threads, 0 = auto
    int videoEncoderThreads = 0; // -threads:v, the video encoder's alone; 0 = as -threads
    int filterThreads = 0; // -filter_threads, 0 = auto
    std::string videoTag; // -tag:v fourcc
    std::optional<int> videoStrict, audioStrict;
    std::string pixelFormat; // -pix_fmt or the target's
    // The video encoder's own options, in order (-preset, -x265-params, -svtav1-params,
    // -deadline, -cpu-used, -crf, -row-mt, -tile-columns), by name without the dash; refused when the encoder has none
    // of that name.
    std::vector<std::pair<std::string, std::string>> videoEncoderOptions;
    // -hwdevice: the VAAPI device a hardware encoder opens (DefaultVaapiDevice when empty).
    std::string hardwareDevice;
    bool copyMetadata = true; // -map_metadata 0 (the default) or -1: the first input's tags, file and streams
    bool copyChapters = false; // -map_chapters 0, or -1 (the default): the first input's chapters

    // Preset values (-target), -maxrate and -bufsize.
    int gopSize = 0;
    std::optional<int64_t> maxRate, minRate, bufSize;
    int packetSize = 0;
    int64_t muxRate = 0;
    double muxPreload = 0;
    bool scanOffset = false;
    // "-target dvd" without a norm: size, rate and gop follow the first video input.
    std::string targetKind; // "vcd", "svcd", "dvd" or empty
    TargetNorm targetNorm = TargetNorm::Pal;
    bool sizeFromNorm = false, rateFromNorm = false, gopFromNorm = false;
};

// Splits a command line as the builder writes it: runs of spaces separate, double quotes group.
std::vector<std::string> splitOptionString(const std::string& text);

// false + error naming the offending option on anything unknown or malformed.
bool parseInputOptions(const std::string& text, InputOptions& out, std::string& error);
bool parseOutputOptions(const std::string& text, OutputOptions& out, std::string& error);

// Fills the norm-dependent preset values of "-target <kind>" given without "pal-"/"ntsc-"/"film-"
// from the first video input's frame rate. false when the rate matches no norm.
bool resolveTargetNorm(OutputOptions& o, double inputFps, std::string& error);

// Strictness words of -vstrict/-astrict ("experimental" -2 ... "very" 2, or a number).
std::optional<int> parseStrictness(const std::string& text);

} // namespace brindle::engine
