/*
 * Turns the words of the command line into a checked request and builds the texts the terminal
 * front needs: usage, profile listings, the reason a source cannot be read, and progress lines.
 * The parser reads from left to right, lets an option consume its own value, and tests
 * combinations only after the last word, so their order does not matter. Profile and category keys
 * stay text in the parser and are resolved by separate lookups, where a whole number is an index
 * and other text a name. Nothing here prints: results and error texts go back to the caller.
 */
#include "CliFront.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>

#include "AsciiText.h"
#include "TDVDItem.h"
#include "SettingsDialogLoad.h"
#include "TFormat.h"
#include "TargetSize.h"

namespace brindle::cli {

namespace {

namespace fs = std::filesystem;

// Fits a system message such as "Permission denied" behind a colon, as "permission denied". Only
// the letters A to Z are changed.
std::string lowerFirst(std::string s)
{
    if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z')
        s[0] = static_cast<char>(s[0] - 'A' + 'a');
    return s;
}

using ascii::lower;

// The whole text must be one number that fits an int: "12" gives 12 and "-3" gives -3, while
// "12x", "+5", " 5", an empty text and an overflowing number give nothing. Callers check the range
// themselves.
std::optional<int> wholeNumber(const std::string& text)
{
    int v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || p != text.data() + text.size())
        return std::nullopt;
    return v;
}

} // namespace

// The limits quoted here are plain text, apart from the checks in parseCommandLine(), so a changed
// limit or default has to be changed in both places.
const char* usageText()
{
    return "Usage:\n"
           "  brindle-cli --list-profiles [CATEGORY]\n"
           "  brindle-cli [--profile NAME-or-INDEX] [--output DIR] [--merge] [--batch N|auto]\n"
           "              [--normalize-loudness [LUFS]] [--target-size SIZE | --quality-level N]\n"
           "              [--show-options] FILE-or-FOLDER...\n"
           "  brindle-cli --dvd PATH [--title N]... [--main-movie] [--audio LANG|INDEX] [--profile ...]\n"
           "  brindle-cli [--profile ...] [--output DIR] [--quality N] --download URL [--download URL]... [FILE...]\n"
           "  brindle-cli --help | --version\n"
           "\n"
           "Converts the files with a profile of the catalogue (the current one by default) into the\n"
           "output folder (the program's own by default), N tasks at once; --merge joins the results\n"
           "into one file. A folder stands for the video and audio files directly in it. The settings\n"
           "are those of the desktop program; the profile chosen here becomes its current one.\n"
           "--normalize-loudness measures each output's sound first, then brings it to LUFS\n"
           "(-16 by default, -70 to -5) with its peaks under -1.5 dBTP. --show-options writes each\n"
           "task's conversion options, in the media tools' command-line words, to standard error.\n"
           "--target-size makes each output take SIZE (\"25MB\", \"700MB\", \"4.7GB\"; KB, MB, GB count\n"
           "in thousands, KiB, MiB, GiB in 1024s): the video's rate is what the length leaves after the\n"
           "sound, in two passes for H.264, VP8 and VP9. A size too small for the picture is\n"
           "refused with the smallest sensible one.\n"
           "--quality-level N holds the picture at a constant quality whatever the size: N from 0 (the\n"
           "best, the largest files) to 51, 18 to 28 the usual range; a rate factor for H.264, H.265,\n"
           "VP8, VP9 and AV1, the nearest quantiser for MPEG-4, MPEG-2, Theora and the others.\n"
           "\n"
           "--dvd reads a disc (a drive's mount point, a folder holding VIDEO_TS, or an ISO image):\n"
           "alone it lists the titles; with --title N (repeatable) or --main-movie it converts them,\n"
           "with the audio track of a language (\"en\", \"German\") or number (1 = the first).\n"
           "\n"
           "--download analyses a video page (or takes a direct link to a media file), downloads the\n"
           "stream of quality N (0 = the first offered) into the folder Download_Video and converts it\n"
           "like the files.\n"
           "\n"
           "Per-run changes of the profile's values, each one the settings dialog offers for the\n"
           "profile (\"source\" for its Smart Fit): --size WxH, --video-bitrate RATE (2000k, 2M),\n"
           "--audio-bitrate RATE, --fps N, --sample-rate HZ, --channels N|mono|stereo. A stretch of\n"
           "each file: --start TIME with --duration TIME or --end TIME (90, 1:30, 00:01:30.5). The\n"
           "sound and subtitle of a file: --audio-track N|LANG, --subtitle N|LANG|none (N = the\n"
           "file's N-th of its kind; LANG a code or name, \"en\", \"German\").\n"
           "--progress=json writes one JSON object a line on standard output for each change of a\n"
           "task: task, input, state, percent, speed, remaining, output, warning, error.\n";
}

