#!/usr/bin/env python3
"""Writes resources/format.dat, the shipped profile catalogue, from the table below.

Run from anywhere: python3 resources/make_format_dat.py
The .dat file is committed; edit the table here and regenerate rather than editing it by hand.

Entry layout (one value per line, the value between the first ">" and the next "<"):
header with Number, Ext, Label, Picture, CategoryId in double quotes; Name; a skipped line;
Remark; the six choice lists; the optional encoder lists; a skipped line; Width; a skipped
line; Height, Video_Bitrate, Frame_Rate (thousandths), Sample_Rate, Audio_Bitrate, Channels,
Interpolation, ResizeStyle, Zoom; the optional default encoders, Norm and Formate; two
closing lines. The line after the last entry holds "</Product>".

Encoder names are written as the settings dialog shows them and must map to encoders of the
FFmpeg build (the profiles test checks every one): H264 -> libx264, XVID -> libxvid,
MP3 -> libmp3lame, DIVX -> mpeg4 with the DIVX tag, the rest lower-cased as is.
"""

import os

# Profiles are stored by their index in the sorted catalogue, custom profiles numbered after it,
# so every added entry moves the ones after it: raise CATALOGUE, keep it equal to
# CatalogueGeneration (src/profiles/CatalogueGenerations.h) and list the new entries' positions
# in the table of CatalogueGenerations.cpp, so indexes stored by the earlier catalogue move too.
CATALOGUE = 2

VIDEO, AUDIO, HD, DVD, WEB, APPLE, SAMSUNG, HTC, BLACKBERRY, NOKIA, SONY, OTHERS = range(2, 14)

KEEP = -1
NTSC_FPS = 29.97

# Choice lists of the settings dialog.
FPS_ALL = "Smart Fit,23.976 fps,24 fps,25 fps,29.97 fps,30 fps"
FPS_MOBILE = "Smart Fit,12 fps,15 fps,20 fps,23.976 fps,25 fps,29.97 fps"
FPS_LOW = "12 fps,15 fps"
FPS_PAL = "25 fps"
FPS_NTSC = "29.97 fps"
FPS_TARGET_PAL = "Smart Fit,25 fps"  # a disc target sets its own rate
FPS_TARGET_NTSC = "Smart Fit,29.97 fps"
FPS_MPEG = "Smart Fit,23.976 fps,25 fps,29.97 fps"

VBR_SD = "Smart Fit,384 kbps,512 kbps,768 kbps,800 kbps,1000 kbps,1200 kbps,1500 kbps,2000 kbps,3000 kbps"
VBR_ALL = ("Smart Fit,512 kbps,768 kbps,1000 kbps,1200 kbps,1500 kbps,2000 kbps,2500 kbps,3000 kbps,"
           "4000 kbps,5000 kbps,6000 kbps,8000 kbps")
VBR_HD = "Smart Fit,2000 kbps,2500 kbps,3000 kbps,4000 kbps,5000 kbps,6000 kbps,8000 kbps,10000 kbps,12000 kbps"
VBR_MOBILE = "Smart Fit,128 kbps,192 kbps,256 kbps,384 kbps,512 kbps,768 kbps"
VBR_DVD = "4000 kbps,5000 kbps,6000 kbps,8000 kbps"

# The command builder caps audio at 256 kbps (192 kbps for MPG) except for disc targets.
ABR_ALL = "Smart Fit,64 kbps,96 kbps,128 kbps,160 kbps,192 kbps,224 kbps,256 kbps"
ABR_MOBILE = "Smart Fit,32 kbps,48 kbps,64 kbps,96 kbps,128 kbps"
ABR_MP2 = "64 kbps,96 kbps,128 kbps,160 kbps,192 kbps,224 kbps,256 kbps"
ABR_AC3 = "96 kbps,128 kbps,160 kbps,192 kbps,224 kbps,256 kbps"
ABR_DISC_AC3 = "192 kbps,224 kbps,256 kbps,384 kbps,448 kbps"
ABR_3GP = "12.2 kbps"

SR_ALL = "Smart Fit,22050 Hz,32000 Hz,44100 Hz,48000 Hz"
SR_MOBILE = "Smart Fit,22050 Hz,44100 Hz,48000 Hz"
SR_FIXED = "32000 Hz,44100 Hz,48000 Hz"  # AC-3, MP2: no other rates
SR_FLV = "11025 Hz,22050 Hz,44100 Hz"
SR_3GP = "8000 Hz"

CH_STEREO = "Smart Fit,1 Channel Mono,2 Channels Stereo"
CH_SURROUND = "Smart Fit,1 Channel Mono,2 Channels Stereo,6 Channels"
CH_MONO = "1 Channel Mono"
CH_TWO = "2 Channels Stereo"

RES_SD = "Smart Fit,320*240,480*320,640*360,640*480,720*480,720*576,800*480,854*480"
RES_ALL = RES_SD + ",1024*576,1280*720,1920*1080"
RES_HD = "Smart Fit,1280*720,1440*1080,1920*1080"
RES_H263 = "128*96,176*144,352*288"
RES_RV = "176*144,320*240,352*288,640*480"

ENTRIES = []


def res(*sizes):
    return ",".join("%d*%d" % s for s in sizes)


def add(cat, ext, label, picture, name, remark, size, vbr, fps, sr, abr, ch, aenc, venc, alist, vlist,
        resolutions, fps_list, vbr_list, abr_list, sr_list, ch_list, norm=0):
    w, h = size
    ENTRIES.append(dict(cat=cat, ext=ext, label=label, picture=picture, name=name, remark=remark,
                        w=w, h=h, vbr=vbr, fps=fps, sr=sr, abr=abr, ch=ch, aenc=aenc, venc=venc,
                        alist=alist, vlist=vlist, resolutions=resolutions, fps_list=fps_list,
                        vbr_list=vbr_list, abr_list=abr_list, sr_list=sr_list, ch_list=ch_list, norm=norm))


