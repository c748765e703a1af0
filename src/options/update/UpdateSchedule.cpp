/*
 * Maps the frequency choice to a number of days and keeps the count of start days in the settings,
 * where it survives between runs.
 */
#include "UpdateSchedule.h"

#include <ctime>

#include "Settings.h"

namespace brindle::update {

int periodDays(int frequencyIndex)
{
    switch (frequencyIndex) {
    case 0:
        return 1;
    case 2:
        return 30;
    default:
        return 7;
    }
}

std::string todayText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%d", &local));
}

bool scheduleDue(Settings& settings, const std::string& today, int periodDays)
{
    int count = settings.dateCount();
    if (settings.date() != today) {
        ++count;
        settings.setDateCount(count);
        settings.setDate(today);
    }
    // With a period of 7, the seventh different day raises the count from 6 to 7 and is due; a
    // second call that day finds 0.
    if (count < periodDays)
        return false;
    settings.setDateCount(0);
    return true;
}

} // namespace brindle::update
