/*
 * Turns the per-run option strings into typed values and later fits them to one task.
 * readOverrideOption fills an Overrides from the argument list, using parseRate, parseTrack and
 * parseTime for the forms people type, with -1 standing for "source" in sizes, rates and channels.
 * applyOverrides then takes that same Overrides for each task, tests every box value against the
 * items the settings dialog would offer, works out the stretch and the tracks, and only then
 * writes. Reading knows nothing of profiles or tasks, so a well-formed value can still be refused
 * at the second step.
 */
#include "CliOverrides.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>

#include "AsciiText.h"
#include "ProfileList.h"
#include "SettingsDialogLoad.h"
#include "StreamList.h"
#include "TimeText.h"

namespace brindle::cli {

namespace {

using ascii::lower;
using ascii::wholeNumber;

bool isSource(const std::string& v) { return lower(v) == "source"; }

// "2000k", "2000kbps", "2M", "128000": bits per second.
std::optional<int64_t> parseRate(const std::string& text)
{
    // The leading digits and dots are the number and the rest has to be a known unit: "2.5M"
    // splits into 2.5 and "m", giving 2500000. A space between them becomes part of the unit and
    // is refused.
    const std::string t = lower(text);
    size_t n = 0;
    while (n < t.size() && ((t[n] >= '0' && t[n] <= '9') || t[n] == '.'))
        ++n;
    const auto v = wholeNumber<double>(std::string_view(t).substr(0, n));
    const std::string unit = t.substr(n);
    // Zero doubles as the mark of an unknown unit, which the test below refuses together with a
    // missing or non-positive number.
    double scale = 0;
    if (unit.empty() || unit == "bps")
        scale = 1;
    else if (unit == "k" || unit == "kbps" || unit == "kbit/s" || unit == "kb/s")
        scale = 1e3;
    else if (unit == "m" || unit == "mbps" || unit == "mbit/s" || unit == "mb/s")
        scale = 1e6;
    if (!v || scale == 0 || *v <= 0)
        return std::nullopt;
    const double bits = std::nearbyint(*v * scale);
    // The upper bound keeps the cast well within int64_t.
    return bits < 1e12 ? std::optional<int64_t>(static_cast<int64_t>(bits)) : std::nullopt;
}

std::optional<TrackChoice> parseTrack(const std::string& text, bool noneAllowed)
{
    TrackChoice c;
    // Where "none" is not allowed, as for audio, the word falls through and is looked up as a
    // language or title like any other text.
    if (noneAllowed && lower(text) == "none") {
        c.none = true;
        return c;
    }
    if (const auto n = wholeNumber<int>(text)) {
        // Zero and negative numbers are refused here because a number of 0 in TrackChoice means
        // "look at the language instead".
        if (*n < 1)
            return std::nullopt;
        c.number = *n;
        return c;
    }
    if (ascii::trimView(text).empty())
        return std::nullopt;
    c.language = text;
    return c;
}

// Items of a dialog box as a script writes them: "1280x720", "2000k", "25 fps".
std::string offered(const std::vector<std::string>& items, const std::function<std::string(const std::string&)>& shown)
{
    std::string out;
    for (const std::string& item : items)
        out += (out.empty() ? "" : ", ") + shown(item);
    return out;
}

std::string sizeShown(const std::string& item)
{
    // An item that cannot be read as a size is shown unchanged, and a negative width is the
    // source's own size.
    const auto s = sizeOfItem(item);
    return !s ? item : s->width < 0 ? "source" : std::to_string(s->width) + "x" + std::to_string(s->height);
}

std::string rateShown(const std::string& item)
{
    // Keeps what stands before the first space and adds the unit that parseRate accepts, so an
    // item "2000 kbps" is shown as "2000k" and can be typed back. An item without a space is kept
    // whole.
    return item.find(SmartFitItem) != std::string::npos ? "source" : item.substr(0, item.find(' ')) + "k";
}

std::string unitShown(const std::string& item)
{
    return item.find(SmartFitItem) != std::string::npos ? "source" : item.substr(0, item.find(' '));
}

// The item of `items` that stands for `want`; false with the option's refusal in `error`.
template <typename T, typename Read, typename Same>
bool offeredValue(const char* option, const std::string& profileName, const std::vector<std::string>& items,
                  const T& want, Read read, Same same, std::string (*shown)(const std::string&), std::string& error)
{
    // Only tells whether the value is on offer: items that cannot be read are passed over, and the
    // caller goes on to write its own value, not the item's text.
    for (const std::string& item : items)
        if (const auto v = read(item); v && same(*v, want))
            return true;
    // An empty box gets its own wording, since "offers" would be followed by nothing.
    if (items.empty())
        error = std::string(option) + ": the profile \"" + profileName + "\" has no such choice";
    else
        error = std::string(option) + ": the profile \"" + profileName + "\" offers " + offered(items, shown);
    return false;
}

// The entry's language or title: what comes before the codec (audio) or the stream number.
bool namedBy(const std::string& entry, bool audio, const std::string& key)
{
    // Cuts the entry at its last comma, then for audio at the first space: "German AC3, 2" becomes
    // "German AC3" and then "German". A subtitle's name may keep its spaces.
    std::string name = entry.substr(0, entry.rfind(','));
    if (audio)
        name = name.substr(0, name.find(' '));
    // The key may be a code, so its name from the language table is compared with the entry as
    // well as the key itself.
    const std::string table = languageName(key);
    // A three-letter code the table lacks ("ger") stands for the names it begins ("German").
    const bool code = name.size() == 3 && lower(key).rfind(lower(name), 0) == 0;
    // Any one of four matches is enough. The last compares the key with the start of the whole
    // audio entry, because the cut at the first space has reduced a title such as "Director
    // Commentary" to "Director".
    return lower(name) == lower(key) || (!table.empty() && name == table) || code ||
        (audio && lower(entry).rfind(lower(key) + " ", 0) == 0); // a title of several words
}

// The position in `list` of the chosen track; -1 with `error` when the task has none such.
int trackIndex(const std::vector<std::string>& list, size_t first, bool audio, const TrackChoice& c,
               const TDVDItem& task, std::string& error)
{
    // The list puts the default track first; numbers count in the file's order.
    std::vector<std::pair<int, int>> tracks; // stream number, position
    // Entries without a stream number cannot be chosen and are not counted in the error's total
    // either. Subtitles start at position 1, so the entry at 0 is never a candidate.
    for (size_t i = first; i < list.size(); ++i)
        if (const auto s = entryStreamNumber(list[i]))
            tracks.emplace_back(*s, static_cast<int>(i));
    // Pairs sort by stream number first. With streams 3, 1, 2 at positions 0, 1, 2 the order
    // becomes (1,1), (2,2), (3,0), so track number 1 gives position 1 and number 3 gives position
    // 0.
    std::sort(tracks.begin(), tracks.end());
    const char* kind = audio ? "audio track" : "subtitle";
    if (c.number > 0) {
        if (static_cast<size_t>(c.number) <= tracks.size())
            return tracks[static_cast<size_t>(c.number) - 1].second;
    } else {
        // When several tracks share a language, the one with the lowest stream number wins, even
        // if the list shows another as the default.
        for (const auto& [stream, at] : tracks)
            if (namedBy(list[static_cast<size_t>(at)], audio, c.language))
                return at;
    }
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is used
    // as the name.
    const std::string file = task.SourcePath.substr(task.SourcePath.find_last_of('/') + 1);
    error = std::string("--") + (audio ? "audio-track" : "subtitle") + ": " + file + " has no " + kind + " \"" +
        (c.number > 0 ? std::to_string(c.number) : c.language) + "\" (it has " + std::to_string(tracks.size()) +
        (tracks.size() == 1 ? " " + std::string(kind) : " " + std::string(kind) + "s") + ")";
    return -1;
}

} // namespace

// Works from left to right, multiplying what it has by 60 before adding the next part: "1:30" goes
// 1, then 1 * 60 + 30 = 90 seconds, returned as 90000000. The first part may exceed 59, so "90:00"
// is ninety minutes.
std::optional<int64_t> parseTime(const std::string& text)
{
    // Seconds, then minutes and hours before them, each part under 60 but the first.
    double total = 0;
    size_t begin = 0;
    int parts = 0;
    while (true) {
        const size_t colon = text.find(':', begin);
        const std::string_view part = std::string_view(text).substr(begin, colon - begin);
        const bool last = colon == std::string::npos;
        std::optional<double> v = wholeNumber<double>(part);
        if (!last && v && *v != std::floor(*v))
            v.reset(); // only the seconds have decimals
        // The order matters: the limit of 60 is tested while parts still counts the earlier ones,
        // which exempts the first, and the increment then refuses a fourth part.
        if (!v || *v < 0 || (parts > 0 && *v >= 60) || ++parts > 3)
            return std::nullopt;
        total = total * 60 + *v;
        if (last)
            break;
        begin = colon + 1;
    }
    // A billion seconds is 1e15 microseconds, which still fits the result type.
    if (total > 1e9)
        return std::nullopt;
    return static_cast<int64_t>(std::llround(total * 1e6));
}

// After Read, `i` stands on the value, so a caller's loop only has to step on by one. After
// NotMine neither `i` nor the overrides have changed, and another reader can try the same
// argument. An option given twice keeps its last value.
OptionRead readOverrideOption(const std::vector<std::string>& args, size_t& i, Overrides& o, std::string& error)
{
    const std::string& a = args[i];
    static const char* const Mine[] = {"--size",        "--video-bitrate", "--audio-bitrate", "--fps",
                                       "--sample-rate", "--channels",      "--start",         "--duration",
                                       "--end",         "--audio-track",   "--subtitle"};
    if (std::find_if(std::begin(Mine), std::end(Mine), [&](const char* m) { return a == m; }) == std::end(Mine))
        return OptionRead::NotMine;
    if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return OptionRead::Bad;
    }
    // The next argument is the value whatever it looks like, even another option's name. `a` still
    // refers to the option itself after `i` has moved, which the messages below rely on.
    const std::string& v = args[++i];
    const auto bad = [&](const std::string& takes) {
        error = a + " takes " + takes + ", not \"" + v + "\"";
        return OptionRead::Bad;
    };
    if (a == "--size") {
        if (isSource(v)) {
            o.size = ItemSize{-1, -1};
            return OptionRead::Read;
        }
        const std::string t = lower(v);
        // Either "x" or "*" separates the numbers, and lowering the text first admits "X". Without
        // a separator both numbers stay empty and the value is refused.
        const size_t x = t.find_first_of("x*");
        const auto w = x == std::string::npos ? std::nullopt : wholeNumber<int>(std::string_view(t).substr(0, x));
        const auto h = x == std::string::npos ? std::nullopt : wholeNumber<int>(std::string_view(t).substr(x + 1));
        if (!w || !h || *w <= 0 || *h <= 0)
            return bad("a picture size such as 1280x720, or \"source\"");
        o.size = ItemSize{*w, *h};
    } else if (a == "--video-bitrate" || a == "--audio-bitrate") {
        const auto r = isSource(v) ? std::optional<int64_t>(-1) : parseRate(v);
        if (!r)
            return bad("a bit rate such as 2000k, 2M or 128000, or \"source\"");
        (a == "--video-bitrate" ? o.videoBitrate : o.audioBitrate) = *r;
    } else if (a == "--fps") {
        const auto f = isSource(v) ? std::optional<double>(-1) : wholeNumber<double>(v);
        // The source's -1 must get past the test for positive rates, while a typed -1 must not, so
        // the text is looked at again.
        if (!f || (*f <= 0 && !isSource(v)))
            return bad("a frame rate such as 25 or 29.97, or \"source\"");
        o.fps = *f;
    } else if (a == "--sample-rate") {
        std::optional<int64_t> r;
        if (isSource(v))
            r = -1;
        else if (lower(v).ends_with("k")) {
            // The suffix is cut off and the product rounded before the cast, so "44.1k" becomes
            // 44100 even if the multiplication lands a hair below it.
            if (const auto k = wholeNumber<double>(std::string_view(v).substr(0, v.size() - 1)))
                r = static_cast<int64_t>(std::nearbyint(*k * 1000));
        } else
            r = wholeNumber<int64_t>(lower(v).ends_with("hz") ? std::string_view(v).substr(0, v.size() - 2) : v);
        if (!r || *r == 0 || *r < -1)
            return bad("a sample rate such as 44100, 48k, or \"source\"");
        o.sampleRate = *r;
    } else if (a == "--channels") {
        const std::string t = lower(v);
        const auto n = t == "mono" ? std::optional<int>(1)
            : t == "stereo"        ? std::optional<int>(2)
            : isSource(v)          ? std::optional<int>(-1)
                                   : wholeNumber<int>(t);
        // The value -1 has to pass because it stands for the source's channels; 0 and anything
        // above 8 are refused.
        if (!n || *n == 0 || *n < -1 || *n > 8)
            return bad("a number of channels (1, 2, 6, \"mono\", \"stereo\"), or \"source\"");
        o.channels = *n;
    } else if (a == "--start" || a == "--duration" || a == "--end") {
        const auto t = parseTime(v);
        // A start of 0 is the beginning of the file, but a duration of 0 would leave no output.
        if (!t || (a == "--duration" && *t == 0))
            return bad("a time such as 90, 1:30 or 00:01:30.5");
        (a == "--start" ? o.start : a == "--duration" ? o.duration : o.end) = *t;
        // Tested after storing, so the clash is found whichever of the two options comes first.
        if (o.duration && o.end) {
            error = "--duration and --end cannot both say where the output ends";
            return OptionRead::Bad;
        }
    } else {
        const bool audio = a == "--audio-track";
        const auto c = parseTrack(v, !audio);
        if (!c)
            return bad(audio ? "a track number from 1 or a language (\"en\", \"German\")"
                             : "a subtitle number from 1, a language (\"en\", \"German\") or \"none\"");
        (audio ? o.audioTrack : o.subtitle) = *c;
    }
    return OptionRead::Read;
}

