// Profiles that several suites build their tasks and dialog boxes from.
#pragma once

#include "TFormat.h"

namespace testsupport {

// An MP4 profile whose lists hold a "Smart Fit" entry and two fixed values each.
inline brindle::TFormat mp4Profile()
{
    brindle::TFormat p;
    p.Ext = ".mp4";
    p.Label = "MP4";
    p.Name = "MP4 Video";
    p.Resolutions = "Smart Fit,320*240,640*480";
    p.FrameRates = "Smart Fit,25 fps,29.97 fps";
    p.VideoBitrates = "Smart Fit,768 kbps,1000 kbps";
    p.AudioBitrates = "Smart Fit,96 kbps,128 kbps";
    p.SampleRates = "Smart Fit,44100 Hz,48000 Hz";
    p.ChannelChoices = "1 Channel Mono,2 Channels Stereo";
    p.AudioEncoders = "AAC,MP3";
    p.VideoEncoders = "H264,XVID";
    p.Width = 640;
    p.Height = 480;
    p.Video_Bitrate = 1'000'000;
    p.Frame_Rate = 29.97;
    p.Sample_Rate = 44100;
    p.Audio_Bitrate = 128'000;
    p.Channels = 2;
    p.AudioEncoder = "AAC";
    p.VideoEncoder = "H264";
    p.Norm = 1;
    p.Formate = 3;
    return p;
}

} // namespace testsupport
