/*
 * Derives the options and picture size that the parts of a merge share, rewrites each part's
 * option string around them, and names the files involved. The common values come from trial runs
 * of buildOutputOptions whose result text is searched for rates, so this code depends on how the
 * builder spells its options. partOptions later puts that common text in front of what remains of
 * a part's own options. Parts and silent tracks live in the merge folder, which resetMergeFolder
 * empties, so it has to run before they are written.
 */
#include "Merge.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "Settings.h"
#include "TimeText.h"

namespace brindle::conversion {

namespace {

namespace fs = std::filesystem;

// A whole decimal integer, or 0: a rate the builder did not write counts nothing.
int64_t wholeNumber(const std::string& text)
{
    int64_t v = 0;
    const char* b = text.data();
    const char* e = b + text.size();
    // The p != e test below rejects trailing text, so "44100x" gives 0 rather than 44100; a number
    // too large for 64 bits also gives 0.
    auto [p, ec] = std::from_chars(b, e, v);
    return text.empty() || ec != std::errc() || p != e ? 0 : v;
}

// "23.976" or "15000/1001"; 0 when it is neither.
double frameRateValue(const std::string& text)
{
    const size_t slash = text.find('/');
    if (slash != std::string::npos) {
        const int64_t num = wholeNumber(text.substr(0, slash));
        const int64_t den = wholeNumber(text.substr(slash + 1));
        return num > 0 && den > 0 ? double(num) / double(den) : 0.0;
    }
    double v = 0;
    const char* b = text.data();
    const char* e = b + text.size();
    auto [p, ec] = std::from_chars(b, e, v);
    // from_chars also accepts "inf" and "nan", hence the isfinite test.
    return text.empty() || ec != std::errc() || p != e || !std::isfinite(v) ? 0.0 : v;
}

// "1000k" -> 1000.
int64_t kiloValue(const std::string& text) { return text.empty() ? 0 : wholeNumber(text.substr(0, text.size() - 1)); }

int even(int x) { return x / 2 * 2; }

// In the default rounding mode halves go to the even neighbour (404.5 gives 404). Converting an
// infinity or NaN to int would be undefined, so those give 0.
int roundedInt(double x) { return std::isfinite(x) ? static_cast<int>(std::nearbyint(x)) : 0; }

// From the option up to and including the second space after its start ("-b:v 1000k ").
std::string optionWithValue(const std::string& options, const std::string& option)
{
    const size_t at = options.find(option);
    if (at == std::string::npos)
        return {};
    // The option is passed with its trailing space, so the first space found belongs to it and the
    // second ends the value. That second space is kept so that fragments can be strung together.
    const size_t first = options.find(' ', at);
    const size_t second = first == std::string::npos ? first : options.find(' ', first + 1);
    return second == std::string::npos ? options.substr(at) : options.substr(at, second - at + 1);
}

} // namespace

PictureSize commonPictureSize(int maxWidth, int maxHeight, int minHeight)
{
    if (maxHeight <= 0)
        return {};
    // For 1920, 1080 and 480 the height is 780 and the width 1920 * 780 / 1080, rounded to 1387
    // and cut to the even 1386.
    const int h0 = roundedInt((double(maxHeight) + double(minHeight)) / 2.0);
    return {even(roundedInt(double(maxWidth) * h0 / maxHeight)), even(h0)};
}

std::string optionValue(const std::string& options, const std::string& option)
{
    const size_t at = options.find(option);
    if (at == std::string::npos)
        return {};
    const size_t from = at + option.size();
    const size_t to = options.find(' ', from);
    return options.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

CommonValues fileCommonValues(const std::vector<TDVDItem*>& eligible, const RunSettings& settings, RunState& state)
{
    CommonValues cv;
    if (eligible.empty())
        return cv;
    int wmax = 0, hmax = 0, hmin = 100000;
    for (const TDVDItem* t : eligible) {
        wmax = std::max(wmax, t->InWidth);
        hmax = std::max(hmax, t->InHeight);
        hmin = std::min(hmin, t->InHeight);
    }
    const PictureSize size = commonPictureSize(wmax, hmax, hmin);

    int64_t videoSum = 0, audio = 0, rate = 0, channels = 0;
    double fps = 0;
    for (TDVDItem* t : eligible) {
        // This has to come before the build, which replaces -1 with the source's size in the task.
        // One such task is enough to set the size for the whole merge.
        if (!cv.size && (t->OutWidth == -1 || t->OutHeight == -1))
            cv.size = size;
        const auto out = buildOutputOptions(*t, settings, state, BuildPurpose::CommonValues);
        const std::string o = out ? out->options : std::string();
        videoSum += kiloValue(optionValue(o, "-b:v "));
        audio = std::max(audio, kiloValue(optionValue(o, "-b:a ")));
        channels = std::max(channels, wholeNumber(optionValue(o, "-ac ")));
        rate = std::max(rate, wholeNumber(optionValue(o, "-ar ")));
        fps = std::max(fps, frameRateValue(optionValue(o, "-r ")));
    }
    // The video rate is an average over all eligible tasks, a task without a rate counting as 0,
    // while the other values are maxima. The early return for an empty list keeps the divisor
    // above zero.
    const int64_t video = videoSum / static_cast<int64_t>(eligible.size());
    channels = std::min<int64_t>(channels, 2);
    // A value no part has (no video, a quality scale instead of a rate) is left out: "-b:v 0k"
    // is refused by every encoder, and parts without video take no video options at all.
    if (video > 0)
        cv.options += "-b:v " + std::to_string(video) + "k ";
    if (audio > 0)
        cv.options += "-b:a " + std::to_string(audio) + "k ";
    if (channels > 0)
        cv.options += "-ac " + std::to_string(channels) + " ";
    if (rate > 0)
        cv.options += "-ar " + std::to_string(rate) + " ";
    if (fps > 0)
        cv.options += "-r " + decimalText(fps) + " ";
    return cv;
}

CommonValues dvdCommonValues(const std::vector<TDVDItem*>& titles, const RunSettings& settings, RunState& state)
{
    CommonValues cv;
    auto main = std::find_if(titles.begin(), titles.end(), [](const TDVDItem* t) { return t->MainMovie; });
    if (main == titles.end())
        return cv;
    TDVDItem& t = **main;
    // Read before the build below for the same reason as in fileCommonValues: afterwards the -1 is
    // gone.
    if (t.OutWidth == -1 || t.OutHeight == -1)
        cv.size = PictureSize{t.InWidth, t.InHeight};
    const auto out = buildOutputOptions(t, settings, state, BuildPurpose::CommonValues);
    const std::string o = out ? out->options : std::string();
    // The text is copied as it stands instead of being parsed, so a rate such as "15000/1001"
    // keeps its exact form. An absent option adds nothing.
    for (const char* option : {"-b:v ", "-b:a ", "-ar ", "-r "})
        cv.options += optionWithValue(o, option);
    // The leading space matters when the last copied option ended the builder's string and so
    // brought no space of its own.
    if (t.OutChannels == 1 || t.OutChannels == 2)
        cv.options += " -ac " + std::to_string(t.OutChannels) + " ";
    else
        cv.options += " -ac 2 ";
    return cv;
}

std::string partOptions(const std::string& common, const std::string& options)
{
    std::string rest = options;
    // The space in "-ac " and "-r " keeps longer options that begin alike, such as "-acodec", from
    // matching.
    for (const std::string option : {"-b:v", "-b:a", "-ac ", "-ar ", "-r "}) {
        // After an erase the following option sits at `at`, so the search resumes there and
        // repeats are removed too. " -b:v 900k -ac 2 -y" ends up as " -y".
        for (size_t at = rest.find(option); at != std::string::npos; at = rest.find(option, at)) {
            const size_t next = rest.find('-', at + option.size());
            rest.erase(at, next == std::string::npos ? std::string::npos : next - at);
        }
    }
    return common + rest;
}

// The list index keeps the tracks of different tasks apart.
std::string silentTrackPath(int listIndex) { return mergeFolder() + "temp" + std::to_string(listIndex) + ".wav"; }

// Microseconds in, seconds out: 10500000 becomes 12.5 seconds.
std::string silentTrackSeconds(int64_t durationUs) { return decimalText(double(durationUs + 2000000) / 1000000.0); }

std::string joinOutputPath(const std::string& outputDir, const TDVDItem& last, const std::string& firstPart)
{
    const std::string folder = withTrailingSeparator(outputDir.empty() ? Settings::defaultOutputDir() : outputDir);
    const std::string base = fs::path(last.OutputName).filename().stem().string();
    // The parts carry the ending the builder chose ("_psp.mp4" for ".psp", "_pal_dvd.mpg" for
    // ".dvd"); the joined file needs the same one for its container to be found.
    std::string ending = last.OutExt;
    const std::string partName = fs::path(firstPart).filename().string();
    const std::string stem = "Merge_Temp";
    // "Merge_Temp_(new_2)_psp.mp4" yields "_psp.mp4": the part's own counter is dropped so that it
    // doesn't end up in the joined name, where freeOutputPath adds one if needed. A part named
    // otherwise, or with nothing after the stem, leaves OutExt in force.
    if (partName.compare(0, stem.size(), stem) == 0) {
        std::string rest = partName.substr(stem.size());
        if (rest.compare(0, 6, "_(new_") == 0 && rest.find(')') != std::string::npos)
            rest = rest.substr(rest.find(')') + 1);
        if (!rest.empty())
            ending = rest;
    }
    return freeOutputPath(folder, base, ending);
}

bool resetMergeFolder()
{
    std::error_code ec;
    const fs::path folder = mergeFolder();
    fs::create_directories(folder, ec);
    // The folder's presence decides, not the result of create_directories, which is also false
    // when the folder already existed.
    if (!fs::is_directory(folder, ec))
        return false;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::error_code ignored;
        // Subfolders stay, and a file that can't be removed is passed over without changing the
        // result.
        if (!entry.is_directory(ignored))
            fs::remove(entry.path(), ignored);
    }
    return true;
}

} // namespace brindle::conversion
