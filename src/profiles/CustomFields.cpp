/*
 * Ties the text form of a custom profile to TFormat through a table whose rows pair a key with a
 * pointer to member and a range. Reading, clearing and writing a field go through std::visit on
 * that pointer, with the branch for text, floating point or integer picked at compile time from
 * the member's type. A stored text is parsed, tested against the row's range and only then
 * assigned, so a rejected value never reaches the profile. The table is constant, and the
 * functions change nothing but the TFormat they are given.
 */
#include "CustomFields.h"

#include <cstdint>

#include "AsciiText.h"
#include "IniFile.h"
#include "TDVDItem.h"
#include "TimeText.h"

namespace brindle {

namespace {

// The limits of what the catalogue's boxes can offer, with room to spare: a hand-edited
// "Frame_Rate=100000" must not make a 600-frame-per-second file.
constexpr double MaxSize = 8192; // pixels; 0 with 0 is an audio-only profile
constexpr double MaxVideoBitrate = 500000000;
constexpr double MaxAudioBitrate = 1536000;
constexpr double MaxFrameRate = 240;
constexpr double AnyInt32Low = INT32_MIN, AnyInt32High = INT32_MAX;

// Row order is the order customFields() hands out. The two encoder rows give no limits because the
// text branches never look at them.
const CustomField Fields[] = {
    {"Width", &TFormat::Width, 0, MaxSize},
    {"Height", &TFormat::Height, 0, MaxSize},
    {"Video_Bitrate", &TFormat::Video_Bitrate, 1, MaxVideoBitrate},
    {"Frame_Rate", &TFormat::Frame_Rate, 0.001, MaxFrameRate},
    {"Sample_Rate", &TFormat::Sample_Rate, 8000, 192000},
    {"Audio_Bitrate", &TFormat::Audio_Bitrate, 1000, MaxAudioBitrate},
    {"Channels", &TFormat::Channels, 1, 8},
    {"Interpolation", &TFormat::Interpolation, AnyInt32Low, AnyInt32High},
    {"ResizeStyle", &TFormat::ResizeStyle, AnyInt32Low, AnyInt32High},
    {"Zoom", &TFormat::Zoom, AnyInt32Low, AnyInt32High},
    {"AudioEncoder", &TFormat::AudioEncoder},
    {"VideoEncoder", &TFormat::VideoEncoder},
    {"Norm", &TFormat::Norm, AnyInt32Low, AnyInt32High},
    {"Formate", &TFormat::Formate, AnyInt32Low, AnyInt32High},
    // A file written before quality levels has none: the profile keeps its rate.
    {"Quality_Level", &TFormat::Quality_Level, MinQualityLevel, MaxQualityLevel},
};

// The -1 test stands apart from the limits because most rows start at 0 or above: a Width of -1
// passes although its low is 0. A NaN fails every comparison and is refused.
bool inRange(const CustomField& field, double v) { return v == -1 || (v >= field.low && v <= field.high); }

// Whole limits print without a fraction: 8192.0 survives the trip through int64_t and gives
// "8192", while 0.001 truncates to 0, differs, and goes to decimalText.
std::string number(double v)
{
    return v == static_cast<double>(static_cast<int64_t>(v)) ? std::to_string(static_cast<int64_t>(v)) : decimalText(v);
}

} // namespace

std::span<const CustomField> customFields() { return Fields; }

const CustomField* findCustomField(std::string_view key)
{
    for (const CustomField& field : Fields)
        if (ascii::equalNoCase(key, field.key))
            return &field;
    return nullptr;
}

std::string customFieldText(const TFormat& f, const CustomField& field)
{
    return std::visit(
        [&f](auto member) -> std::string {
            using T = std::remove_cvref_t<decltype(f.*member)>;
            if constexpr (std::is_same_v<T, std::string>)
                return f.*member;
            else if constexpr (std::is_same_v<T, double>)
                return decimalText(f.*member);
            else
                return std::to_string(f.*member);
        },
        field.member);
}

void clearCustomField(TFormat& f, const CustomField& field)
{
    std::visit(
        [&f](auto member) {
            using T = std::remove_cvref_t<decltype(f.*member)>;
            if constexpr (std::is_same_v<T, std::string>)
                (f.*member).clear();
            else
                f.*member = T(-1);
        },
        field.member);
}

FieldValue setCustomField(TFormat& f, const CustomField& field, const std::string& text)
{
    return std::visit(
        [&](auto member) {
            using T = std::remove_cvref_t<decltype(f.*member)>;
            if constexpr (std::is_same_v<T, std::string>) {
                f.*member = text;
                return FieldValue::Ok;
            } else if constexpr (std::is_same_v<T, double>) {
                const auto v = iniNumber(text);
                if (!v)
                    return FieldValue::NotANumber;
                if (!inRange(field, *v))
                    return FieldValue::OutOfRange;
                f.*member = *v;
                return FieldValue::Ok;
            } else {
                const auto v = iniInteger(text);
                if (!v)
                    return FieldValue::NotANumber;
                // Tested before the cast: the integer rows' limits all lie within int32, so a
                // value that passes fits T whether the member is 32 or 64 bits wide.
                if (!inRange(field, static_cast<double>(*v)))
                    return FieldValue::OutOfRange;
                f.*member = static_cast<T>(*v);
                return FieldValue::Ok;
            }
        },
        field.member);
}

std::string customFieldRange(const CustomField& field) { return number(field.low) + " to " + number(field.high); }

} // namespace brindle
