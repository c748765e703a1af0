#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brindle {

// The audio and subtitle entries a task offers, read from the engine's information text.
// Audio entries are name + codec details + "," + stream number ("English aac, 48000 Hz,
// stereo,1"); subtitle entries are name + "," + stream number. The name is a language name
// from the table, the stream's language code or title, or "Unknow".
struct StreamLists {
    std::vector<std::string> audio; // stream order, the default audio stream first
    std::vector<std::string> subtitles; // stream order, without the leading "None"
};

// Pure: reads only the "Stream #" lines and their metadata lines of `info`.
StreamLists readStreamLists(std::string_view info);

// The engine's stream number an audio or subtitle entry ends with, after its last comma. File
// entries end in ",<n>"; DVD entries pad the engine index with spaces after the last comma's
// text, so the number that counts is the last one written. None when the entry carries no engine
// index (a DVD track the probe could not tie to a stream, a fallback name): stream 0 is the
// picture or the DVD's navigation data, never the sound.
std::optional<int> entryStreamNumber(const std::string& entry);

// The table's language name for the first two characters of `code` ("en" -> "English"), or
// empty when they are not in the table.
std::string languageName(std::string_view code);

} // namespace brindle