// Returns nullopt with the reason in `error` at the first word that cannot be used. An option with
// a single value may be repeated and the last one wins, while --title and --download collect their
// values in the order given. With `sourcesNeeded` false, a command line that names nothing to
// convert is accepted too.
std::optional<CommandLine> parseCommandLine(const std::vector<std::string>& args, std::string& error,
                                            bool sourcesNeeded)
{
    CommandLine cl;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Moves `i` on to the value, so the main loop goes on behind it. The next word is taken
        // whatever it looks like: "--output --merge" makes "--merge" the folder.
        const auto value = [&](const char* name) -> std::optional<std::string> {
            if (i + 1 >= args.size()) {
                error = std::string(name) + " needs a value";
                return std::nullopt;
            }
            return args[++i];
        };
        // An empty word and a lone "-" count as files, and so does every word after "--", which is
        // how a file whose name begins with a dash can be given.
        if (optionsEnded || a.empty() || a[0] != '-' || a == "-") {
            cl.files.push_back(a);
        } else if (a == "--") {
            optionsEnded = true;
        } else if (a == "-h" || a == "--help") {
            cl.help = true;
        } else if (a == "--version") {
            cl.version = true;
        } else if (a == "--list-profiles") {
            cl.listProfiles = true;
            // The category is optional, so the next word is taken unless it begins with a dash; a
            // file name placed there is read as the category.
            if (i + 1 < args.size() && args[i + 1].rfind("-", 0) != 0)
                cl.category = args[++i];
        } else if (a == "--profile") {
            auto v = value("--profile");
            if (!v)
                return std::nullopt;
            cl.profile = *v;
        } else if (a == "--output") {
            auto v = value("--output");
            if (!v)
                return std::nullopt;
            cl.outputDir = *v;
        } else if (a == "--dvd") {
            auto v = value("--dvd");
            if (!v)
                return std::nullopt;
            cl.dvd = *v;
        } else if (a == "--title") {
            auto v = value("--title");
            if (!v)
                return std::nullopt;
            auto n = wholeNumber(*v);
            // Titles count from 1, unlike the qualities and profile indexes, which count from 0.
            if (!n || *n < 1) {
                error = "--title takes a title number from 1 on, not \"" + *v + "\"";
                return std::nullopt;
            }
            cl.titles.push_back(*n);
        } else if (a == "--main-movie") {
            cl.mainMovie = true;
        } else if (a == "--audio") {
            auto v = value("--audio");
            if (!v)
                return std::nullopt;
            cl.audio = *v;
        } else if (a == "--download") {
            auto v = value("--download");
            if (!v)
                return std::nullopt;
            cl.downloads.push_back(*v);
        } else if (a == "--quality") {
            auto v = value("--quality");
            if (!v)
                return std::nullopt;
            auto n = wholeNumber(*v);
            // Only the lower limit can be tested here; how many qualities there are is known once
            // the address has been analysed, and downloadAll() checks the index then.
            if (!n || *n < 0) {
                error = "--quality takes the index of a quality (0 for the first), not \"" + *v + "\"";
                return std::nullopt;
            }
            cl.quality = *n;
        } else if (a == "--quality-level") {
            auto v = value("--quality-level");
            if (!v)
                return std::nullopt;
            auto n = wholeNumber(*v);
            if (!n || *n < MinQualityLevel || *n > MaxQualityLevel) {
                error = "--quality-level takes a level from " + std::to_string(MinQualityLevel) + " (the best) to " +
                    std::to_string(MaxQualityLevel) + ", not \"" + *v + "\"";
                return std::nullopt;
            }
            cl.qualityLevel = *n;
        } else if (a == "--normalize-loudness") {
            // The default is set first and stays unless a level follows. The next word is taken
            // only when a digit comes right after its dash, so "-14" is a level while "--merge"
            // and "-h" are left for the loop to read as options.
            cl.loudness = -16;
            // The level is optional: a number right after it (always below zero) is the level.
            if (i + 1 < args.size() && args[i + 1].size() > 1 && args[i + 1][0] == '-' &&
                std::isdigit(static_cast<unsigned char>(args[i + 1][1]))) {
                double v = 0;
                const std::string& t = args[++i];
                auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
                // Once taken, the word must be a complete number in the range: "-14.5" passes, but
                // "-14x" and "-80" end the parse rather than being tried as something else.
                if (ec != std::errc() || p != t.data() + t.size() || v < -70 || v > -5) {
                    error = "--normalize-loudness takes a level from -70 to -5 LUFS, not \"" + t + "\"";
                    return std::nullopt;
                }
                cl.loudness = v;
            }
        } else if (a == "--merge") {
            cl.merge = true;
        } else if (a == "--show-options") {
            cl.showOptions = true;
        } else if (a == "--target-size") {
            auto v = value("--target-size");
            if (!v)
                return std::nullopt;
            // The assignment is also the test: a text that parseTargetSize() cannot read leaves
            // the field empty and ends the parse.
            if (!(cl.targetSize = parseTargetSize(*v))) {
                error = "--target-size takes a size such as 25MB, 700MB or 4.7GB, not \"" + *v + "\"";
                return std::nullopt;
            }
        } else if (a == "--batch") {
            auto v = value("--batch");
            if (!v)
                return std::nullopt;
            if (lower(*v) == "auto") {
                // Index 0 stands for "auto"; from 1 to 10 the index is the number of tasks itself.
                cl.batchCountIndex = 0;
            } else {
                auto n = wholeNumber(*v);
                if (!n || *n < 1 || *n > 10) {
                    error = "--batch takes a number from 1 to 10 or \"auto\", not \"" + *v + "\"";
                    return std::nullopt;
                }
                cl.batchCountIndex = *n;
            }
        } else if (a == "--progress=json") {
            cl.jsonProgress = true;
        } else if (const OptionRead r = readOverrideOption(args, i, cl.overrides, error); r != OptionRead::NotMine) {
            // Override options are tried after all the others. Bad ends the parse, NotMine goes on
            // to the unknown-option error below, and any other answer means the option was taken.
            if (r == OptionRead::Bad)
                return std::nullopt;
        } else {
            error = "unknown option " + a;
            return std::nullopt;
        }
    }
    if (!cl.dvd.empty() && (!cl.files.empty() || !cl.downloads.empty())) {
        error = "files or downloads and a DVD cannot be converted together";
        return std::nullopt;
    }
    // These options have a meaning only for a disc, so they are refused rather than silently
    // ignored when files are converted.
    if (cl.dvd.empty() && (!cl.titles.empty() || cl.mainMovie || !cl.audio.empty())) {
        error = "--title, --main-movie and --audio need --dvd";
        return std::nullopt;
    }
    // --audio and --audio-track fill different fields, and the second belongs to the per-file
    // overrides, so it cannot stand in for the first on a disc.
    if (!cl.dvd.empty() && (cl.overrides.audioTrack || cl.overrides.subtitle)) {
        error = "a DVD title's sound is chosen with --audio; --audio-track and --subtitle are for files";
        return std::nullopt;
    }
    if (cl.overrides.videoBitrate && (cl.targetSize || cl.qualityLevel)) {
        error = "--video-bitrate, --target-size and --quality-level cannot all decide the rate";
        return std::nullopt;
    }
    // Help, version and the profile list are complete requests without a source; otherwise a file,
    // a disc or a download must be named.
    if (sourcesNeeded && !cl.help && !cl.version && !cl.listProfiles && cl.files.empty() && cl.dvd.empty() &&
        cl.downloads.empty()) {
        error = "no files to convert";
        return std::nullopt;
    }
    return cl;
}