def mp4(cat, picture, name, size, vbr, abr=128000, sr=44100, fps=KEEP, label="MP4", remark=None,
        venc="H264", resolutions=None):
    add(cat, ".mp4", label, picture, name, remark or "H.264 video and AAC audio in MP4",
        size, vbr, fps, sr, abr, 2, "AAC", venc, "AAC", "H264,MPEG4,XVID",
        resolutions or (RES_ALL if size[0] < 0 else res(size) + ",Smart Fit"),
        FPS_MOBILE, VBR_HD if vbr >= 2000000 else VBR_ALL, ABR_ALL, SR_MOBILE, CH_STEREO)


def mp4_device(cat, picture, name, size, vbr, extra_sizes=(), abr=128000, fps=KEEP, venc="H264"):
    sizes = [size] + list(extra_sizes)
    add(cat, ".mp4", "MP4", picture, name,
        ("H.264" if venc == "H264" else "MPEG-4") + " video %dx%d with AAC audio" % size,
        size, vbr, fps, 44100, abr, 2, "AAC", venc, "AAC", "H264,MPEG4",
        res(*sizes) + ",Smart Fit", FPS_MOBILE, VBR_HD if vbr >= 2000000 else VBR_ALL, ABR_ALL,
        SR_MOBILE, CH_STEREO)


def three_gp(cat, picture, name, size=(176, 144), venc="H263", ext=".3gp", vbr=256000):
    vlist = "H263,MPEG4,H264" if venc == "H263" else "MPEG4,H264"
    resolutions = RES_H263 if venc == "H263" else res(size, (176, 144), (352, 288))
    add(cat, ext, ext[1:].upper(), picture, name,
        "%s video %dx%d, AAC audio 8000 Hz mono" % ("H.263" if venc == "H263" else "MPEG-4", size[0], size[1]),
        size, vbr, 15.0, 8000, 12200, 1, "AAC", venc, "AAC", vlist,
        resolutions, FPS_LOW, VBR_MOBILE, ABR_3GP, SR_3GP, CH_MONO)


def avi(cat, picture, name, size, vbr, venc="XVID", abr=128000, sr=44100, fps=KEEP, remark=None):
    add(cat, ".avi", "AVI", picture, name, remark or "%s video and MP3 audio in AVI" % venc,
        size, vbr, fps, sr, abr, 2, "MP3", venc, "MP3,AC3,MP2,PCM_S16LE", "XVID,DIVX,MPEG4,H264,MSMPEG4,MJPEG",
        RES_ALL if size[0] < 0 else res(size) + ",Smart Fit", FPS_ALL,
        VBR_HD if vbr >= 2000000 else VBR_ALL, ABR_ALL, SR_ALL, CH_SURROUND)


def wmv(cat, picture, name, size, vbr, abr=128000, sr=44100):
    add(cat, ".wmv", "WMV", picture, name, "Windows Media Video 8 and Audio 2",
        size, vbr, KEEP, sr, abr, 2, "WMAV2", "WMV2", "WMAV2", "WMV2",
        RES_ALL if size[0] < 0 else res(size) + ",Smart Fit", FPS_ALL,
        VBR_HD if vbr >= 2000000 else VBR_ALL, ABR_ALL, "Smart Fit,22050 Hz,32000 Hz,44100 Hz", CH_STEREO)


def mkv(cat, picture, name, size, vbr, aenc="AC3", abr=192000, sr=48000):
    add(cat, ".mkv", "MKV", picture, name, "H.264 video and %s audio in Matroska" % aenc,
        size, vbr, KEEP, sr, abr, KEEP, aenc, "H264", "AC3,AAC,MP3,LIBVORBIS,FLAC", "H264",
        RES_ALL if size[0] < 0 else res(size) + ",Smart Fit", FPS_ALL,
        VBR_HD if vbr >= 2000000 else VBR_ALL, ABR_ALL, SR_FIXED, CH_SURROUND)


def mov(cat, picture, name, size, vbr, abr=160000, sr=48000, venc="H264"):
    add(cat, ".mov", "MOV", picture, name, "%s video and AAC audio in a MOV file" % venc,
        size, vbr, KEEP, sr, abr, 2, "AAC", venc, "AAC,AC3,PCM_S16LE", "H264,MPEG4,MJPEG",
        RES_ALL if size[0] < 0 else res(size) + ",Smart Fit", FPS_ALL,
        VBR_HD if vbr >= 2000000 else VBR_ALL, ABR_ALL, SR_ALL, CH_SURROUND)


def flv(cat, picture, name, size, vbr, venc="FLV", abr=96000):
    add(cat, ".flv", "FLV", picture, name,
        ("FLV1" if venc == "FLV" else "H.264") + " video and MP3 audio in Flash video",
        size, vbr, KEEP, 44100, abr, 2, "MP3", venc, "MP3,AAC", "FLV,H264",
        RES_SD if size[0] < 0 else res(size) + ",Smart Fit", FPS_ALL, VBR_SD, ABR_ALL, SR_FLV, CH_STEREO)


def webm(cat, picture, name, size, vbr, abr=128000):
    add(cat, ".webm", "WebM", picture, name, "VP8 video and Vorbis audio in WebM",
        size, vbr, KEEP, 44100, abr, 2, "LIBVORBIS", "LIBVPX", "LIBVORBIS", "LIBVPX",
        RES_ALL if size[0] < 0 else res(size) + ",Smart Fit", FPS_ALL,
        VBR_HD if vbr >= 2000000 else VBR_ALL, ABR_ALL, SR_ALL, CH_STEREO)


def ogv(cat, picture, name, size, vbr, abr=128000):
    add(cat, ".ogg", "OGG", picture, name, "Theora video and Vorbis audio in Ogg",
        size, vbr, KEEP, 44100, abr, 2, "LIBVORBIS", "LIBTHEORA", "LIBVORBIS", "LIBTHEORA",
        RES_ALL if size[0] < 0 else res(size) + ",Smart Fit", FPS_ALL, VBR_ALL, ABR_ALL, SR_ALL, CH_STEREO)


