#pragma once
// The values a custom profile keeps of its own, with the range each may hold: one table for
// "User.ini" and for profile files, both ways.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "TFormat.h"

namespace brindle {

struct CustomField {
    const char* key; // as "User.ini" names it
    std::variant<int32_t TFormat::*, int64_t TFormat::*, double TFormat::*, std::string TFormat::*> member;
    // A number outside [low, high] is nothing the profile can hold; -1 (keep the source's, let
    // the rate decide) is always one. Texts have no range.
    double low = 0, high = 0;
};

// From "Width" to "Quality_Level", in the order they are written.
std::span<const CustomField> customFields();
// The field of a key (case ignored); nullptr when there is none.
const CustomField* findCustomField(std::string_view key);

// A field's value as it is written: integers in decimal, the frame rate with ".".
std::string customFieldText(const TFormat& f, const CustomField& field);
// The field's absent value: -1, or empty for a text.
void clearCustomField(TFormat& f, const CustomField& field);

enum class FieldValue { Ok, NotANumber, OutOfRange };
// Sets the field from a stored text; on anything but Ok the profile is left alone.
FieldValue setCustomField(TFormat& f, const CustomField& field, const std::string& text);
// "0 to 8192", for messages.
std::string customFieldRange(const CustomField& field);

} // namespace brindle
