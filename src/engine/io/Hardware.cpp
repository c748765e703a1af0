/*
 * Lists the hardware encoders that can be used here and maps a hardware encoder's name to a
 * software one. An encoder is listed when the library has it and a device of its family opens. The
 * suffix table drives both the listing and the recognition of names, so a new family needs a row
 * there.
 */
#include "Hardware.h"

#include <string_view>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/hwcontext.h>
}

namespace brindle::engine {

namespace {

bool endsWith(std::string_view s, std::string_view end)
{
    // The size test comes first because the unsigned subtraction would wrap for a short name.
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

struct Family {
    const char* suffix;
    AVHWDeviceType type;
};
constexpr Family Families[] = {
    {"_vaapi", AV_HWDEVICE_TYPE_VAAPI},
    {"_qsv", AV_HWDEVICE_TYPE_QSV},
    {"_nvenc", AV_HWDEVICE_TYPE_CUDA},
};

} // namespace

std::vector<std::string> usableHardwareEncoders(const std::string& vaapiDevice)
{
    std::vector<std::string> out;
    for (const Family& f : Families) {
        std::vector<std::string> present;
        for (const char* codec : {"h264", "hevc", "av1"}) {
            const std::string name = std::string(codec) + f.suffix;
            if (avcodec_find_encoder_by_name(name.c_str()))
                present.push_back(name);
        }
        if (present.empty())
            continue;
        AVBufferRef* device = nullptr;
        // Only VAAPI gets the caller's path; null lets the library pick the default device.
        const char* path = f.type == AV_HWDEVICE_TYPE_VAAPI ? vaapiDevice.c_str() : nullptr;
        if (av_hwdevice_ctx_create(&device, f.type, path, nullptr, 0) < 0)
            continue;
        // The device was opened only as a test, so its reference is dropped at once.
        av_buffer_unref(&device);
        out.insert(out.end(), present.begin(), present.end());
    }
    return out;
}

bool isHardwareEncoder(const std::string& name)
{
    for (const Family& f : Families)
        if (endsWith(name, f.suffix))
            return true;
    return false;
}

std::string softwareEncoderFor(const std::string& hardware)
{
    if (!isHardwareEncoder(hardware))
        return {};
    // "hevc_qsv" gives "libx265"; whether that encoder is built in is not checked here.
    if (hardware.rfind("h264_", 0) == 0)
        return "libx264";
    if (hardware.rfind("hevc_", 0) == 0)
        return "libx265";
    if (hardware.rfind("av1_", 0) == 0)
        return "libsvtav1";
    return {};
}

} // namespace brindle::engine