def mpg(cat, picture, name, size, vbr, venc="MPEG2VIDEO", fps=KEEP, aenc="MP2", abr=192000, norm=0,
        resolutions=None, fps_list=FPS_MPEG):
    add(cat, ".mpg", "MPG", picture, name,
        ("MPEG-2" if venc == "MPEG2VIDEO" else "MPEG-1") + " video and %s audio in an MPEG program stream" % aenc,
        size, vbr, fps, 48000, abr, 2, aenc, venc, "MP2,AC3,MP3", "MPEG2VIDEO,MPEG1VIDEO",
        resolutions or (RES_ALL if size[0] < 0 else res(size)), fps_list,
        VBR_HD if vbr >= 4000000 else VBR_ALL, "128 kbps,160 kbps,192 kbps", SR_FIXED, CH_STEREO, norm)


def ts(cat, ext, picture, name, size, vbr, venc="H264", aenc="AC3", abr=192000):
    add(cat, ext, ext[1:].upper(), picture, name,
        ("H.264" if venc == "H264" else "MPEG-2") + " video and %s audio in an MPEG transport stream" % aenc,
        size, vbr, KEEP, 48000, abr, 2, aenc, venc, "AC3,AAC,MP2", "H264,MPEG2VIDEO",
        RES_ALL if size[0] < 0 else res(size) + ",Smart Fit", FPS_ALL, VBR_HD, ABR_AC3, SR_FIXED, CH_SURROUND)


def disc(ext, picture, name, norm, size, vbr, venc, aenc, abr, sr, resolutions, fps_list, vbr_list, abr_list,
         fps=KEEP, label=None):
    add(DVD, ext, label or ext[1:].upper(), picture, name,
        "%s %s" % ("PAL" if norm == 1 else "NTSC", {"MPEG1VIDEO": "MPEG-1", "MPEG2VIDEO": "MPEG-2"}[venc]),
        size, vbr, fps, sr, abr, 2, aenc, venc, aenc, venc, resolutions, fps_list, vbr_list, abr_list,
        "%d Hz" % sr, CH_TWO, norm)


def audio(ext, label, picture, name, remark, enc, encs, abr, sr, ch, abr_list, sr_list, ch_list):
    add(AUDIO, ext, label, picture, name, remark, (0, 0), 0, KEEP, sr, abr, ch, enc, "", encs, "",
        "", "", "", abr_list, sr_list, ch_list)


# HEVC, AV1 and VP9 keep the source's size by default; the builder gives them a bit rate for the
# picture size they write. The *_10BIT items write 10 bits per sample (and keep HDR).
RES_MODERN = "Smart Fit,640*360,854*480,1280*720,1920*1080,2560*1440,3840*2160"
VBR_MODERN = ("Smart Fit,500 kbps,800 kbps,1000 kbps,1500 kbps,2000 kbps,2500 kbps,3000 kbps,4000 kbps,"
              "5000 kbps,6000 kbps,8000 kbps,10000 kbps,12000 kbps,16000 kbps")
ABR_OPUS = "Smart Fit,64 kbps,96 kbps,128 kbps,160 kbps,192 kbps,256 kbps"
VENC_HEVC = "HEVC,HEVC_10BIT"
VENC_AV1 = "AV1,AV1_10BIT"


def modern(cat, ext, label, picture, name, remark, venc, vlist, aenc, alist, abr=128000):
    # Opus takes 48 kHz only.
    sr, sr_list = (48000, "48000 Hz") if aenc == "LIBOPUS" else (48000, SR_ALL)
    add(cat, ext, label, picture, name, remark, (KEEP, KEEP), KEEP, KEEP, sr, abr, 2, aenc, venc, alist, vlist,
        RES_MODERN, FPS_ALL, VBR_MODERN, ABR_OPUS if aenc == "LIBOPUS" else ABR_ALL, sr_list, CH_SURROUND)


# --- Video: the common containers at the source size -------------------------------------
mp4(VIDEO, "mp4", "MP4 Video (H.264)", (KEEP, KEEP), KEEP)
mp4(VIDEO, "mp4_mpeg4", "MP4 Video (MPEG-4)", (KEEP, KEEP), KEEP, venc="MPEG4",
    remark="MPEG-4 video and AAC audio in MP4")
mkv(VIDEO, "mkv", "MKV Video (H.264)", (KEEP, KEEP), KEEP)
avi(VIDEO, "avi", "AVI Video (XviD)", (KEEP, KEEP), KEEP)
avi(VIDEO, "avi_divx", "AVI Video (DivX)", (KEEP, KEEP), KEEP, venc="DIVX",
    remark="MPEG-4 video tagged DivX and MP3 audio in AVI")
avi(VIDEO, "avi_mpeg4", "AVI Video (MPEG-4)", (KEEP, KEEP), KEEP, venc="MPEG4")
avi(VIDEO, "avi_h264", "AVI Video (H.264)", (KEEP, KEEP), KEEP, venc="H264")
mov(VIDEO, "mov", "MOV Video (H.264)", (KEEP, KEEP), KEEP)
wmv(VIDEO, "wmv", "WMV Video", (KEEP, KEEP), KEEP)
add(VIDEO, ".asf", "ASF", "asf", "ASF Video", "Microsoft MPEG-4 v3 video and WMA audio in ASF",
    (KEEP, KEEP), KEEP, KEEP, 44100, 128000, 2, "WMAV2", "MSMPEG4", "WMAV2,WMAV1,MP3", "MSMPEG4,WMV1,WMV2,MPEG4",
    RES_ALL, FPS_ALL, VBR_ALL, ABR_ALL, "Smart Fit,22050 Hz,32000 Hz,44100 Hz", CH_STEREO)
