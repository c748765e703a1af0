#pragma once
// Hardware video encoders: which of the libraries' VAAPI, QSV and NVENC encoders have a device
// that opens on this machine, and the software encoder each falls back to.
#include <string>
#include <vector>

namespace brindle::engine {

inline constexpr const char* DefaultVaapiDevice = "/dev/dri/renderD128";

// The hardware encoders for H.264, HEVC and AV1 ("h264_vaapi", "hevc_nvenc", ...) that the
// libraries have and whose device opens; empty when none does. Each kind of device is opened
// once and closed again, which may load drivers: call it off the user-interface thread.
std::vector<std::string> usableHardwareEncoders(const std::string& vaapiDevice = DefaultVaapiDevice);

// "h264_vaapi", "hevc_qsv", "av1_nvenc" and their like.
bool isHardwareEncoder(const std::string& name);
// The software encoder for the same codec: libx264, libx265 or libsvtav1; "" for another name.
std::string softwareEncoderFor(const std::string& hardware);

} // namespace brindle::engine
