#pragma once
#include <string>

namespace brindle {
class Settings;
}

namespace brindle::update {

// The automatic check's schedule: it counts the different days the program was started on
// (`Date`, `Date_count` of "Se001.ini"), not calendar days.

// Days between automatic checks for the options dialog's frequency index ("Every Day",
// "Every Week", "Every Month"); an unknown index counts as weekly.
int periodDays(int frequencyIndex);

// Today as "yyyy-mm-dd" in local time.
std::string todayText();

// Runs once at the main window's first show: counts `today` when it is a new day, and when
// the count reaches the period resets it to 0 and returns true. The caller then checks only
// if the automatic check is switched on (the count restarts either way).
bool scheduleDue(Settings& settings, const std::string& today, int periodDays);

} // namespace brindle::update