flv(VIDEO, "flv", "FLV Video", (KEEP, KEEP), KEEP)
webm(VIDEO, "webm", "WebM Video", (KEEP, KEEP), KEEP)
ogv(VIDEO, "ogv", "OGG Video (Theora)", (KEEP, KEEP), KEEP)
mpg(VIDEO, "mpg", "MPEG-2 Video (MPG)", (KEEP, KEEP), KEEP)
mpg(VIDEO, "mpg1", "MPEG-1 Video (MPG)", (KEEP, KEEP), KEEP, venc="MPEG1VIDEO")
ts(VIDEO, ".ts", "ts", "TS Video (H.264)", (KEEP, KEEP), KEEP)
three_gp(OTHERS, "3gp", "3GP Video (H.263)")
three_gp(OTHERS, "3gp_mpeg4", "3GP Video (MPEG-4)", size=(320, 240), venc="MPEG4", vbr=384000)
three_gp(OTHERS, "3g2", "3G2 Video", ext=".3g2")
add(OTHERS, ".rm", "RM", "rm", "RM Video (RealVideo 2)", "RealVideo 2 video and AC-3 audio in RealMedia",
    (320, 240), 512000, KEEP, 44100, 96000, 2, "AC3", "RV20", "AC3", "RV20",
    RES_RV, FPS_ALL, VBR_SD, "96 kbps,128 kbps,192 kbps", SR_FIXED, CH_STEREO)
add(OTHERS, ".rm10", "RM", "rm10", "RM Video (RealVideo 1)", "RealVideo 1 video and AC-3 audio in RealMedia",
    (320, 240), 384000, KEEP, 44100, 96000, 2, "AC3", "RV10", "AC3", "RV10",
    "176*144,320*240,352*288,640*480", FPS_ALL, VBR_SD, "96 kbps,128 kbps,192 kbps", SR_FIXED, CH_STEREO)
add(OTHERS, ".dv", "DV", "dv", "DV Video (PAL)", "DV video 720x576 and PCM audio for camcorder editing",
    (720, 576), 25000000, 25.0, 48000, 1536000, 2, "PCM_S16LE", "DVVIDEO", "PCM_S16LE", "DVVIDEO",
    "720*576", FPS_PAL, "25000 kbps", "1536 kbps", "48000 Hz", CH_TWO, norm=1)
add(VIDEO, ".m4v", "M4V", "m4v", "M4V Video", "H.264 video and AAC audio in M4V",
    (KEEP, KEEP), KEEP, KEEP, 44100, 128000, 2, "AAC", "H264", "AAC", "H264,MPEG4",
    RES_ALL, FPS_ALL, VBR_ALL, ABR_ALL, SR_MOBILE, CH_STEREO)
avi(VIDEO, "avi_mjpeg", "AVI Video (Motion JPEG)", (KEEP, KEEP), 8000000, venc="MJPEG", abr=192000,
    remark="Motion JPEG video and MP3 audio in AVI, for editing")

# --- Audio ---------------------------------------------------------------------------------
audio(".mp3", "MP3", "mp3", "MP3 Audio", "MPEG audio layer 3", "MP3", "MP3", 192000, 44100, 2,
      ABR_ALL, SR_ALL, CH_STEREO)
audio(".mp3", "MP3", "mp3_voice", "MP3 Audio (voice, mono)", "MPEG audio layer 3 at 64 kbps mono", "MP3", "MP3",
      64000, 22050, 1, ABR_MOBILE, SR_ALL, CH_STEREO)
audio(".aac", "AAC", "aac", "AAC Audio", "Advanced Audio Coding in ADTS", "AAC", "AAC", 160000, 44100, 2,
      ABR_ALL, SR_ALL, CH_SURROUND)
audio(".m4a", "M4A", "m4a", "M4A Audio", "AAC audio in an MPEG-4 file", "AAC", "AAC,ALAC", 160000, 44100, 2,
      ABR_ALL, SR_ALL, CH_SURROUND)
audio(".ac3", "AC3", "ac3", "AC3 Audio", "AC-3 surround audio", "AC3", "AC3", 256000, 48000, 6,
      ABR_AC3, SR_FIXED, CH_SURROUND)
audio(".wav", "WAV", "wav", "WAV Audio", "Uncompressed 16-bit PCM", "PCM_S16LE", "PCM_S16LE", 1411000, 44100, 2,
      "1411 kbps", SR_ALL, CH_STEREO)
audio(".wma", "WMA", "wma", "WMA Audio", "Windows Media Audio 2", "WMAV2", "WMAV2", 128000, 44100, 2,
      "Smart Fit,64 kbps,96 kbps,128 kbps,160 kbps,192 kbps", "Smart Fit,22050 Hz,32000 Hz,44100 Hz", CH_STEREO)
audio(".ogg", "OGG", "ogg", "OGG Audio (Vorbis)", "Vorbis audio in Ogg", "LIBVORBIS", "LIBVORBIS", 160000, 44100,
      2, ABR_ALL, SR_ALL, CH_SURROUND)
audio(".flac", "FLAC", "flac", "FLAC Audio", "Free Lossless Audio Codec", "FLAC", "FLAC", KEEP, 44100, 2,
      "Smart Fit", SR_ALL, CH_SURROUND)
audio(".mp2", "MP2", "mp2", "MP2 Audio", "MPEG audio layer 2", "MP2", "MP2", 192000, 48000, 2,
      ABR_MP2, SR_FIXED, CH_STEREO)
audio(".mka", "MKA", "mka", "MKA Audio", "Vorbis audio in Matroska", "LIBVORBIS", "LIBVORBIS,AC3,AAC,FLAC",
      160000, 48000, 2, ABR_ALL, SR_ALL, CH_SURROUND)
audio(".aiff", "AIFF", "aiff", "AIFF Audio", "Uncompressed 16-bit PCM, big-endian", "PCM_S16BE", "PCM_S16BE",
      1411000, 44100, 2, "1411 kbps", SR_ALL, CH_STEREO)