// Returns the profile's index, or -1 with the reason in `error`. A key that is a whole number is
// only ever an index, so a profile whose name is a number has to be chosen by its index. Names are
// compared without regard to case.
int findProfile(const ProfileList& profiles, const std::string& key, std::string& error)
{
    if (auto n = wholeNumber(key)) {
        if (profiles.valid(*n))
            return *n;
        error = "no profile with the index " + key + " (0 to " + std::to_string(profiles.size() - 1) + ")";
        return -1;
    }
    const std::string want = lower(key);
    std::vector<int> found;
    for (int i = 0; i < profiles.size(); ++i)
        if (lower(profiles[i].Name) == want)
            found.push_back(i);
    // Picture is searched only when no name fits, so a picture that equals another profile's name
    // cannot make that name ambiguous.
    if (found.empty())
        for (int i = 0; i < profiles.size(); ++i)
            if (!profiles[i].Picture.empty() && lower(profiles[i].Picture) == want)
                found.push_back(i);
    // Several hits are refused instead of taking the first. If a name fits the profiles 4 and 9,
    // the message ends in "give its index: 4 9".
    if (found.size() == 1)
        return found[0];
    if (found.empty()) {
        error = "unknown profile \"" + key + "\" (brindle-cli --list-profiles shows them)";
    } else {
        error = "the profile name \"" + key + "\" fits several profiles, give its index:";
        for (int i : found)
            error += " " + std::to_string(i);
    }
    return -1;
}

// Gives -1 for a name or number that fits no category. profileLines() reads a negative category as
// all profiles, so a caller has to test for -1 before passing the result on.
int findCategory(const std::string& key)
{
    if (auto n = wholeNumber(key))
        return *n >= 0 && *n < CategoryCount ? *n : -1;
    for (int c = 0; c < CategoryCount; ++c)
        if (lower(CategoryNames[c]) == lower(key))
            return c;
    return -1;
}

