#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace brindle {

// One output profile.
struct TFormat {
    int32_t Number = 0;
    std::string Ext;
    std::string Label;
    std::string Picture;
    int32_t CategoryId = 0;
    std::string Name;
    std::string Remark;
    std::string Resolutions;
    std::string FrameRates;
    std::string VideoBitrates;
    std::string AudioBitrates;
    std::string SampleRates;
    std::string ChannelChoices;
    std::string AudioEncoders;
    std::string VideoEncoders;
    int32_t Width = 0;
    int32_t Height = 0;
    int64_t Video_Bitrate = 0;
    double Frame_Rate = 0;
    int64_t Sample_Rate = 0;
    int64_t Audio_Bitrate = 0;
    int32_t Channels = 0;
    int32_t Interpolation = 0;
    int32_t ResizeStyle = 0;
    int32_t Zoom = 0;
    std::string AudioEncoder;
    std::string VideoEncoder;
    int32_t Norm = 0;
    int32_t Formate = 0;
    int32_t Quality_Level = -1; // a custom profile's constant quality (0-51), -1: its rate
    // A custom profile's catalogue profile (what it was built on, however many custom profiles
    // lie between); -1 for a catalogue profile or a custom one without a base.
    int32_t CatalogueBase = -1;
};

// Category pages, by number.
inline constexpr int CategoryCount = 14;
inline const char* const CategoryNames[CategoryCount] = {"Custom",     "Recent", "Video", "Audio",   "HD",
                                                         "DVD/VCD",    "Web",    "Apple", "Samsung", "HTC",
                                                         "Blackberry", "Nokia",  "Sony",  "Others"};

} // namespace brindle
