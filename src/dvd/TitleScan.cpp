/*
 * Turns the VOB files of a DVD into a list of title tasks. loadTitles opens the disc, has
 * scanTitleSets group its files by the first six characters of their names, and may cut the result
 * down to the largest set. For each remaining set it gathers sizes and IFO facts and builds one
 * task. The order of scan.titleSets fixes the title numbers, so sorting and cutting must be
 * finished before titleFacts is called with an index.
 */
#include "TitleScan.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "TimeText.h"

namespace brindle::dvd {

namespace {

bool lessNoCase(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
        return up(x) < up(y);
    });
}

// In "VTS_01_0.VOB" character 7 is the part digit, and 0 means a menu. In "VIDEO_TS.VOB" it is
// 'S', so that file is not taken for a menu.
bool isMenu(const VobFile& v) { return v.name.size() > 7 && v.name[7] == '0'; }
std::string prefixOf(const VobFile& v) { return v.name.substr(0, 6); }

std::string fixed(double v, int decimals)
{
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return ec == std::errc() ? std::string(buf, p) : "0";
}

} // namespace

int titleSetNumber(const std::string& titleSet)
{
    // The prefix "VIDEO_" of the manager's VOB has '_' at index 5 and gives 0; "VTS_12" gives 12.
    if (titleSet.size() < 6 || titleSet[5] == '_')
        return 0;
    return (titleSet[4] - '0') * 10 + (titleSet[5] - '0');
}

TitleSetScan scanTitleSets(std::vector<VobFile> files)
{
    TitleSetScan scan;
    scan.vobs = std::move(files);
    std::stable_sort(scan.vobs.begin(), scan.vobs.end(),
                     [](const VobFile& a, const VobFile& b) { return lessNoCase(a.name, b.name); });

    // A set is admitted by one large title part; small files alone are menus or leftovers.
    for (const VobFile& v : scan.vobs) {
        const std::string prefix = prefixOf(v);
        if (!isMenu(v) && v.size > SmallestTitleVob &&
            std::find(scan.titleSets.begin(), scan.titleSets.end(), prefix) == scan.titleSets.end())
            scan.titleSets.push_back(prefix);
    }
    std::vector<std::string>& sets = scan.titleSets;
    // Sorts by size with menus, smallest first; equal sets keep their name order because only a
    // strictly larger one moves.
    for (size_t pass = 0; pass < sets.size(); ++pass)
        for (size_t i = 0; i + 1 < sets.size(); ++i)
            if (titleSetSize(scan, sets[i], true) > titleSetSize(scan, sets[i + 1], true))
                std::swap(sets[i], sets[i + 1]);
    // The largest set ends up last but one: sizes 4, 1, 7 and 2 are sorted to 1, 2, 4, 7 and
    // become 1, 2, 7, 4.
    if (sets.size() >= 2)
        std::swap(sets[sets.size() - 1], sets[sets.size() - 2]);
    return scan;
}

int64_t titleSetSize(const TitleSetScan& scan, const std::string& titleSet, bool withMenus)
{
    int64_t total = 0;
    for (const VobFile& v : scan.vobs)
        if (prefixOf(v) == titleSet && (withMenus || !isMenu(v)))
            total += v.size;
    return total;
}

void keepMainMovie(TitleSetScan& scan)
{
    if (scan.titleSets.empty())
        return;
    // Menus do not count here, unlike in the sort above, and the earlier set wins a tie.
    std::string best = scan.titleSets.front();
    int64_t bestSize = titleSetSize(scan, best, false);
    for (const std::string& t : scan.titleSets) {
        const int64_t s = titleSetSize(scan, t, false);
        if (s > bestSize) {
            best = t;
            bestSize = s;
        }
    }
    scan.titleSets = {best};
}

std::string titleSizeText(int64_t bytes)
{
    const double m = static_cast<double>(bytes) / 1048576.0;
    // The switch to GB comes at 1000 MB, not 1024: 1048576000 bytes read "1.0 GB", 734003200 bytes
    // "700 MB".
    if (m >= 1000)
        return fixed(m / 1024.0, 1) + " GB";
    return fixed(m, 0) + " MB";
}

std::string safeLabel(const std::string& label)
{
    std::string s = label;
    // The label becomes part of each task's output name, where these characters could act as path
    // separators or be refused by a file system.
    for (char& c : s)
        if (std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos)
            c = '_';
    return s;
}

TitleFacts titleFacts(const TitleSetScan& scan, const std::string& source, int index)
{
    TitleFacts f;
    // An index outside the list makes at() throw std::out_of_range.
    f.titleSet = scan.titleSets.at(static_cast<size_t>(index));
    f.titleNumber = index;
    for (const VobFile& v : scan.vobs)
        if (prefixOf(v) == f.titleSet && !isMenu(v)) {
            ++f.vobCount;
            f.titleSize += v.size;
        }
    // "VIDEO_" is completed to "VIDEO_TS.VOB"; a numbered set such as "VTS_02" points to its first
    // part, "VTS_02_1.VOB".
    const bool manager = f.titleSet.size() >= 6 && f.titleSet[5] == '_';
    f.vobPath = vobPath(source, manager ? f.titleSet + "TS.VOB" : f.titleSet + "_1.VOB");
    return f;
}

