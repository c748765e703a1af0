/*
 * Turns an option string into an InputOptions or OutputOptions record. Each parser splits the text
 * into words, walks them with one index and fills a local record, which replaces the caller's only
 * after the last word was accepted. A failure returns before that, so the caller's record keeps
 * its old values. Names of encoders, containers, pixel and sample formats are looked up in the
 * linked FFmpeg libraries, so what passes depends on how those were built. Words apply in the
 * order written: a later plain value overwrites an earlier one.
 */
#include "OptionValues.h"

#include <cctype>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
}

// The input and output option strings, read once into their records.
namespace brindle::engine {

using namespace options;

namespace {

// The lookup goes by the encoder's own name, not the codec's, so a codec whose encoders all carry
// other names is reported as unknown.
bool checkEncoder(const std::string& name, AVMediaType type, std::string& error)
{
    // A stream copy uses no encoder, so it has to pass before the lookup, which would not find it.
    if (name == "copy")
        return true;
    const AVCodec* c = avcodec_find_encoder_by_name(name.c_str());
    if (!c) {
        error = "Unknown encoder '" + name + "'";
        return false;
    }
    // Without this test "-c:a libx264" would pass and be stored as the audio encoder.
    if (c->type != type) {
        error = "Encoder '" + name + "' is not a " + av_get_media_type_string(type) + " encoder";
        return false;
    }
    return true;
}

} // namespace

// Replaces the whole of out on success: an option that the text leaves out goes back to its
// default, and an empty list of words gives a record of defaults only.
bool parseInputOptions(const std::string& text, InputOptions& out, std::string& error)
{
    InputOptions o;
    std::vector<std::string> args = splitOptionString(text);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& opt = args[i];
        // Takes the next word as the option's value and moves i onto it, so the loop's own step
        // lands on the following option. The word is taken whatever it looks like: in "-ss -an"
        // the text "-an" goes to parseTime. An option standing last has no next word and fails.
        auto value = [&](std::string& v) {
            if (i + 1 >= args.size()) {
                error = "Missing value for option " + opt;
                return false;
            }
            v = args[++i];
            return true;
        };
        // Returns false itself, so a caller sets the message and leaves in one statement.
        auto bad = [&](const std::string& v) {
            error = "Invalid value '" + v + "' for option " + opt;
            return false;
        };
        std::string v;
        if (opt == "-vn") {
            o.noVideo = true;
        } else if (opt == "-an") {
            o.noAudio = true;
        } else if (opt == "-f") {
            if (!value(v))
                return false;
            // "waveinput" is let through without asking libavformat; another name must belong to a
            // demuxer it has.
            if (v != "waveinput" && !av_find_input_format(v.c_str()))
                return bad(v);
            o.format = v;
        } else if (opt == "-ss") {
            int64_t us;
            if (!value(v))
                return false;
            // No sign test here, unlike the output's -t, which has to be above zero.
            if (!parseTime(v, us))
                return bad(v);
            o.startUs = us;
        } else if (opt == "-ar") {
            if (!value(v))
                return false;
            // parseInt writes straight into the local record. A refused number may leave its mark
            // there, but that record is then dropped.
            if (!parseInt(v, o.sampleRate) || o.sampleRate <= 0)
                return bad(v);
        } else if (opt == "-ac") {
            if (!value(v))
                return false;
            if (!parseInt(v, o.channels) || o.channels <= 0 || o.channels > 64)
                return bad(v);
        } else if (opt == "-sample_fmt") {
            if (!value(v))
                return false;
            // Only the name is checked here; it is the text that is kept, not the enum value.
            if (av_get_sample_fmt(v.c_str()) == AV_SAMPLE_FMT_NONE)
                return bad(v);
            o.sampleFormat = v;
        } else {
            // A stray word without a dash ends here as well, since the string has no positional
            // arguments.
            error = "Unknown input option: " + opt;
            return false;
        }
    }
    out = o;
    return true;
}

