#pragma once
#include <cstdint>
#include <string>

namespace brindle {

// Microseconds as "hh:mm:ss"; hours are not reduced modulo 24.
std::string timeText(int64_t microseconds);
// "h:m:s" back to microseconds; -1 when the text is not such a time.
int64_t timeParse(const std::string& text);
// A real number with "." as decimal separator whatever the locale ("29.97", "-1").
std::string decimalText(double value);

} // namespace brindle
