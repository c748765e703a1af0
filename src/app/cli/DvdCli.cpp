#include "DvdCli.h"

#include <algorithm>
#include <charconv>

#include "AsciiText.h"
#include "DvdDisc.h"
#include "IfoInfo.h"
#include "TitleProbe.h"
#include "TitleReader.h"
#include "TitleScan.h"

namespace brindle::cli {

namespace {

using ascii::lower;

struct Track {
    int number = 0;
    std::string language;
    std::string format;
};

// The IFO part of a label: its padding and engine index cut off, then its track number.
std::optional<Track> parseTrack(const std::string& label)
{
    // Two spaces mark the start of the padding; without them the whole label is used. The track
    // number follows the last comma or space, so both label forms work: "English,AC3,48KHz,1" is
    // cut at position 17, giving number 1, language "English" and format "AC3,48KHz". "None" has
    // no separator and gives nullopt.
    std::string text = label.substr(0, label.find("  "));
    const size_t cut = text.find_last_of(", ");
    if (cut == std::string::npos)
        return std::nullopt;
    Track t;
    const std::string digits = text.substr(cut + 1);
    auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), t.number);
    if (digits.empty() || ec != std::errc() || p != digits.data() + digits.size())
        return std::nullopt;
    text.erase(cut);
    const size_t comma = text.find(',');
    t.language = text.substr(0, comma);
    t.format = comma == std::string::npos ? std::string() : text.substr(comma + 1);
    return t;
}

} // namespace

std::string dvdTrackText(const std::string& label)
{
    auto t = parseTrack(label);
    if (!t)
        return {};
    return std::to_string(t->number) + " " + t->language + (t->format.empty() ? "" : " " + t->format);
}

std::string dvdTitleLine(const TDVDItem& title, int number)
{
    std::string tracks;
    // Labels that hold no track number are left out, so a title whose only entry is "None" is
    // shown with "no audio".
    for (const std::string& l : title.AudioList) {
        const std::string t = dvdTrackText(l);
        if (!t.empty())
            tracks += (tracks.empty() ? "" : "; ") + t;
    }
    std::string line = std::to_string(number) + "\t" + (title.DurationText.empty() ? "00:00:00" : title.DurationText) +
        "\t" + title.SourceSizeText + "\t" + (tracks.empty() ? "no audio" : tracks);
    if (title.MainMovie)
        line += "\tmain movie";
    return line;
}

// A number is compared with the track number inside the label, not with the position: if entry 0
// does not parse and entry 1 is track 1, the key "1" returns 1. A two-letter key is tried both as
// it stands and as the language name it is the code for. The first track that fits wins.
int dvdAudioChoice(const TDVDItem& title, const std::string& key, std::string& error)
{
    int number = 0;
    auto [p, ec] = std::from_chars(key.data(), key.data() + key.size(), number);
    const bool byNumber = !key.empty() && ec == std::errc() && p == key.data() + key.size();
    const std::string want = lower(key);
    const std::string named =
        key.size() == 2 ? lower(dvd::ifoLanguage(static_cast<uint8_t>(key[0]), static_cast<uint8_t>(key[1]))) : want;
    for (size_t i = 0; i < title.AudioList.size(); ++i) {
        auto t = parseTrack(title.AudioList[i]);
        if (!t)
            continue;
        if (byNumber ? t->number == number : (lower(t->language) == want || lower(t->language) == named))
            return static_cast<int>(i);
    }
    error = "title " + std::to_string(title.TitleNumber + 1) + " has no audio track \"" + key + "\"";
    return -1;
}

std::optional<int> loadDvdTasks(const CommandLine& cl, const ProfileList& profiles, int profile, TaskList& tasks,
                                std::ostream& out, std::ostream& err, const engine::CancelToken::Ptr& cancel,
                                const std::function<bool()>& stopped)
{
    const std::optional<std::string> source = dvd::normaliseSource(cl.dvd);
    if (!source) {
        err << "brindle-cli: " << cl.dvd << " is no DVD: neither an image nor a folder holding VIDEO_TS\n";
        return 2;
    }
    dvd::DiscTitles disc;
    if (!dvd::loadTitles(*source, true, &profiles, profile, disc, [&](int i) {
            err << "brindle-cli: cannot read the information of title " << i + 1 << "\n";
        })) {
        err << "brindle-cli: " << dvd::NoTitlesText << "\n";
        return 1;
    }
    // A conversion takes only the chosen titles; listing shows (and so probes) every one.
    const bool converting = !cl.titles.empty() || cl.mainMovie;
    std::vector<int> chosen = cl.titles;
    if (cl.mainMovie && disc.mainMovie >= 0)
        chosen.push_back(disc.mainMovie + 1);
    const int count = static_cast<int>(disc.titles.size());
    for (int n : chosen)
        if (n < 1 || n > count) {
            err << "brindle-cli: the disc has no title " << n << " (1 to " << count << ")\n";
            return 2;
        }
    tasks.clearAll();
    tasks.setDvdMode(true);
    for (int i = 0; i < count; ++i)
        if (!converting || std::find(chosen.begin(), chosen.end(), i + 1) != chosen.end())
            tasks.append(disc.titles[static_cast<size_t>(i)]);

    const TFormat* p = profiles.find(profile);
    const dvd::ProbeProfile pp{p ? p->Audio_Bitrate : -1, p ? p->Video_Bitrate : -1, p ? p->VideoEncoder : ""};
    for (const TaskPtr& t : tasks.tasks()) {
        if ((stopped && stopped()) || (cancel && cancel->cancelled()))
            break;
        dvd::ProbeRequest r = dvd::probeRequest(*t, pp, {});
        dvd::probeTitle(r, cancel.get(), std::chrono::steady_clock::now() + dvd::SampleWatchdog);
        dvd::applyProbeResult(*t, r.record);
        t->Ticked = false;
    }
    if (cancel && cancel->cancelled())
        return 130;

    if (!converting) {
        out << "Disc " << (disc.label.empty() ? "(no label)" : disc.label) << " at " << *source << "\n";
        for (int i = 0; i < tasks.count(); ++i)
            out << dvdTitleLine(tasks.at(i), i + 1) << "\n";
        return 0;
    }
    for (const TaskPtr& task : tasks.tasks()) {
        TDVDItem& t = *task;
        const auto n = std::find(disc.titles.begin(), disc.titles.end(), task) - disc.titles.begin() + 1;
        if (!t.ProbeOK) {
            err << "brindle-cli: title " << n << " cannot be read\n";
            return 1;
        }
        if (!cl.audio.empty()) {
            std::string error;
            const int a = dvdAudioChoice(t, cl.audio, error);
            if (a < 0) {
                err << "brindle-cli: " << error << "\n";
                return 2;
            }
            t.AudioIndex = a;
        }
        t.Ticked = true;
    }
    return std::nullopt;
}

engine::MemoryAccessAdapter* DvdReaders::forTask(const TDVDItem& task)
{
    readers_.push_back(std::make_unique<dvd::TitleReader>(dvd::titleSource(task), false, cancel_));
    return readers_.back().get();
}

} // namespace brindle::cli
