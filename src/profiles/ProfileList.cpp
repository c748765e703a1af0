#include "ProfileList.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "Catalogue.h"
#include "CatalogueGenerations.h"
#include "CustomFields.h"
#include "OutputRates.h"
#include "ProgramFolder.h"
#include "SettingsDialogLoad.h"
#include "TargetSize.h"
#include "TimeText.h"

namespace brindle {

namespace {

std::string section(int n) { return "Save_" + std::to_string(n); }

// Absent or unreadable values of a custom section.
constexpr int64_t MissingInt = -1;

// A section's "Catalogue": the catalogue generation its "Index" numbers; absent: 1, the first.
const char* const GenerationKey = "Catalogue";

// A section's "Index" as the current catalogue numbers it.
int64_t storedIndex(const IniFile& ini, const std::string& sec)
{
    const int64_t index = ini.readInt(sec, "Index", MissingInt);
    if (index < 0 || index > INT32_MAX)
        return index;
    return upgradeProfileIndex(static_cast<int>(index), static_cast<int>(ini.readInt(sec, GenerationKey, 1)));
}

// Reads a 64-bit value and gives -1 when it does not fit. A plain cast would wrap instead:
// 4294967297 would come out as 1 and look like a real setting.
int32_t readInt32(const IniFile& ini, const std::string& sec, const char* key)
{
    int64_t v = ini.readInt(sec, key, MissingInt);
    if (v < INT32_MIN || v > INT32_MAX)
        return static_cast<int32_t>(MissingInt);
    return static_cast<int32_t>(v);
}

// The values of a section, as one profile holds them: unreadable or out of range is absent.
void readFields(const IniFile& ini, const std::string& sec, TFormat& f)
{
    for (const CustomField& field : customFields()) {
        const auto raw = ini.readRaw(sec, field.key);
        if (!raw || setCustomField(f, field, *raw) != FieldValue::Ok)
            clearCustomField(f, field);
    }
}

// Every key of a section as written: "Index" (in the current numbering), "Name", "categoryid"
// (0), "Icon" (the base's picture, written, not read), the fields, "Catalogue".
void appendSection(std::vector<IniFile::Entry>& entries, const std::string& sec, int64_t index, const TFormat& f)
{
    entries.push_back({sec, "Index", std::to_string(index)});
    entries.push_back({sec, "Name", f.Name});
    entries.push_back({sec, "categoryid", "0"});
    entries.push_back({sec, "Icon", f.Picture});
    for (const CustomField& field : customFields())
        entries.push_back({sec, field.key, customFieldText(f, field)});
    entries.push_back({sec, GenerationKey, std::to_string(CatalogueGeneration)});
}

// Overwrites the fields a custom profile keeps of its own with the task's output values.
void takeTaskValues(TFormat& f, const TDVDItem& t)
{
    f.Width = t.OutWidth;
    f.Height = t.OutHeight;
    f.Video_Bitrate = t.OutVideoBitrate;
    f.Frame_Rate = t.OutFps;
    f.Sample_Rate = t.OutSampleRate;
    f.Audio_Bitrate = t.OutAudioBitrate;
    f.Channels = t.OutChannels;
    f.Interpolation = t.Interpolation;
    f.ResizeStyle = t.ResizeStyle;
    f.Zoom = t.Zoom;
    f.AudioEncoder = t.OutAudioCodec;
    f.VideoEncoder = t.OutVideoCodec;
    f.Norm = t.Norm;
    f.Formate = t.Formate;
    f.Quality_Level = t.OutQualityLevel;
}

} // namespace

ProfileList::ProfileList() : userIni_(settingsFile("User.ini")) {}

bool ProfileList::load(const std::filesystem::path& catalogue, const std::filesystem::path& userIni, int defaultProfile,
                       std::string* error)
{
    if (!loadCatalogue(catalogue, error))
        return false;
    loadCustom(userIni);
    loadCurrent(defaultProfile);
    return true;
}

bool ProfileList::load(const std::filesystem::path& catalogue, const std::filesystem::path& userIni, Settings& settings,
                       std::string* error)
{
    // Only a catalogue that can be used moves the stored indexes to its numbering.
    CatalogueResult r = brindle::loadCatalogue(catalogue);
    if (!r.ok) {
        if (error)
            *error = r.error;
        return false;
    }
    upgradeStoredIndexes(settings);
    setCatalogue(std::move(r.profiles));
    loadCustom(userIni);
    loadCurrent(settings.defaultProfile());
    return true;
}

void upgradeStoredIndexes(Settings& settings)
{
    const int generation = settings.profileCatalogue();
    if (generation < CatalogueGeneration)
        settings.upgradeProfileIndexes(CatalogueGeneration,
                                       [generation](int index) { return upgradeProfileIndex(index, generation); });
}

bool ProfileList::loadCatalogue(const std::filesystem::path& file, std::string* error)
{
    // The namespace is spelled out because the member of the same name would otherwise hide the
    // free function that parses the file.
    CatalogueResult r = brindle::loadCatalogue(file);
    if (!r.ok) {
        if (error)
            *error = r.error;
        return false;
    }
    setCatalogue(std::move(r.profiles));
    return true;
}

void ProfileList::setCatalogue(std::vector<TFormat> catalogue)
{
    profiles_ = std::move(catalogue);
    // Taken while the list holds nothing but the catalogue; from here on this count separates
    // catalogue indexes from custom ones.
    catalogueCount_ = size();
    if (!valid(current_))
        current_ = 0;
}

void ProfileList::loadCustom(const std::filesystem::path& userIni)
{
    userIni_ = IniFile(userIni);
    profiles_.resize(catalogueCount_);
    sections_.clear();
    for (int n = 1; n <= MaxCustom; ++n) {
        const std::string sec = section(n);
        const int64_t index = storedIndex(userIni_, sec);
        if (index == -1)
            continue;
        // Only catalogue entries serve as a base; anything else starts from an empty record.
        const bool based = index >= 0 && index < catalogueCount_;
        TFormat f = based ? profiles_[static_cast<size_t>(index)] : TFormat{};
        f.CatalogueBase = based ? static_cast<int32_t>(index) : -1;
        f.Name = userIni_.readString(sec, "Name", "");
        f.CategoryId = readInt32(userIni_, sec, "categoryid");
        readFields(userIni_, sec, f);
        profiles_.push_back(std::move(f));
        sections_.push_back(n);
    }
}

// Falls back to 0 even for an empty list, so users of current() still go through find(), which
// then gives nullptr.
void ProfileList::loadCurrent(int defaultProfile) { current_ = valid(defaultProfile) ? defaultProfile : 0; }

std::vector<int> ProfileList::page(int category, const ProfileChoices& choices) const
{
    std::vector<int> out;
    // Custom profiles are told by position, not by CategoryId. The category branch below stops at
    // catalogueCount_, so a custom section with "categoryid" 2 still shows only here.
    if (category == CustomPage) {
        for (int i = catalogueCount_; i < size(); ++i)
            out.push_back(i);
    } else if (category == RecentPage) {
        for (int r : choices.recent)
            if (r != -1 && valid(r))
                out.push_back(r);
    } else {
        for (int i = 0; i < catalogueCount_; ++i)
            if (profiles_[i].CategoryId == category)
                out.push_back(i);
    }
    return out;
}

bool ProfileList::pick(int index, ProfileChoices& choices)
{
    if (!valid(index))
        return false;
    // Set before the test on the default, since the current profile can differ from the stored
    // default, for example after a fallback to 0.
    current_ = index;
    if (choices.defaultProfile == index)
        return true;
    choices.defaultProfile = index;
    auto& r = choices.recent;
    // Runs from the back so that each entry is copied before it is overwritten. The old place of
    // the picked index becomes -1 instead of closing up: picking 2 with {4, 7, 2, 9} gives {2, 4,
    // 7, -1}. The list must not be empty, as size() - 1 would wrap.
    for (size_t k = r.size() - 1; k >= 1; --k)
        r[k] = r[k - 1] == index ? -1 : r[k - 1];
    r[0] = index;
    return true;
}

bool ProfileList::saveCustom(const TDVDItem& t, const std::string& name)
{
    // A custom profile saved from a custom one stores the catalogue profile under both: that is
    // what the next start builds it on (a custom index would mean nothing after a restart).
    int baseIndex = -1;
    if (t.ProfileIndex >= 0 && t.ProfileIndex < catalogueCount_)
        baseIndex = t.ProfileIndex;
    else if (const TFormat* custom = find(t.ProfileIndex))
        baseIndex = custom->CatalogueBase;
    const TFormat* base = baseIndex >= 0 ? find(baseIndex) : nullptr;

    TFormat f = base ? *base : TFormat{};
    f.CatalogueBase = base ? baseIndex : -1;
    f.Name = name;
    f.CategoryId = 0;
    takeTaskValues(f, t);
    return insertNewest(std::move(f), base ? baseIndex : t.ProfileIndex);
}

bool ProfileList::addCustom(TFormat f)
{
    const TFormat* base = find(f.CatalogueBase);
    if (!base || f.CatalogueBase >= catalogueCount_)
        return false;
    TFormat made = *base;
    made.CatalogueBase = f.CatalogueBase;
    made.Name = f.Name;
    made.CategoryId = 0;
    for (const CustomField& field : customFields())
        setCustomField(made, field, customFieldText(f, field));
    return insertNewest(std::move(made), f.CatalogueBase);
}

bool ProfileList::insertNewest(TFormat f, int64_t index)
{
    // Every section moves one place down; all values are read before the file is replaced. A
    // moved "Index" is written in the current catalogue's numbering.
    std::vector<IniFile::Entry> entries;
    for (int n = MaxCustom - 1; n >= 1; --n) {
        const std::string from = section(n);
        TFormat moved;
        moved.Name = userIni_.readString(from, "Name", "");
        moved.Picture = userIni_.readString(from, "Icon", "");
        readFields(userIni_, from, moved);
        appendSection(entries, section(n + 1), storedIndex(userIni_, from), moved);
    }
    const TFormat* base = find(f.CatalogueBase);
    f.Picture = base ? base->Picture : std::string();
    appendSection(entries, section(1), index, f);
    if (!userIni_.writeMany(entries))
        return false;

    profiles_.insert(profiles_.begin() + catalogueCount_, std::move(f));
    for (int& n : sections_)
        ++n;
    sections_.insert(sections_.begin(), 1);
    if (customCount() > MaxCustom) {
        profiles_.pop_back();
        sections_.pop_back();
    }
    return true;
}

bool ProfileList::replaceCustom(int index, const TFormat& values)
{
    if (index < catalogueCount_ || index >= size())
        return false;
    TFormat f = profiles_[static_cast<size_t>(index)];
    for (const CustomField& field : customFields())
        setCustomField(f, field, customFieldText(values, field));
    std::vector<IniFile::Entry> entries;
    const std::string sec = section(sections_[static_cast<size_t>(index - catalogueCount_)]);
    for (const CustomField& field : customFields())
        entries.push_back({sec, field.key, customFieldText(f, field)});
    if (!userIni_.writeMany(entries))
        return false;
    profiles_[static_cast<size_t>(index)] = std::move(f);
    return true;
}

int ProfileList::findCustom(const std::string& name) const
{
    for (int i = catalogueCount_; i < size(); ++i)
        if (profiles_[static_cast<size_t>(i)].Name == name)
            return i;
    return -1;
}

std::string ProfileList::freeCustomName(const std::string& name) const
{
    std::string free = name;
    for (int n = 2; findCustom(free) >= 0; ++n)
        free = name + " (" + std::to_string(n) + ")";
    return free;
}

bool ApplyProfile(const ProfileList& list, int index, TDVDItem& task, bool dvdMode)
{
    const TFormat* p = list.find(index);
    if (!p)
        return false;
    task.ProfileIndex = index;
    task.ProfileName = p->Name;
    task.ProfileLabel = p->Label;
    task.OutExt = p->Ext;
    task.OutWidth = p->Width;
    task.OutHeight = p->Height;
    task.OutVideoBitrate = p->Video_Bitrate;
    task.OutTargetSize = 0;
    task.OutQualityLevel = p->Quality_Level;
    task.OutFps = p->Frame_Rate;
    task.OutSampleRate = p->Sample_Rate;
    task.OutAudioBitrate = p->Audio_Bitrate;
    task.OutChannels = p->Channels;
    task.OutAudioCodec = p->AudioEncoder;
    task.OutVideoCodec = p->VideoEncoder;
    task.Interpolation = p->Interpolation;
    task.ResizeStyle = p->ResizeStyle;
    task.Zoom = p->Zoom;
    task.Norm = p->Norm;
    task.Formate = p->Formate;
    task.OutputSizeText = EstimateSize(task, dvdMode);
    task.StateText = "Ready";
    return true;
}

namespace {
// A number with `decimals` places, rounded to nearest with halves to even, "." whatever the locale.
std::string fixed(double v, int decimals)
{
    // to_chars reports an error when the digits do not fit, and "0" stands in then. It writes no
    // terminating zero, so the string is built from the end pointer.
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (ec != std::errc())
        return "0";
    return std::string(buf, p);
}
} // namespace

bool writesVideo(const TDVDItem& t)
{
    // All three signs must agree before the source counts as having no picture; one known width is
    // enough to keep the video.
    const bool sourceHasNone = t.VideoStreamCount == 0 && t.SrcWidth < 0 && t.InWidth < 0;
    // A size of 0 x 0 means audio only once an extension is set. A width of -1 is "as the source"
    // and still counts as video.
    const bool audioOutput = (t.OutWidth == 0 && t.OutHeight == 0 && !t.OutExt.empty()) || t.OutExt == ".wma";
    return !sourceHasNone && !audioOutput;
}

int64_t estimatedBytes(const TDVDItem& task, bool dvdMode)
{
    if (task.OutTargetSize > 0 && writesVideo(task))
        return task.OutTargetSize;
    // The rates the conversion writes; the sound only where the source has some.
    const double a = task.SrcAudioCodec.empty() ? 0 : static_cast<double>(encodedAudioRate(task));
    const double v = writesVideo(task) ? static_cast<double>(writtenVideoRate(task, dvdMode)) : 0;
    // What is written: the trimmed stretch when the editor cut one.
    const int64_t length = task.TrimEnd > task.TrimStart && task.TrimStart >= 0 && task.TrimEnd <= task.Duration
        ? task.TrimEnd - task.TrimStart
        : task.Duration;
    const double bytes = static_cast<double>(length) / 1000000.0 * (a + v) / 8.0;
    // An unknown (negative) source rate must not show a negative size.
    return bytes > 0 ? static_cast<int64_t>(std::llround(bytes)) : 0;
}

std::string EstimateSize(const TDVDItem& task, bool dvdMode)
{
    if (task.OutTargetSize > 0 && writesVideo(task))
        return targetSizeText(task.OutTargetSize);
    // A constant quality has no size to promise: the row says which quality it keeps.
    if (task.OutQualityLevel >= 0 && writesVideo(task))
        return QualityItemPrefix + std::to_string(task.OutQualityLevel);
    const double mb = static_cast<double>(estimatedBytes(task, dvdMode)) / 1e6;
    if (mb >= 1000)
        return fixed(mb / 1000.0, 1) + " GB";
    return fixed(mb, 0) + " MB";
}

} // namespace brindle