audio(".au", "AU", "au", "AU Audio", "AU audio, 16-bit PCM", "PCM_S16BE", "PCM_S16BE", 1411000, 44100, 2,
      "1411 kbps", SR_ALL, CH_STEREO)
audio(".opus", "OPUS", "opus", "Opus Audio", "Opus audio in Ogg", "LIBOPUS", "LIBOPUS", 128000, 48000, 2,
      "Smart Fit,32 kbps,64 kbps,96 kbps,128 kbps,192 kbps,256 kbps", "48000 Hz", CH_STEREO)
audio(".m4a", "M4A", "m4a_lossless", "M4A Lossless Audio (ALAC)", "ALAC lossless audio in an MPEG-4 file",
      "ALAC", "ALAC,AAC", KEEP, 44100, 2, "Smart Fit", SR_ALL, CH_STEREO)

# --- HD --------------------------------------------------------------------------------------
mp4(HD, "mp4_720", "HD MP4 720p", (1280, 720), 4000000, abr=160000, resolutions=RES_HD)
mp4(HD, "mp4_1080", "HD MP4 1080p", (1920, 1080), 8000000, abr=192000, resolutions=RES_HD)
mkv(HD, "mkv_720", "HD MKV 720p", (1280, 720), 4000000)
mkv(HD, "mkv_1080", "HD MKV 1080p", (1920, 1080), 8000000, abr=256000)
mov(HD, "mov_720", "HD MOV 720p", (1280, 720), 5000000)
mov(HD, "mov_1080", "HD MOV 1080p", (1920, 1080), 10000000)
avi(HD, "avi_720", "HD AVI 720p (XviD)", (1280, 720), 5000000, abr=192000)
avi(HD, "avi_1080", "HD AVI 1080p (H.264)", (1920, 1080), 8000000, venc="H264", abr=192000)
wmv(HD, "wmv_720", "HD WMV 720p", (1280, 720), 5000000, abr=160000)
wmv(HD, "wmv_1080", "HD WMV 1080p", (1920, 1080), 10000000, abr=192000)
ts(HD, ".ts", "ts_1080", "HD TS 1080p (H.264)", (1920, 1080), 10000000)
ts(HD, ".m2ts", "m2ts_1080", "HD M2TS 1080p (H.264)", (1920, 1080), 12000000, abr=256000)
ts(HD, ".ts", "ts_mpeg2_1080", "HD TS 1080p (MPEG-2)", (1920, 1080), 12000000, venc="MPEG2VIDEO")
webm(HD, "webm_1080", "HD WebM 1080p", (1920, 1080), 6000000, abr=192000)
mpg(HD, "mpg_1080", "HD MPG 1080p (MPEG-2)", (1920, 1080), 12000000, resolutions=res((1920, 1080), (1280, 720)))
modern(HD, ".mp4", "MP4", "mp4_hevc", "MP4 Video (HEVC)", "HEVC video and AAC audio in MP4, half the size of H.264",
       "HEVC", VENC_HEVC, "AAC", "AAC", abr=160000)
modern(HD, ".mkv", "MKV", "mkv_hevc10", "MKV Video (HEVC 10-bit)", "10-bit HEVC video and Opus audio in Matroska; keeps HDR",
       "HEVC_10BIT", VENC_HEVC, "LIBOPUS", "LIBOPUS,AAC,AC3,FLAC", abr=160000)
modern(HD, ".mkv", "MKV", "mkv_av1_10", "MKV Video (AV1 10-bit)", "10-bit AV1 video and Opus audio in Matroska; keeps HDR",
       "AV1_10BIT", VENC_AV1, "LIBOPUS", "LIBOPUS,AAC,AC3,FLAC", abr=160000)

# --- DVD/VCD -------------------------------------------------------------------------------
disc(".dvd", "dvd_pal", "DVD Video (PAL)", 1, (720, 576), 6000000, "MPEG2VIDEO", "AC3", 448000, 48000,
     res((720, 576)), FPS_TARGET_PAL, VBR_DVD, ABR_DISC_AC3, label="DVD")
disc(".dvd", "dvd_ntsc", "DVD Video (NTSC)", 2, (720, 480), 6000000, "MPEG2VIDEO", "AC3", 448000, 48000,
     res((720, 480)), FPS_TARGET_NTSC, VBR_DVD, ABR_DISC_AC3, label="DVD")
disc(".vcd", "vcd_pal", "VCD Video (PAL)", 1, (352, 288), 1150000, "MPEG1VIDEO", "MP2", 224000, 44100,
     res((352, 288)), FPS_TARGET_PAL, "1150 kbps", "224 kbps", label="VCD")
disc(".vcd", "vcd_ntsc", "VCD Video (NTSC)", 2, (352, 240), 1150000, "MPEG1VIDEO", "MP2", 224000, 44100,
     res((352, 240)), FPS_TARGET_NTSC, "1150 kbps", "224 kbps", label="VCD")
disc(".svcd", "svcd_pal", "SVCD Video (PAL)", 1, (480, 576), 2040000, "MPEG2VIDEO", "MP2", 224000, 44100,
     res((480, 576)), FPS_TARGET_PAL, "2040 kbps", "224 kbps", label="SVCD")
disc(".svcd", "svcd_ntsc", "SVCD Video (NTSC)", 2, (480, 480), 2040000, "MPEG2VIDEO", "MP2", 224000, 44100,
     res((480, 480)), FPS_TARGET_NTSC, "2040 kbps", "224 kbps", label="SVCD")
disc(".vob", "vob_pal", "VOB Video (PAL)", 1, (720, 576), 6000000, "MPEG2VIDEO", "AC3", 448000, 48000,
     res((720, 576)), FPS_TARGET_PAL, VBR_DVD, ABR_DISC_AC3, label="VOB")
disc(".vob", "vob_ntsc", "VOB Video (NTSC)", 2, (720, 480), 6000000, "MPEG2VIDEO", "AC3", 448000, 48000,
     res((720, 480)), FPS_TARGET_NTSC, VBR_DVD, ABR_DISC_AC3, label="VOB")
