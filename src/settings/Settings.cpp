/*
 * Gives each stored preference a typed getter and setter over one INI file, with the default
 * beside the key in the getter. Nothing is cached here: a getter asks the file again on each call,
 * and a setter replaces the file at once. Values that belong together, such as the profile choices
 * or the last click, go through writeMany so that they change in one replacement. Setters drop the
 * write's result, so callers do not learn of a failure.
 */
#include "Settings.h"

#include <filesystem>

#include "ProgramFolder.h"

namespace brindle {

namespace {
const char* const Setup = "Setup";
const char* const ProFiles = "ProFiles";
const char* const Download = "Download";
} // namespace

// Only the path is stored at this point; the file is first read when a getter asks for a value.
Settings::Settings() : ini_(settingsFile("Se001.ini"))
{
    // Start-up: a write killed half way left its temporary file beside the settings.
    removeStaleTemporaries(settingsFolder());
}

std::string Settings::defaultOutputDir() { return defaultOutputFolder(); }

std::string Settings::outputDir() const
{
    // readRaw is used so that the default folder is worked out only when the key is absent. A key
    // that is present but empty is returned as it stands.
    auto v = ini_.readRaw(Setup, "OutputDIR");
    return v ? *v : defaultOutputDir();
}
void Settings::setOutputDir(const std::string& v) { ini_.writeString(Setup, "OutputDIR", v); }

std::string Settings::soundFile() const { return ini_.readString(Setup, "SoundFile", programFile("Complete.wav")); }
void Settings::setSoundFile(const std::string& v) { ini_.writeString(Setup, "SoundFile", v); }

bool Settings::sound() const { return ini_.readBool(Setup, "Sound", true); }
void Settings::setSound(bool v) { ini_.writeBool(Setup, "Sound", v); }

int Settings::batchCount() const { return static_cast<int>(ini_.readInt(Setup, "BatchCount", 0)); }
void Settings::setBatchCount(int v) { ini_.writeInt(Setup, "BatchCount", v); }

int Settings::threadMode() const { return static_cast<int>(ini_.readInt(Setup, "ThreadMode", 3)); }
void Settings::setThreadMode(int v) { ini_.writeInt(Setup, "ThreadMode", v); }

// The default leaves one processor free: 7 on a machine with eight, 0 on a machine with one.
int Settings::cpuCore() const { return static_cast<int>(ini_.readInt(Setup, "CpuCore", processorCount() - 1)); }
void Settings::setCpuCore(int v) { ini_.writeInt(Setup, "CpuCore", v); }

int Settings::downloadThread() const { return static_cast<int>(ini_.readInt(Setup, "Download_Thread", 4)); }
void Settings::setDownloadThread(int v) { ini_.writeInt(Setup, "Download_Thread", v); }

bool Settings::updata() const { return ini_.readBool(Setup, "Updata", true); }
void Settings::setUpdata(bool v) { ini_.writeBool(Setup, "Updata", v); }

int Settings::autoupdata() const { return static_cast<int>(ini_.readInt(Setup, "Autoupdata", 1)); }
void Settings::setAutoupdata(int v) { ini_.writeInt(Setup, "Autoupdata", v); }

std::string Settings::date() const { return ini_.readString(Setup, "Date", "2010-02-02"); }
void Settings::setDate(const std::string& v) { ini_.writeString(Setup, "Date", v); }

int Settings::dateCount() const { return static_cast<int>(ini_.readInt(Setup, "Date_count", 0)); }
void Settings::setDateCount(int v) { ini_.writeInt(Setup, "Date_count", v); }

bool Settings::loadDvdTip() const { return ini_.readBool(Setup, "LoadDVDTip", true); }
void Settings::setLoadDvdTip(bool v) { ini_.writeBool(Setup, "LoadDVDTip", v); }

bool Settings::loadDvdMode() const { return ini_.readBool(Setup, "LoadDVDMode", true); }
void Settings::setLoadDvdMode(bool v) { ini_.writeBool(Setup, "LoadDVDMode", v); }

// Kept as text rather than as a boolean. runStore() treats everything but "0" as set, so an absent
// key counts as not set.
std::string Settings::mergeTip() const { return ini_.readString(Setup, "Merge_Tip", "0"); }
void Settings::setMergeTip(const std::string& v) { ini_.writeString(Setup, "Merge_Tip", v); }

bool Settings::watch() const { return ini_.readBool(Setup, "Watch", false); }
void Settings::setWatch(bool v) { ini_.writeBool(Setup, "Watch", v); }
std::string Settings::watchDir() const { return ini_.readString(Setup, "WatchDIR", ""); }
void Settings::setWatchDir(const std::string& v) { ini_.writeString(Setup, "WatchDIR", v); }

bool Settings::keepSourceTags() const { return ini_.readBool(Setup, "KeepSourceTags", true); }
void Settings::setKeepSourceTags(bool v) { ini_.writeBool(Setup, "KeepSourceTags", v); }

bool Settings::normalizeLoudness() const { return ini_.readBool(Setup, "NormalizeLoudness", false); }
void Settings::setNormalizeLoudness(bool v) { ini_.writeBool(Setup, "NormalizeLoudness", v); }
double Settings::loudnessTarget() const
{
    const double v = ini_.readFloat(Setup, "LoudnessTarget", DefaultLoudness);
    // A target outside -70 to -5 is replaced by the default, not moved to the nearest limit: -14
    // is kept, -80 is not. A stored "nan" fails both comparisons and gives the default too.
    return v >= -70 && v <= -5 ? v : DefaultLoudness;
}

int Settings::defaultProfile() const { return static_cast<int>(ini_.readInt(ProFiles, "Default", 0)); }
void Settings::setDefaultProfile(int v) { ini_.writeInt(ProFiles, "Default", v); }

int Settings::recent(int slot) const
{
    // Slots are numbered from 1 in the key names, and -1 marks a slot without a profile.
    return static_cast<int>(ini_.readInt(ProFiles, "Recent_" + std::to_string(slot), -1));
}
void Settings::setRecent(int slot, int v) { ini_.writeInt(ProFiles, "Recent_" + std::to_string(slot), v); }

ProfileChoices Settings::profileChoices() const
{
    ProfileChoices c;
    c.defaultProfile = defaultProfile();
    // Slot numbers start at 1 and the array at 0, so "Recent_1" goes to recent[0].
    // setProfileChoices uses the same shift, and the two must agree.
    for (int k = 1; k <= RecentCount; ++k)
        c.recent[static_cast<size_t>(k - 1)] = recent(k);
    return c;
}

void Settings::setProfileChoices(const ProfileChoices& v)
{
    std::vector<IniFile::Entry> entries{{ProFiles, "Default", std::to_string(v.defaultProfile)}};
    for (int k = 1; k <= RecentCount; ++k)
        entries.push_back(
            {ProFiles, "Recent_" + std::to_string(k), std::to_string(v.recent[static_cast<size_t>(k - 1)])});
    // One replacement for the default and all recent slots, so a crash cannot leave a mixture of
    // old and new choices.
    ini_.writeMany(entries);
}

// A file without this key counts as generation 1.
int Settings::profileCatalogue() const { return static_cast<int>(ini_.readInt(ProFiles, "Catalogue", 1)); }

// Passes each stored profile index through the given function and records the new generation. It
// does not compare generations itself, so a second call with the same function would move the
// indexes twice; the caller has to check profileCatalogue() first.
void Settings::upgradeProfileIndexes(int generation, const std::function<int(int)>& upgrade)
{
    std::vector<IniFile::Entry> entries;
    // Collects the new values without writing them, so each read in this method still sees the old
    // file. A stored value that is no integer enters the upgrade as its default.
    const auto move = [&](const std::string& key, int def) {
        // Absent keys stay absent: their defaults name no stored profile.
        if (ini_.readRaw(ProFiles, key))
            entries.push_back(
                {ProFiles, key, std::to_string(upgrade(static_cast<int>(ini_.readInt(ProFiles, key, def))))});
    };
    move("Default", 0);
    for (int k = 1; k <= RecentCount; ++k)
        move("Recent_" + std::to_string(k), -1);
    // The generation goes into the same replacement as the indexes. After a crash either both are
    // old or both are new, so an upgrade can be repeated without moving an index twice.
    entries.push_back({ProFiles, "Catalogue", std::to_string(generation)});
    ini_.writeMany(entries);
}

void Settings::setLastClick(const std::string& pageName, int index)
{
    ini_.writeMany({{"LastClick", "Root", pageName}, {"LastClick", "Subitem", std::to_string(index)}});
}

void Settings::storePick(const std::string& pageName, int index, const ProfileChoices& choices)
{
    setLastClick(pageName, index);
    // Comparing first saves a replacement of the file when the choices are unchanged. The click
    // above is a separate write, so it can be stored even if this one fails.
    if (choices != profileChoices())
        setProfileChoices(choices);
}

RunStore Settings::runStore()
{
    // The three functions hold a pointer to this object, so it must outlive the RunStore. They
    // read the file when called, not when the store is made.
    return {[this] { return runValues(); }, [this] { return mergeTip() != "0"; }, [this] { setMergeTip("1"); }};
}

RunValues Settings::runValues() const
{
    // A copy of the values as they are now; later changes to the settings do not reach it.
    RunValues v;
    v.outputDir = outputDir();
    v.soundFile = soundFile();
    v.sound = sound();
    v.batchCount = batchCount();
    v.threadMode = threadMode();
    v.cpuCore = cpuCore();
    v.keepSourceTags = keepSourceTags();
    // The target is filled in only when normalising is on; otherwise loudness keeps the value
    // RunValues starts with.
    if (normalizeLoudness())
        v.loudness = loudnessTarget();
    return v;
}

std::string Settings::siteHost(const std::string& hostKey, const std::string& defaultHost) const
{
    // The file can override the host for each key; the caller's default applies only while the key
    // is absent.
    return ini_.readString(Download, hostKey, defaultHost);
}
std::string Settings::youtubeRelay() const
{
    return ini_.readString(Download, "YouTubeRelay", "relay.quillmoor.com/youtube.php");
}
std::string Settings::generalRelay() const
{
    return ini_.readString(Download, "GeneralRelay", "relay.quillmoor.com/download.php");
}
std::string Settings::videoInfo(const std::string& youtubeHost) const
{
    // The host is used only to build the default. A stored value replaces the whole address, so
    // the host passed in then has no effect.
    return ini_.readString(Download, "VideoInfo", "http://" + youtubeHost + "/get_video_info?");
}
// The key is not checked against those read above. A value stored under one of them is returned by
// the matching getter on its next call.
void Settings::setDownloadValue(const std::string& key, const std::string& v) { ini_.writeString(Download, key, v); }

} // namespace brindle