TaskPtr makeTitleTask(const TitleFacts& facts, const std::string& label, const ProfileList* profiles, int profileIndex,
                      const Bitmap& placeholder)
{
    TaskPtr task = TaskList::newTask();
    TDVDItem& t = *task;
    t.TitleNumber = facts.titleNumber;
    t.VobCount = facts.vobCount;
    t.TitleSize = facts.titleSize;
    t.SrcWidth = facts.ifo.width;
    t.SrcHeight = facts.ifo.height;
    t.DiscTimeText = facts.ifo.durationText;
    t.SubtitleList = facts.ifo.subtitleLabels;
    t.AudioList = facts.ifo.audioLabels;
    t.AspectClass = facts.ifo.wide ? 1 : 0;
    // No start sector, even at the longest chain: the title is read whole, as its row counts it,
    // and a start inside the set would lose the chains before it.
    t.VobPath = facts.vobPath;
    t.SourcePath = facts.vobPath;
    t.SourceSizeText = titleSizeText(facts.titleSize);
    if (t.AudioList.empty())
        t.AudioList.push_back("None");
    // "None" always heads the subtitle list, so the disc's first subtitle is entry 1; the audio
    // list gets it only when empty.
    t.SubtitleList.insert(t.SubtitleList.begin(), "None");
    t.DurationText = t.DiscTimeText;
    // Without a duration text the duration counts as unknown and is 0, which also makes TrimEnd 0
    // below.
    t.Duration = t.DiscTimeText.empty() ? 0 : facts.ifo.duration;
    if (profiles)
        ApplyProfile(*profiles, profileIndex, t, true);
    // The fields from here on are set after the profile was applied, so these values stand.
    t.OutputSizeText = "Waiting";
    t.StateText.clear();
    t.Volume = -1;
    t.InWidth = t.SrcWidth;
    t.InHeight = t.SrcHeight;
    t.SrcFormat = "DVD";
    // Title numbers count from 0 but names from 1: label "Film" and number 0 give "Film_Title1".
    t.OutputBase = label + "_Title" + std::to_string(facts.titleNumber + 1);
    t.OutputName = t.OutputBase;
    t.TrimStart = 0;
    t.TrimEnd = t.Duration;
    t.Thumbnail = placeholder;
    return task;
}

int markMainMovie(TaskList& tasks)
{
    int best = -1;
    // A strict comparison lets the first of equally large titles win; an empty list gives -1.
    for (int i = 0; i < tasks.count(); ++i)
        if (best < 0 || tasks.at(i).TitleSize > tasks.at(best).TitleSize)
            best = i;
    if (best >= 0) {
        TDVDItem& t = tasks.at(best);
        t.MainMovie = true;
        t.OutputBase = std::string(MainMoviePrefix) + t.OutputBase;
    }
    return best;
}

bool loadTitles(const std::string& source, bool allTitles, const ProfileList* profiles, int profileIndex,
                DiscTitles& out, const std::function<void(int)>& ifoFailed)
{
    // Clearing first means that a failed load leaves only the source in out, with no titles of an
    // earlier disc.
    out = DiscTitles();
    out.source = source;
    std::unique_ptr<DvdDisc> disc = DvdDisc::open(source);
    if (!disc)
        return false;
    TitleSetScan scan = scanTitleSets(disc->vobFiles());
    if (scan.titleSets.empty())
        return false;
    // This must come before the loop: the one set kept then gets index 0 and becomes title 1.
    if (!allTitles)
        keepMainMovie(scan);
    out.label = safeLabel(disc->volumeLabel());
    TaskList list;
    for (int i = 0; i < static_cast<int>(scan.titleSets.size()); ++i) {
        TitleFacts f = titleFacts(scan, source, i);
        std::optional<std::vector<uint8_t>> ifo = disc->readIfo(titleSetNumber(f.titleSet));
        // An unreadable IFO is reported by index but does not drop the title; its task is built
        // from the sizes and the default IFO facts.
        if (!ifo) {
            if (ifoFailed)
                ifoFailed(i);
        } else {
            readIfoInfo(*ifo, f.ifo);
        }
        // One entry is added per task, so out.wide, out.titles and the out.mainMovie index all
        // follow the same order.
        out.wide.push_back(f.ifo.wide);
        list.append(makeTitleTask(f, out.label, profiles, profileIndex, {}));
    }
    out.mainMovie = markMainMovie(list);
    out.titles = list.tasks();
    return true;
}

} // namespace brindle::dvd