mpg(DVD, "mpg_dvd_pal", "DVD MPEG-2 (PAL, MPG)", (720, 576), 6000000, fps=25.0, aenc="AC3", norm=1,
    resolutions=res((720, 576), (704, 576), (352, 576)), fps_list=FPS_PAL)
mpg(DVD, "mpg_dvd_ntsc", "DVD MPEG-2 (NTSC, MPG)", (720, 480), 6000000, fps=NTSC_FPS, aenc="AC3", norm=2,
    resolutions=res((720, 480), (704, 480), (352, 480)), fps_list=FPS_NTSC)

# --- Web -------------------------------------------------------------------------------------
flv(WEB, "flv_240", "Flash Video 320x240 (FLV)", (320, 240), 512000, abr=64000)
flv(WEB, "flv_360", "Flash Video 640x360 (FLV, H.264)", (640, 360), 800000, venc="H264")
flv(WEB, "flv_480", "Flash Video 854x480 (FLV, H.264)", (854, 480), 1200000, venc="H264", abr=128000)
mp4(WEB, "web_360", "Video sharing site 360p (MP4)", (640, 360), 1000000, abr=128000,
    resolutions=res((640, 360), (480, 360), (426, 240)))
mp4(WEB, "web_480", "Video sharing site 480p (MP4)", (854, 480), 2500000, abr=128000,
    resolutions=res((854, 480), (640, 480)))
mp4(WEB, "web_720", "Video sharing site 720p (MP4)", (1280, 720), 5000000, abr=192000, resolutions=RES_HD)
mp4(WEB, "web_1080", "Video sharing site 1080p (MP4)", (1920, 1080), 8000000, abr=192000, resolutions=RES_HD)
webm(WEB, "webm_360", "WebM for web pages 640x360", (640, 360), 1000000)
webm(WEB, "webm_720", "WebM for web pages 1280x720", (1280, 720), 2500000, abr=160000)
ogv(WEB, "ogv_360", "Ogg Theora for web pages 640x360", (640, 360), 1000000)
mp4(WEB, "web_square", "Social network square clip 640x640 (MP4)", (640, 640), 1500000,
    resolutions=res((640, 640), (480, 480), (1080, 1080)))
mp4(WEB, "web_vertical", "Social network vertical clip 720x1280 (MP4)", (720, 1280), 3000000,
    resolutions=res((720, 1280), (1080, 1920), (540, 960)))
modern(WEB, ".webm", "WebM", "webm_av1", "WebM Video (AV1)", "AV1 video and Opus audio in WebM",
       "AV1", VENC_AV1 + ",VP9", "LIBOPUS", "LIBOPUS,LIBVORBIS")
modern(WEB, ".webm", "WebM", "webm_vp9", "WebM Video (VP9)", "VP9 video and Opus audio in WebM",
       "VP9", "VP9,AV1", "LIBOPUS", "LIBOPUS,LIBVORBIS")

# --- Apple -----------------------------------------------------------------------------------
add(APPLE, ".ipod", "MP4", "ipod", "Apple media player 320x240", "MPEG-4 video and AAC audio for a pocket player",
    (320, 240), 768000, KEEP, 44100, 128000, 2, "AAC", "MPEG4", "AAC", "MPEG4",
    "320*240", FPS_MOBILE, VBR_SD, ABR_ALL, SR_MOBILE, CH_STEREO)
mp4_device(APPLE, "ipod_video", "Apple media player 640x480", (640, 480), 1500000, [(320, 240)])
mp4_device(APPLE, "iphone", "Apple phone 480x320", (480, 320), 1000000, [(320, 240)])
mp4_device(APPLE, "iphone_4", "Apple phone 960x640", (960, 640), 2000000, [(640, 480), (480, 320)])
mp4_device(APPLE, "iphone_5", "Apple phone 1136x640", (1136, 640), 2500000, [(960, 640), (640, 360)])
mp4_device(APPLE, "iphone_6", "Apple phone 1334x750", (1334, 750), 3000000, [(1136, 640), (960, 540)])
mp4_device(APPLE, "iphone_plus", "Apple phone 1920x1080", (1920, 1080), 5000000, [(1280, 720)], abr=160000)
mp4_device(APPLE, "ipad", "Apple tablet 1024x768", (1024, 768), 2500000, [(1280, 720), (640, 480)], abr=160000)
mp4_device(APPLE, "ipad_hd", "Apple tablet 2048x1536", (2048, 1536), 8000000, [(1920, 1080), (1024, 768)],
           abr=192000)
add(APPLE, ".m4v", "M4V", "appletv", "Apple TV box 1280x720", "H.264 video and AAC audio in M4V",
    (1280, 720), 4000000, KEEP, 48000, 160000, 2, "AAC", "H264", "AAC", "H264,MPEG4",
    res((1280, 720), (960, 540), (640, 480)) + ",Smart Fit", FPS_ALL, VBR_HD, ABR_ALL, SR_MOBILE, CH_STEREO)
add(APPLE, ".m4v", "M4V", "appletv_hd", "Apple TV box 1920x1080", "H.264 video and AAC audio in M4V",
    (1920, 1080), 8000000, KEEP, 48000, 192000, 2, "AAC", "H264", "AAC", "H264,MPEG4",
    res((1920, 1080), (1280, 720)) + ",Smart Fit", FPS_ALL, VBR_HD, ABR_ALL, SR_MOBILE, CH_STEREO)
mov(APPLE, "mov_apple", "Apple desktop editing (MOV, MPEG-4)", (KEEP, KEEP), 6000000, venc="MPEG4")
add(APPLE, ".m4a", "M4A", "ipod_audio", "Apple player music (M4A)", "AAC audio for music players",
    (0, 0), 0, KEEP, 44100, 256000, 2, "AAC", "", "AAC,ALAC", "",
    "", "", "", ABR_ALL, SR_ALL, CH_STEREO)