// Same walk as parseInputOptions, but v is shared: value() fills it and bad() quotes it, so bad()
// makes sense only after value() has succeeded. Helpers that write their own message, such as
// checkEncoder, are followed by a plain return false, which keeps that message.
bool parseOutputOptions(const std::string& text, OutputOptions& out, std::string& error)
{
    OutputOptions o;
    std::vector<std::string> args = splitOptionString(text);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& opt = args[i];
        std::string v;
        auto value = [&]() {
            if (i + 1 >= args.size()) {
                error = "Missing value for option " + opt;
                return false;
            }
            v = args[++i];
            return true;
        };
        auto bad = [&]() {
            error = "Invalid value '" + v + "' for option " + opt;
            return false;
        };
        if (opt == "-vn") {
            o.noVideo = true;
        } else if (opt == "-an") {
            o.noAudio = true;
        } else if (opt == "-sn") {
            o.noSubtitle = true;
        } else if (opt == "-f") {
            if (!value())
                return false;
            // With no file name and no MIME type given, libavformat can match only on the format's
            // short name.
            if (!av_guess_format(v.c_str(), nullptr, nullptr)) {
                error = "Requested output format '" + v + "' is not a suitable output format";
                return false;
            }
            o.format = v;
        } else if (opt == "-target") {
            if (!value())
                return false;
            // Works on the record as filled so far: an option written after -target overwrites
            // what it set, while one written before it is already in the record.
            if (!applyTarget(o, v))
                return bad();
        } else if (opt == "-c:v" || opt == "-vcodec" || opt == "-c:a" || opt == "-acodec" || opt == "-c") {
            if (!value())
                return false;
            // When neither flag is set the option was the bare -c.
            bool video = opt == "-c:v" || opt == "-vcodec", audio = opt == "-c:a" || opt == "-acodec";
            if (!video && !audio) {
                if (v != "copy") // a bare -c names one encoder for every kind only when copying
                    return bad();
                // Sets all three kinds at once, and a later option can still change one: "-c copy
                // -c:v libx264" encodes the picture and copies sound and subtitles.
                o.videoCodec = o.audioCodec = o.subtitleCodec = v;
                continue;
            }
            if (!checkEncoder(v, video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO, error))
                return false;
            (video ? o.videoCodec : o.audioCodec) = v;
        } else if (opt == "-c:s" || opt == "-scodec") {
            if (!value())
                return false;
            if (v != "copy") {
                error = "Subtitle encoding is not supported (only -c:s copy): " + v;
                return false;
            }
            o.subtitleCodec = v;
        } else if (opt == "-b:v" || opt == "-b:a" || opt == "-maxrate" || opt == "-bufsize") {
            // Four options share this parse, and the option's name picks the field below. Zero
            // passes for -b:v alone, so "-maxrate 0" is refused.
            int64_t b;
            if (!value())
                return false;
            // -b:v 0 leaves the encoder no rate, so that its -crf alone decides.
            if (!parseBitrate(v, b) || b < 0 || (b == 0 && opt != "-b:v"))
                return bad();
            (opt == "-b:v"           ? o.videoBitrate
                 : opt == "-b:a"     ? o.audioBitrate
                 : opt == "-maxrate" ? o.maxRate
                                     : o.bufSize) = b;
        } else if (opt == "-passes") {
            if (!value())
                return false;
            if (!parseInt(v, o.passes) || o.passes < 1 || o.passes > 2)
                return bad();
        } else if (opt == "-qscale" || opt == "-q:v" || opt == "-qscale:v") {
            double q;
            if (!value())
                return false;
            // Zero is a valid scale; only negative numbers are refused.
            if (!parseDouble(v, q) || q < 0)
                return bad();
            o.qscale = q;
        } else if (opt == "-r") {
            Rational r;
            if (!value())
                return false;
            if (!parseRatio(v, r, 1001000, true))
                return bad();
            o.frameRate = r;
            // Marks the rate as given by -r itself; -s and -g clear their own flags in the same
            // way.
            o.rateFromNorm = false;
        } else if (opt == "-s") {
            if (!value())
                return false;
            int w = 0, h = 0;
            // Takes WxH as well as FFmpeg's size names: "1280x720" and "hd720" both give 1280 by
            // 720.
            if (av_parse_video_size(&w, &h, v.c_str()) < 0 || w <= 0 || h <= 0)
                return bad();
            o.width = w;
            o.height = h;
            o.sizeFromNorm = false;
        } else if (opt == "-ac") {
            if (!value())
                return false;
            if (!parseInt(v, o.channels) || o.channels <= 0 || o.channels > 64)
                return bad();
        } else if (opt == "-ar") {
            if (!value())
                return false;
            if (!parseInt(v, o.sampleRate) || o.sampleRate <= 0)
                return bad();
        } else if (opt == "-aspect") {
            Rational r;
            if (!value())
                return false;
            if (!parseRatio(v, r, 255, false))
                return bad();
            o.aspect = r;
        } else if (opt == "-vol") {
            if (!value())
                return false;
            if (!parseInt(v, o.volume) || o.volume < 0)
                return bad();
        } else if (opt == "-loudness") {
            if (!value())
                return false;
            // I=<LUFS>:TP=<dBTP>, either left out for its default.
            LoudnessTarget t;
            // For "I=-16:TP=-1" the first item ends at the colon at 5 and the second runs from 6
            // to the end at 11; start then becomes 12 and the loop stops. An empty value never
            // enters the loop and keeps both defaults, while an empty item between two colons is
            // refused.
            size_t start = 0;
            while (start < v.size()) {
                // find gives npos when no colon is left; the clamp turns that into the end of the
                // text, so that colon + 1 below cannot wrap round to 0.
                const size_t colon = std::min(v.find(':', start), v.size());
                const std::string item = v.substr(start, colon - start);
                double d;
                if (item.rfind("I=", 0) == 0 && parseDouble(item.substr(2), d) && d >= -70 && d <= -5)
                    t.integrated = d;
                else if (item.rfind("TP=", 0) == 0 && parseDouble(item.substr(3), d) && d >= -9 && d <= 0)
                    t.truePeak = d;
                else
                    return bad();
                start = colon + 1;
            }
            o.loudness = t;
        } else if (opt == "-map") {
            StreamMap m;
            if (!value())
                return false;
            if (!parseMap(v, m))
                return bad();
            // Maps pile up in the order written instead of replacing each other.
            o.maps.push_back(m);
        } else if (opt == "-vf" || opt == "-filter:v") {
            if (!value())
                return false;
            if (!parseFilterChain(v, o.videoFilters, error))
                return false;
        } else if (opt == "-t") {
            int64_t us;
            if (!value())
                return false;
            if (!parseTime(v, us) || us <= 0)
                return bad();
            o.durationUs = us;
        } else if (opt == "-threads") {
            if (!value())
                return false;
            // "auto" and 0 store the same value, so either undoes an earlier "-threads 4".
            if (v == "auto")
                o.threads = 0;
            else if (!parseInt(v, o.threads) || o.threads < 0 || o.threads > 256)
                return bad();
        } else if (opt == "-threads:v") {
            if (!value())
                return false;
            // Zero is refused here, unlike for -threads and -filter_threads.
            if (!parseInt(v, o.videoEncoderThreads) || o.videoEncoderThreads < 1 || o.videoEncoderThreads > 256)
                return bad();
        } else if (opt == "-filter_threads") {
            if (!value())
                return false;
            if (!parseInt(v, o.filterThreads) || o.filterThreads < 0 || o.filterThreads > 256)
                return bad();
        } else if (opt == "-tag:v" || opt == "-vtag") {
            if (!value())
                return false;
            if (v.empty() || v.size() > 4)
                return bad();
            o.videoTag = v;
        } else if (opt == "-vstrict" || opt == "-astrict" || opt == "-strict") {
            if (!value())
                return false;
            std::optional<int> s = parseStrictness(v);
            if (!s)
                return bad();
            // The two tests exclude rather than select, so plain -strict passes both and sets
            // picture and sound, while -vstrict and -astrict each set one.
            if (opt != "-astrict")
                o.videoStrict = s;
            if (opt != "-vstrict")
                o.audioStrict = s;
        } else if (opt == "-pix_fmt") {
            if (!value())
                return false;
            if (av_get_pix_fmt(v.c_str()) == AV_PIX_FMT_NONE)
                return bad();
            o.pixelFormat = v;
        } else if (opt == "-map_metadata" || opt == "-map_chapters") {
            if (!value())
                return false;
            // "0" turns the copying on and "-1" turns it off; no other input number is taken.
            if (v != "0" && v != "-1")
                return bad();
            (opt == "-map_metadata" ? o.copyMetadata : o.copyChapters) = v == "0";
        } else if (opt == "-preset" || opt == "-x265-params" || opt == "-svtav1-params" || opt == "-deadline" ||
                   opt == "-cpu-used" || opt == "-crf" || opt == "-row-mt" || opt == "-tile-columns") {
            if (!value())
                return false;
            // Values are handed to the encoder as text: nothing but plain words, numbers and lists.
            for (char c : v)
                if (!std::isalnum(static_cast<unsigned char>(c)) && !std::strchr("=:,.-_", c))
                    return bad();
            // The character loop has nothing to object to in an empty value, so it needs its own
            // test.
            if (v.empty())
                return bad();
            // The name is kept without its dash: "-crf 23" becomes the pair crf and 23. A repeated
            // option is added again, after the earlier one.
            o.videoEncoderOptions.emplace_back(opt.substr(1), v);
        } else if (opt == "-hwdevice") {
            if (!value())
                return false;
            // The path must lie under /dev/: "/dev/dri/renderD128" passes, and ".." is refused
            // because it could lead out of that folder again.
            if (v.rfind("/dev/", 0) != 0 || v.find("..") != std::string::npos)
                return bad();
            o.hardwareDevice = v;
        } else if (opt == "-g") {
            if (!value())
                return false;
            if (!parseInt(v, o.gopSize) || o.gopSize < 0)
                return bad();
            o.gopFromNorm = false;
        } else {
            error = "Unknown output option: " + opt;
            return false;
        }
    }
    // The only write to the caller's record, reached once every word has been accepted.
    out = o;
    return true;
}

} // namespace brindle::engine
