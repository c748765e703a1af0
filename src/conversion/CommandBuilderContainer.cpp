// The build's container: its rules and targets, the output's path, the cut and the streams.
#include <filesystem>
#include <optional>
#include <system_error>

#include "CommandBuilderStages.h"
#include "OutputPartName.h"
#include "ProgramFolder.h"
#include "Settings.h"
#include "StreamList.h"
#include "TimeText.h"

namespace brindle::conversion {

namespace detail {

namespace {

std::string aacEncoder() { return brindle::aacEncoder(engine::encoderExists("libfaac")); }

} // namespace

void Build::enterTargetMode(const std::string& target)
{
    rateText_.clear();
    forcedScaling_ = true;
    const bool pal = rs_.normIndex == 1;
    if (target == "vcd") {
        normW_ = 352;
        normH_ = pal ? 288 : 240;
    } else if (target == "dvd") {
        normW_ = 720;
        normH_ = pal ? 576 : 480;
    }
    targetW_ = normW_;
    targetH_ = normH_;
    append("-target " + std::string(pal ? "pal-" : "ntsc-") + target);
}

void Build::vobTarget()
{
    rateText_.clear();
    const bool pal = rs_.normIndex == 1;
    normW_ = 720;
    normH_ = pal ? 576 : 480;
    targetW_ = normW_;
    targetH_ = normH_;
    append(std::string("-target ") + (pal ? "pal-dvd" : "ntsc-dvd"));
    // A source already at the norm size needs no scaling.
    if (srcW_ == targetW_ && srcH_ == targetH_)
        forcedScaling_ = false;
}

void Build::containerRules()
{
    ContainerContext ctx;
    ctx.aac = aacEncoder();
    ctx.movFirstAudioItem = rs_.audioEncoderIndex == 0;
    ctx.dvdMode = rs_.dvdMode;
    const EncoderPair chosen = containerEncoders(ext_, {audio_, video_}, ctx);
    audio_ = chosen.audio;
    video_ = chosen.video;

    const std::string format = forcedFormat(ext_);
    if (!format.empty())
        append("-f " + format);

    auto device320 = [&] {
        sizeText_ = "320x240";
        targetW_ = 320;
        targetH_ = 240;
        forcedScaling_ = true;
    };
    const std::string target = targetOf(ext_, rs_.dvdMode);
    if (ext_ == ".flv" || ext_ == ".swf") {
        if (!oneOf(sampleRateText_, {"11025", "22050", "44100"}))
            sampleRateText_ = "44100";
    } else if (ext_ == ".psp") {
        device320();
        sampleRateText_ = "24000";
        rateText_ = "15000/1001";
    } else if (ext_ == ".ipod") {
        device320();
        if (rateText_.empty())
            rateText_ = "15000/1001";
    } else if (ext_ == ".wma") {
        append("-vn");
    } else if (ext_ == ".3gp" || ext_ == ".3g2") {
        channelText_ = "1";
        sampleRateText_ = "8000";
        append("-b:a 12.2k");
    } else if (ext_ == ".dv") {
        rateText_.clear();
    } else if (ext_ == ".vob" && !target.empty()) {
        vobTarget();
    } else if (!target.empty()) {
        enterTargetMode(target);
    }
}

std::string Build::outputPath()
{
    std::string folder, base;
    if (t_.MergeThis) {
        folder = mergeFolder();
        base = "Merge_Temp";
    } else {
        folder = withTrailingSeparator(rs_.outputDir.empty() ? Settings::defaultOutputDir() : rs_.outputDir);
        // Only the name counts: a name with folders in it must not lead outside the output folder.
        base = std::filesystem::path(t_.OutputName).filename().stem().string();
    }
    const std::string ending = outputEnding(ext_, rs_.normText);
    std::string path = freeOutputPath(folder, base, ending);
    out_.nextFreePath = [folder, base, ending] { return freeOutputPath(folder, base, ending); };
    if (t_.MergeThis && purpose_ == BuildPurpose::Convert)
        state_.mergeList.push_back(path);
    return path;
}

void Build::cutAndStreams()
{
    append("-t " + decimalText(static_cast<double>(t_.TrimEnd - t_.TrimStart) / 1000000.0));
    // A file's subtitle: none, or the one chosen (its entry after "None"), which only Matroska keeps.
    std::optional<int> subtitle;
    if (!rs_.dvdMode) {
        if (t_.SubtitleIndex == NoSubtitles)
            append("-sn");
        else if (ext_ == ".mkv")
            append("-c:s copy");
        if (ext_ == ".mkv" && !out_.join && t_.SubtitleIndex >= 1 &&
            static_cast<size_t>(t_.SubtitleIndex) < t_.SubtitleList.size())
            subtitle = entryStreamNumber(t_.SubtitleList[static_cast<size_t>(t_.SubtitleIndex)]);
    }
    // An index outside the list is "no choice": the engine then takes its default streams.
    std::optional<int> audio;
    if (!out_.join && t_.VideoStreamCount > 0 && t_.AudioIndex >= 0 &&
        static_cast<size_t>(t_.AudioIndex) < t_.AudioList.size()) {
        const std::string& entry = t_.AudioList[static_cast<size_t>(t_.AudioIndex)];
        // Without an engine index the engine keeps its own choice of streams.
        audio = entry != "None" ? entryStreamNumber(entry) : std::nullopt;
    }
    if (t_.VideoStreamCount > 0 && (audio || subtitle)) {
        append("-map 0:v");
        for (const std::optional<int>& k : {audio, subtitle})
            if (k)
                append("-map 0:" + std::to_string(*k));
    }
    // A DVD title's language box set to "Disable": the title converts without sound.
    if (rs_.dvdMode && !out_.join && t_.AudioIndex == -1)
        append("-an");
    if (!filters_.empty())
        append("-vf \"" + filters_ + "\"");
}

} // namespace detail

std::string withTrailingSeparator(const std::string& folder)
{
    if (folder.empty() || folder.back() == '/')
        return folder;
    return folder + "/";
}

namespace {

// Longest output name: what the file system takes, less the suffix the engine writes it under.
constexpr size_t NameMax = 255 - (sizeof engine::OutputPartSuffix - 1);

// `base` without control characters (a line break would split a list of paths) and cut, at a
// character boundary, to `room` bytes.
std::string fittedBase(const std::string& base, size_t room)
{
    std::string out = base;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '_';
    if (out.size() <= room)
        return out;
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
        --cut;
    return out.substr(0, cut);
}

} // namespace

std::string freeOutputPath(const std::string& folder, const std::string& base, const std::string& ext)
{
    // A dangling link counts as taken too: writing through it would land elsewhere.
    auto exists = [](const std::string& p) {
        std::error_code ec;
        return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
    };
    const auto name = [&](const std::string& suffix) {
        const size_t taken = suffix.size() + ext.size();
        return fittedBase(base, taken < NameMax ? NameMax - taken : 0) + suffix + ext;
    };
    std::string path = folder + name("");
    for (int k = 1; exists(path); ++k)
        path = folder + name("_(new_" + std::to_string(k) + ")");
    return path;
}

std::string mergeFolder() { return withTrailingSeparator(mergeWorkFolder().string()); }

} // namespace brindle::conversion