# --- Samsung ---------------------------------------------------------------------------------
mp4_device(SAMSUNG, "galaxy", "Galaxy-class phone 800x480", (800, 480), 1500000, [(640, 360), (480, 320)])
mp4_device(SAMSUNG, "galaxy_hd", "Galaxy-class phone 1280x720", (1280, 720), 3000000, [(800, 480)])
mp4_device(SAMSUNG, "galaxy_fhd", "Galaxy-class phone 1920x1080", (1920, 1080), 5000000, [(1280, 720)],
           abr=160000)
mp4_device(SAMSUNG, "galaxy_tab", "Galaxy-class tablet 1024x600", (1024, 600), 2000000, [(800, 480)])
mp4_device(SAMSUNG, "galaxy_tab_hd", "Galaxy-class tablet 1280x800", (1280, 800), 3000000, [(1024, 600)],
           abr=160000)
three_gp(SAMSUNG, "samsung_3gp", "Samsung feature phone 176x144 (3GP)")
avi(SAMSUNG, "samsung_player", "Samsung media player 480x272 (AVI)", (480, 272), 768000)
mkv(SAMSUNG, "samsung_tv", "Samsung smart TV 1920x1080 (MKV)", (1920, 1080), 8000000, abr=256000)
mp4_device(SAMSUNG, "samsung_tv_hd", "Samsung smart TV 1280x720 (MP4)", (1280, 720), 4000000, [(1920, 1080)],
           abr=192000)

# --- HTC -------------------------------------------------------------------------------------
mp4_device(HTC, "htc", "HTC phone 480x320", (480, 320), 768000, [(320, 240)])
mp4_device(HTC, "htc_wvga", "HTC phone 800x480", (800, 480), 1500000, [(480, 320)])
mp4_device(HTC, "htc_hd", "HTC phone 1280x720", (1280, 720), 3000000, [(800, 480)])
mp4_device(HTC, "htc_fhd", "HTC phone 1920x1080", (1920, 1080), 5000000, [(1280, 720)], abr=160000)
mp4_device(HTC, "htc_tablet", "HTC tablet 1024x600", (1024, 600), 2000000, [(800, 480)])
three_gp(HTC, "htc_3gp", "HTC phone 320x240 (3GP)", size=(320, 240), venc="MPEG4", vbr=384000)
wmv(HTC, "htc_wmv", "HTC Windows phone 800x480 (WMV)", (800, 480), 1500000)
mp4_device(HTC, "htc_mpeg4", "HTC phone 640x360 (MPEG-4)", (640, 360), 1000000, [(480, 320)], venc="MPEG4")

# --- Blackberry ------------------------------------------------------------------------------
mp4_device(BLACKBERRY, "blackberry", "Blackberry phone 320x240", (320, 240), 512000, [(480, 360)], abr=96000)
mp4_device(BLACKBERRY, "blackberry_bold", "Blackberry phone 480x360", (480, 360), 768000, [(320, 240)])
mp4_device(BLACKBERRY, "blackberry_vga", "Blackberry phone 640x480", (640, 480), 1200000, [(480, 360)])
mp4_device(BLACKBERRY, "blackberry_square", "Blackberry phone 720x720", (720, 720), 1500000, [(640, 480)])
mp4_device(BLACKBERRY, "blackberry_hd", "Blackberry phone 1280x720", (1280, 720), 3000000, [(768, 432)])
mp4_device(BLACKBERRY, "blackberry_tablet", "Blackberry tablet 1024x600", (1024, 600), 2000000, [(800, 480)])
three_gp(BLACKBERRY, "blackberry_3gp", "Blackberry phone 176x144 (3GP)")
avi(BLACKBERRY, "blackberry_avi", "Blackberry phone 480x360 (AVI)", (480, 360), 768000)

# --- Nokia -----------------------------------------------------------------------------------
three_gp(NOKIA, "nokia_3gp", "Nokia phone 176x144 (3GP)")
three_gp(NOKIA, "nokia_3gp_qvga", "Nokia phone 320x240 (3GP, MPEG-4)", size=(320, 240), venc="MPEG4", vbr=384000)
mp4_device(NOKIA, "nokia", "Nokia phone 320x240", (320, 240), 512000, [(176, 144)], abr=96000, venc="MPEG4")
mp4_device(NOKIA, "nokia_nhd", "Nokia phone 640x360", (640, 360), 1000000, [(320, 240)])
mp4_device(NOKIA, "nokia_wvga", "Nokia phone 800x480", (800, 480), 1500000, [(640, 360)])
mp4_device(NOKIA, "nokia_hd", "Nokia phone 1280x768", (1280, 768), 3000000, [(800, 480)])
mp4_device(NOKIA, "nokia_fhd", "Nokia phone 1920x1080", (1920, 1080), 5000000, [(1280, 720)], abr=160000)
wmv(NOKIA, "nokia_wmv", "Nokia Windows phone 800x480 (WMV)", (800, 480), 1500000)
avi(NOKIA, "nokia_avi", "Nokia phone 640x360 (AVI)", (640, 360), 1000000)

# --- Sony ------------------------------------------------------------------------------------
add(SONY, ".psp", "PSP", "psp", "Sony handheld console 320x240", "MPEG-4 video and AAC audio for a handheld console",
    (320, 240), 768000, KEEP, 24000, 128000, 2, "AAC", "MPEG4", "AAC", "MPEG4",
    "320*240", FPS_MOBILE, VBR_SD, ABR_ALL, "24000 Hz", CH_STEREO)
