#pragma once
// The pieces the option parsers share: value parsers (locale-independent), the -vf chain, -map,
// and the -target presets.
#include "EngineOptions.h"

#include <cstdint>
#include <string>
#include <vector>

namespace brindle::engine::options {

bool parseDouble(const std::string& s, double& v);
bool parseInt(const std::string& s, int& v);
// "128k", "12.2k", "2M", "64000".
bool parseBitrate(const std::string& s, int64_t& v);
// Seconds ("12.5") or [hh:]mm:ss[.frac], to microseconds.
bool parseTime(const std::string& s, int64_t& us);
// "15000/1001", "16:9", "23.976", "1.7778"; abbreviations ("pal", "ntsc") for rates.
bool parseRatio(const std::string& s, Rational& r, int maxDen, bool rateNames);
bool parseFilterChain(const std::string& chain, std::vector<VideoFilter>& out, std::string& error);
bool parseMap(const std::string& s, StreamMap& m);
// -target [pal-|ntsc-|film-]vcd|svcd|dvd; false for an unknown kind.
bool applyTarget(OutputOptions& o, const std::string& value);

} // namespace brindle::engine::options