// Works in two halves: the tests fill only local variables, and the writes begin once nothing can
// be refused any more. A new option needs its check in the first half to keep the task whole on
// failure.
bool applyOverrides(const Overrides& o, const TFormat* profile, TDVDItem& t, bool dvdMode, std::string& error)
{
    // Built from the task as it stands on entry, so the choices are those the dialog would show
    // before any override is written.
    const SettingsDialogLoad boxes = settingsDialogLoad(profile, t);
    const std::string name = profile ? profile->Name : std::string();
    const auto same = [](auto a, auto b) { return a == b; };
    // Frame rates are compared loosely so that a typed 29.97 matches 30000/1001 (29.97003), while
    // 29.97 and 30 stay apart.
    const auto near = [](double a, double b) { return std::abs(a - b) < 0.0005; };
    // Everything is checked before anything is written: a refused value leaves the task as it was.
    if ((o.size &&
         !offeredValue("--size", name, boxes.Video_size1.items, *o.size, sizeOfItem, same, sizeShown, error)) ||
        (o.videoBitrate &&
         !offeredValue("--video-bitrate", name, boxes.video_quality1.items, *o.videoBitrate, videoRateOfItem, same,
                       rateShown, error)) ||
        (o.audioBitrate &&
         !offeredValue("--audio-bitrate", name, boxes.audio_quality1.items, *o.audioBitrate, audioRateOfItem, same,
                       rateShown, error)) ||
        (o.fps &&
         !offeredValue("--fps", name, boxes.Video_FrameRate.items, *o.fps, frameRateOfItem, near, unitShown, error)) ||
        (o.sampleRate &&
         !offeredValue("--sample-rate", name, boxes.Audio_SampleRate.items, *o.sampleRate, sampleRateOfItem, same,
                       unitShown, error)) ||
        (o.channels &&
         !offeredValue("--channels", name, boxes.Channels.items, *o.channels, channelsOfItem, same, unitShown, error)))
        return false;
    const std::string file = t.SourcePath.substr(t.SourcePath.find_last_of('/') + 1);
    // The editor's rule: a stretch of the source at least one microsecond long, within it.
    const int64_t start = o.start.value_or(t.TrimStart);
    // A duration counts from the new start: --start 60 with --duration 30 ends at 60000000 +
    // 30000000 = 90000000. With neither end nor duration the task's own end is kept.
    int64_t end = o.end ? *o.end : o.duration ? start + *o.duration : t.TrimEnd;
    if (o.start || o.duration || o.end) {
        // Besides giving a clear message, this guarantees start + 1 <= Duration, which std::clamp
        // below needs for its bounds to be in order.
        if (start >= t.Duration) {
            error = "--start " + timeText(start) + " is past the end of " + file + " (" + timeText(t.Duration) + ")";
            return false;
        }
        if (o.end && end <= start) {
            error = "--end comes before --start";
            return false;
        }
        end = std::clamp<int64_t>(end, start + 1, t.Duration); // a stretch past the end stops there
    }
    // Held in locals, so a subtitle that is not found cannot leave a new audio track behind in the
    // task.
    int audioIndex = t.AudioIndex, subtitleIndex = t.SubtitleIndex;
    if (o.audioTrack && (audioIndex = trackIndex(t.AudioList, 0, true, *o.audioTrack, t, error)) < 0)
        return false;
    if (o.subtitle && o.subtitle->none)
        subtitleIndex = NoSubtitles;
    else if (o.subtitle && (subtitleIndex = trackIndex(t.SubtitleList, 1, false, *o.subtitle, t, error)) < 0)
        return false;

    // The width alone tells whether the source is meant, for both dimensions. The source's size is
    // written out as real numbers here, whereas the rates and channels keep their -1.
    if (o.size) {
        t.OutWidth = o.size->width < 0 ? t.InWidth : o.size->width;
        t.OutHeight = o.size->width < 0 ? t.InHeight : o.size->height;
    }
    // A target size or a quality level would also decide the rate, so an explicit bit rate clears
    // both. A caller that wants one of them to win has to set it after this call, as runWatch
    // does.
    if (o.videoBitrate) {
        t.OutVideoBitrate = *o.videoBitrate;
        t.OutTargetSize = 0;
        t.OutQualityLevel = -1;
    }
    t.OutAudioBitrate = o.audioBitrate.value_or(t.OutAudioBitrate);
    t.OutFps = o.fps.value_or(t.OutFps);
    t.OutSampleRate = o.sampleRate.value_or(t.OutSampleRate);
    t.OutChannels = o.channels.value_or(t.OutChannels);
    // Without any time option these put back the values the task already had.
    t.TrimStart = start;
    t.TrimEnd = end;
    t.AudioIndex = audioIndex;
    t.SubtitleIndex = subtitleIndex;
    // Comes last because the estimate is made from the task with its new values.
    t.OutputSizeText = EstimateSize(t, dvdMode);
    return true;
}

} // namespace brindle::cli