mp4_device(SONY, "psp_avc", "Sony handheld console 480x272", (480, 272), 768000, [(320, 240)])
mp4_device(SONY, "ps_vita", "Sony handheld console 960x544", (960, 544), 2500000, [(480, 272)])
mp4_device(SONY, "ps3", "Sony game console 1920x1080 (MP4)", (1920, 1080), 8000000, [(1280, 720)], abr=192000)
avi(SONY, "ps3_avi", "Sony game console 1280x720 (AVI)", (1280, 720), 4000000, abr=192000)
mkv(SONY, "ps4", "Sony game console 1920x1080 (MKV)", (1920, 1080), 10000000, aenc="AAC", abr=256000)
mp4_device(SONY, "xperia", "Sony phone 854x480", (854, 480), 1500000, [(640, 360)])
mp4_device(SONY, "xperia_hd", "Sony phone 1280x720", (1280, 720), 3000000, [(854, 480)])
mp4_device(SONY, "xperia_fhd", "Sony phone 1920x1080", (1920, 1080), 5000000, [(1280, 720)], abr=160000)
mp4_device(SONY, "sony_tablet", "Sony tablet 1280x800", (1280, 800), 3000000, [(1024, 600)], abr=160000)
mp4_device(SONY, "walkman", "Sony media player 320x240", (320, 240), 512000, [(480, 272)], abr=96000)

# --- Others ----------------------------------------------------------------------------------
mp4_device(OTHERS, "android", "Android phone 800x480", (800, 480), 1500000, [(480, 320)])
mp4_device(OTHERS, "android_hd", "Android phone 1280x720", (1280, 720), 3000000, [(800, 480)])
mp4_device(OTHERS, "android_tablet", "Android tablet 1280x800", (1280, 800), 3000000, [(1024, 600)], abr=160000)
wmv(OTHERS, "windows_phone", "Windows phone 800x480 (WMV)", (800, 480), 1500000)
wmv(OTHERS, "console_wmv", "Game console 1280x720 (WMV)", (1280, 720), 5000000, abr=192000)
avi(OTHERS, "console_avi", "Game console 1280x720 (AVI)", (1280, 720), 4000000, abr=192000)
avi(OTHERS, "pmp_avi", "Portable media player 320x240 (AVI)", (320, 240), 512000)
wmv(OTHERS, "pmp_wmv", "Portable media player 320x240 (WMV)", (320, 240), 512000)
mp4_device(OTHERS, "ereader", "E-reader tablet 1024x600", (1024, 600), 1500000, [(800, 480)])
mp4_device(OTHERS, "smart_tv", "Smart TV 1920x1080 (MP4)", (1920, 1080), 8000000, [(1280, 720)], abr=192000)
mp4_device(OTHERS, "tv_box", "TV streaming box 1280x720 (MP4)", (1280, 720), 4000000, [(1920, 1080)],
           abr=160000)
avi(OTHERS, "photo_frame", "Digital photo frame 800x480 (AVI)", (800, 480), 1200000)


def fps_thousandths(fps):
    return -1000 if fps == KEEP else int(round(fps * 1000))


def entry_lines(number, e):
    lines = ['<Format Number="%d" Ext="%s" Label="%s" Picture="%s" CategoryId="%d">'
             % (number, e["ext"], e["label"], e["picture"], e["cat"]),
             "  <Name>%s</Name>" % e["name"],
             "  <Choices>",
             "    <Remark>%s</Remark>" % e["remark"],
             "    <Resolutions>%s</Resolutions>" % e["resolutions"],
             "    <FrameRates>%s</FrameRates>" % e["fps_list"],
             "    <VideoBitrates>%s</VideoBitrates>" % e["vbr_list"],
             "    <AudioBitrates>%s</AudioBitrates>" % e["abr_list"],
             "    <SampleRates>%s</SampleRates>" % e["sr_list"],
             "    <ChannelChoices>%s</ChannelChoices>" % e["ch_list"]]
    if e["alist"]:
        lines.append("    <AudioEnclist>%s</AudioEnclist>" % e["alist"])
    if e["vlist"]:
        lines.append("    <VideoEnclist>%s</VideoEnclist>" % e["vlist"])
    lines += ["  </Choices>",
              "  <Width>%d</Width>" % e["w"],
              "  <Defaults>",
              "    <Height>%d</Height>" % e["h"],
              "    <Video_Bitrate>%d</Video_Bitrate>" % e["vbr"],
              "    <Frame_Rate>%d</Frame_Rate>" % fps_thousandths(e["fps"]),
              "    <Sample_Rate>%d</Sample_Rate>" % e["sr"],
              "    <Audio_Bitrate>%d</Audio_Bitrate>" % e["abr"],
              "    <Channels>%d</Channels>" % e["ch"],
              "    <Interpolation>0</Interpolation>",
              "    <ResizeStyle>0</ResizeStyle>",
              "    <Zoom>0</Zoom>",
              "    <AudioEncoder>%s</AudioEncoder>" % e["aenc"] if e["aenc"] else "    <AudioEncoder/>",
              "    <VideoEncoder>%s</VideoEncoder>" % e["venc"] if e["venc"] else "    <VideoEncoder/>",
              "    <Norm>%d</Norm>" % e["norm"],
              "    <Formate>0</Formate>",
              "  </Defaults>",
              "</Format>"]
    for line in lines[1:]:
        inner = line.strip()
        value = inner[inner.find(">") + 1:inner.rfind("<")] if "</" in inner else ""
        assert "<" not in value and ">" not in value and "&" not in value, line
    return lines


def main():
    pictures = set()
    out = ['<Product Name="Brindle" Catalogue="%d">' % CATALOGUE]
    per_page = {}
    for e in ENTRIES:
        per_page[e["cat"]] = per_page.get(e["cat"], 0) + 1
    # The picker shows two rows of nine tiles a page; more could not be picked.
    assert all(n <= 18 for n in per_page.values()), per_page
    for number, e in enumerate(ENTRIES, start=1):
        assert e["picture"] not in pictures, e["picture"]
        assert all(c.isalnum() or c == "_" for c in e["picture"]), e["picture"]
        pictures.add(e["picture"])
        out += entry_lines(number, e)
    out.append("</Product>")
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "format.dat")
    with open(path, "w", newline="\n") as f:
        f.write("\n".join(out) + "\n")
    print("%d profiles written to %s" % (len(ENTRIES), path))


if __name__ == "__main__":
    main()
