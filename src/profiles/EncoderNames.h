#pragma once
#include <string>
#include <vector>

// How a profile's (or task's) encoder names and extension turn into the FFmpeg encoders and
// output file the command builder hands to the engine. Pure functions of their arguments: no
// FFmpeg lookups happen here, so callers pass in what the libraries answered (the default
// encoders of an extension, the AAC encoder) and this file stays usable without the engine.
//
// Names go through three stages:
//   profile name   "H264", "MP3", "Smart Fit", "-1", ""       (as in the encoder lists)
//   encoder key    "h264", "mp3", ""                          (encoderKey)
//   FFmpeg name    "libx264", "libmp3lame"                    (ffmpegAudioEncoder / ffmpegVideoEncoder)
// The container rules work on keys, so "mp3" chosen for ".avi" is still mapped afterwards.

namespace brindle {

// The key of an encoder name: empty for "", "-1" and "Smart Fit" (no encoder chosen: the
// container's default), otherwise the name in lower case. "Smart Fit" is matched exactly,
// the rest without regard to case.
std::string encoderKey(const std::string& name);

// FFmpeg audio encoder for a key: "dts" -> "dca", "mp3" -> "libmp3lame", anything else as is.
std::string ffmpegAudioEncoder(const std::string& key);

// FFmpeg video encoder for a key: "xvid" -> "libxvid", "x264" and "h264" -> "libx264",
// "divx" -> "mpeg4" written with the DIVX tag (see DivxVideoOptions), "hevc" -> "libx265",
// "av1" -> "libsvtav1", "vp9" -> "libvpx-vp9" (their "_10bit" keys: the same encoders writing
// 10 bits per sample), anything else as is.
// Note "avc1" is passed on unchanged and no encoder has that name; the shipped catalogue
// never names it.
struct VideoEncoderChoice {
    std::string encoder; // "" when the key was empty
    bool divx = false; // the builder writes DivxVideoOptions instead of "-c:v " + encoder
    bool tenBit = false; // written as TenBitPixelFormat
};
VideoEncoderChoice ffmpegVideoEncoder(const std::string& key);

// What the builder appends for "divx" in place of "-c:v mpeg4"; followed by
// DivxDefaultRate when no frame rate is given.
inline constexpr const char* DivxVideoOptions = "-c:v mpeg4 -tag:v DIVX -vstrict unofficial";
inline constexpr const char* DivxDefaultRate = "-r 15000/1001";
inline constexpr const char* TenBitPixelFormat = "yuv420p10le";

// The newer codecs ("hevc", "av1", "vp9", and the 10-bit keys), which Matroska keeps as chosen
// (WebM: AV1 and VP9) and which get their bit rate from the picture size.
bool isModernVideoKey(const std::string& key);

// Keys of hardware encoders ("h264_vaapi", "hevc_qsv", "av1_nvenc"), which every container rule
// keeps as chosen.
bool isHardwareVideoKey(const std::string& key);
// The hardware encoders whose device opened at start-up, as the engine names them; empty until
// the check has ended or when none did. User-interface thread only.
void setHardwareEncoders(std::vector<std::string> encoders);
// A profile's video encoder items with the hardware encoders of their codecs after them: "H264"
// brings "H264_VAAPI" when h264_vaapi is usable, "HEVC" and "HEVC_10BIT" "HEVC_VAAPI", ...
std::vector<std::string> withHardwareEncoders(std::vector<std::string> items);

// The AAC encoder: "libfaac" when the libraries have it, else "aac".
std::string aacEncoder(bool haveLibfaac);

// The audio and video encoder keys of one build: "" = the container's default, "copy" =
// stream copy, otherwise a key (lower case, not yet mapped to an FFmpeg name).
struct EncoderPair {
    std::string audio;
    std::string video;
};

// Inputs of the container rules that are not part of the extension or the encoders.
struct ContainerContext {
    std::string aac = "aac"; // aacEncoder(...)
    bool movFirstAudioItem = true; // ".mov": the settings dialog's audio encoder box is at index 0
    bool dvdMode = false; // the task list holds DVD titles
};

// The encoder part of the container rules: given the extension (lower case, as in the
// profile: ".mp4", ".psp", ".rm10", ".vcd"...) and the encoders chosen so far, the encoders
// after the rule of that extension. "Unless copy" rules leave a "copy" alone; "when empty"
// rules fill only an empty choice. The first matching rule applies:
//   .ogg   libvorbis / libtheora          .webm  libvorbis / libvpx
//   .psp   aac / mpeg4                    .ipod  aac / mpeg4
//   .mp4   aac; video libx264 when empty  .m4v   aac
//   .avi   audio mp3 when empty           .mov   aac when movFirstAudioItem
//   .rm10  video rv10                     .rm    video rv20
//   .wmv   wmav2 / wmv2                   .mkv   video libx264
// (.webm keeps AV1, VP9 and Opus, .mkv any of the newer codecs, as chosen)
//   .wma   audio wmav2
//   .vcd .svcd .dvd, and .vob outside DVD mode: the "dvd" target turns audio "mp2" into "ac3"
// ("aac" above stands for ctx.aac.) Other extensions keep their encoders.
EncoderPair containerEncoders(const std::string& ext, EncoderPair chosen, const ContainerContext& ctx);

// The target of a target-mode extension: "vcd", "svcd" or "dvd" (".vcd", ".svcd", ".dvd", and
// ".vob" outside DVD mode, which is a DVD target with its own file ending); "" otherwise.
std::string targetOf(const std::string& ext, bool dvdMode);

// The output format forced with "-f": "psp" for ".psp", "webm" for ".webm"; "" otherwise
// (target modes select theirs through "-target").
std::string forcedFormat(const std::string& ext);

// The ending of the output file name: ".psp" -> "_psp.mp4", ".ipod" -> "_ipod.mp4",
// ".rm10" -> "_rv10.rm", ".rm" -> "_rv20.rm", ".vcd"/".svcd"/".dvd" -> "_" + the norm box text
// in lower case + "_" + "vcd"/"svcd"/"dvd" + ".mpg" ("_pal_dvd.mpg", "_auto_vcd.mpg");
// any other extension (".vob" included) is its own ending.
std::string outputEnding(const std::string& ext, const std::string& normText);

// What a profile's output gets when nothing is stream-copied: its encoder names through the
// key stage, the ".mkv" audio default "ac3", the container rules and the FFmpeg names.
// An empty encoder means the output format's own default.
struct PlannedEncoders {
    std::string audio; // FFmpeg name, or ""
    std::string video; // FFmpeg name, or "" ("mpeg4" when divx)
    bool divx = false;
    std::string ending; // outputEnding(...)
    std::string format; // forcedFormat(...)
    std::string target; // targetOf(...)
};
PlannedEncoders plannedEncoders(const std::string& ext, const std::string& audioName, const std::string& videoName,
                                const ContainerContext& ctx, const std::string& normText = "Auto");

} // namespace brindle
