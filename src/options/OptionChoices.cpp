/*
 * Reads the stored options into plain values for the dialog, passing text and switches through as
 * they are and replacing each index its list does not hold.
 */
#include "OptionChoices.h"

namespace brindle {

namespace {
// The count itself is already outside: with 11 choices, 10 is kept and 11 gives the fallback.
int inRange(int value, int count, int fallback) { return value >= 0 && value < count ? value : fallback; }
} // namespace

OptionValues readOptionValues(const Settings& settings, int processors)
{
    // A store without a file answers every key with its default.
    const Settings defaults{std::filesystem::path()};
    OptionValues v;
    v.soundFile = settings.soundFile();
    v.batchCount = inRange(settings.batchCount(), BatchCountChoices, defaults.batchCount());
    v.threadMode = inRange(settings.threadMode(), PriorityChoices, defaults.threadMode());
    v.sound = settings.sound();
    v.updata = settings.updata();
    v.autoupdata = inRange(settings.autoupdata(), UpdateFrequencyChoices, defaults.autoupdata());
    v.loadDvdTip = settings.loadDvdTip();
    // The fallback is the last core item, not the store's default: with 4 processors a stored 9
    // becomes 3.
    v.cpuCore = inRange(settings.cpuCore(), processors, processors - 1);
    v.downloadThread = inRange(settings.downloadThread(), MaxDownloadChoices, defaults.downloadThread());
    v.watch = settings.watch();
    v.watchDir = settings.watchDir();
    return v;
}

} // namespace brindle