// Profiles from catalogueCount() on belong to the custom page whatever their CategoryId says. For
// the others, an id outside the known categories is shown as its number, so the name table is not
// read out of bounds.
std::string pageNameOf(const ProfileList& profiles, int index)
{
    if (index >= profiles.catalogueCount())
        return CategoryNames[ProfileList::CustomPage];
    const int c = profiles[index].CategoryId;
    return c >= 0 && c < CategoryCount ? CategoryNames[c] : std::to_string(c);
}

// Gives one line for each profile: index, page name and profile name with tabs between. The index
// is the one in the whole list even when a single page is shown, so it can be given to
// findProfile() as it stands.
std::vector<std::string> profileLines(const ProfileList& profiles, const Settings& settings, int category)
{
    std::vector<int> indexes;
    if (category < 0) {
        for (int i = 0; i < profiles.size(); ++i)
            indexes.push_back(i);
    } else {
        indexes = profiles.page(category, settings.profileChoices());
    }
    std::vector<std::string> lines;
    for (int i : indexes)
        lines.push_back(std::to_string(i) + "\t" + pageNameOf(profiles, i) + "\t" + profiles[i].Name);
    return lines;
}

// Returns nullopt when the file can be read, otherwise words to put after its name. stat() follows
// symbolic links, so a link is judged by what it points to and a dangling one is "no such file".
std::optional<std::string> sourceProblem(const std::string& path)
{
    struct stat st = {};
    if (::stat(path.c_str(), &st) != 0) {
        // ENOTDIR means that a part of the path used as a folder is not one, as in "movie.avi/x",
        // which to the user is also a missing file.
        if (errno == ENOENT || errno == ENOTDIR)
            return std::string("no such file");
        return "cannot be read: " + lowerFirst(std::strerror(errno));
    }
    if (S_ISDIR(st.st_mode))
        return std::string("is a folder");
    if (S_ISFIFO(st.st_mode))
        return std::string("is not a regular file (a pipe)");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return std::string("is not a regular file (a device)");
    if (S_ISSOCK(st.st_mode))
        return std::string("is not a regular file (a socket)");
    if (!S_ISREG(st.st_mode))
        return std::string("is not a regular file");
    // Opening tells for certain whether this process may read the file, which the mode bits alone
    // do not. It has to come after the type tests, because opening a pipe for reading would wait
    // until something opens it for writing.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "cannot be read: " + lowerFirst(std::strerror(errno));
    ::close(fd);
    return std::nullopt;
}

// Makes the path absolute and resolves symbolic links in the part that exists, so a file reached
// through different links or relative names gets one path. The file itself need not exist.
std::string sourcePath(const std::string& path)
{
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
    // Resolving can fail, for example on a loop of links. The path is then tidied as text only:
    // "/a/b/../c.avi" becomes "/a/c.avi" without looking at the disk, and links stay as they are.
    if (ec)
        p = fs::absolute(path, ec).lexically_normal();
    return p.string();
}

// Keeps control characters in file names and messages from moving the cursor or breaking the line.
// The escape character, 0x1b, is written as "\x1b": its upper four bits give 1 and its lower four
// give b.
std::string printable(const std::string& text)
{
    static const char* const hex = "0123456789abcdef";
    std::string out;
    // The bytes are read as unsigned because those of UTF-8 letters are 0x80 and above; as signed
    // values they would be negative, fall under the 0x20 test and be escaped.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// `width` is the number of cells in the bar and must not be negative, since it is converted to an
// unsigned length below.
std::string progressLine(const TDVDItem& task, int width, bool batchOver)
{
    const int percent = std::clamp(task.Progress, 0, 100);
    // Rounds down: at width 20, 37 percent gives 740 / 100 = 7 filled cells and 13 dots, and the
    // bar is full only at 100. The clamp above keeps the count between 0 and the width.
    const int filled = percent * width / 100;
    std::string state;
    // The order of the tests decides the word. Converted comes first, so a finished task is "done"
    // whether or not it is still ticked; an unticked task that was not converted shows as failed;
    // and only ticked ones can be left over when the batch ends.
    if (task.Converted)
        state = task.StatusText.empty() ? "done" : "done, " + task.StatusText; // a warning stays shown
    else if (!task.Ticked)
        state = "failed";
    else if (batchOver)
        state = "not converted";
    else if (!task.StatusText.empty())
        state = task.StatusText;
    else
        state = percent > 0 ? "converting" : "waiting";
    // The clamped percentage needs at most four characters, "100%", and the terminating null, so
    // it fits; padding to three digits keeps the columns behind it aligned.
    char pct[8];
    std::snprintf(pct, sizeof pct, "%3d%%", percent);
    return "[" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(width - filled), '.') +
        "] " + pct + "  " + printable(state) + "  " + printable(fs::path(task.SourcePath).filename().string());
}

} // namespace brindle::cli
