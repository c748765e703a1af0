#!/usr/bin/env bash
# codecs-bench.sh - the HEVC, AV1 and VP9 profiles' encodes side by side with HandBrakeCLI using
# the same encoder, bit rate, preset and key interval, and what the first pass of loudness
# normalisation costs.
#
# The source is the first SECONDS of a_1080p30_h264_aac.mp4 (make-media.sh), video only. Per
# processor count both sides are held to the first N processors (taskset); the engine gets the
# options the command builder writes for the profile under that count (brindle-cli
# --show-options: its threads and speed settings), HandBrakeCLI the same encoder, rate, preset and
# key interval with its own thread defaults. Per job: one warm-up of each side, then PAIRS pairs
# whose first side alternates; printed per job: the median wall and processor-time ratio engine /
# HandBrakeCLI with their min-max, and for every output (the H.264 profile of the same size class
# beside them) its size and its SSIM and PSNR against the source. STAGES=1 adds, per job and side,
# where the processor time went (perf record: the encoder library, the decoder, the kernel, the rest).
#
# Usage: bench/codecs-bench.sh [BUILD_DIR]          (default: ./build)
#   PAIRS (default 3), SECONDS_CUT (default 8), MEDIA_DIR (default /tmp/bench-media), CPUS
#   (default "15 10", capped at nproc), JOBS (default "HEVC HEVC10 AV1 AV110 VP9 LOUDNESS"),
#   STAGES (default 0), TABLE=file.md also writes the tables there.
set -euo pipefail

BUILD_DIR=${1:-build}
PAIRS=${PAIRS:-3}
SECS=${SECONDS_CUT:-8}
MEDIA_DIR=${MEDIA_DIR:-/tmp/bench-media}
CPUS=${CPUS:-"15 10"}
JOBS=${JOBS:-"HEVC HEVC10 AV1 AV110 VP9 LOUDNESS"}
STAGES=${STAGES:-0}
ENGINE=$(realpath -m "$BUILD_DIR/bench/brindle-engine-run")
CLI=$(realpath -m "$BUILD_DIR/app/brindle-cli")
[[ -x $ENGINE && -x $CLI ]] || { echo "build first: cmake --build $BUILD_DIR --target brindle-engine-run brindle-cli" >&2; exit 1; }
for tool in ffmpeg HandBrakeCLI taskset /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool not found (Debian: ffmpeg, handbrake-cli, util-linux, time)" >&2; exit 1; }
done
((STAGES)) && { command -v perf >/dev/null || { echo "perf not found (Debian: linux-perf)" >&2; exit 1; }; }
A=$MEDIA_DIR/a_1080p30_h264_aac.mp4
[[ -s $A ]] || MEDIA_DIR=$MEDIA_DIR bash "$(dirname "$0")/make-media.sh" >/dev/null
WORK=$(mktemp -d /tmp/codecs-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
# The program's settings live in a home of their own, so a run changes nothing of the user's.
export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config XDG_DATA_HOME=$WORK/home/.local/share
mkdir -p "$HOME"

# The video the peer and the quality measures see: the same first SECS seconds, losslessly cut.
SRC=$WORK/source.mkv
ffmpeg -nostdin -v error -i "$A" -t "$SECS" -map 0:v -c copy "$SRC"

timed() { # $1 = file to append "wall cpu" to; the rest the command
  local into=$1 tf=$WORK/t
  shift
  local t0=$EPOCHREALTIME
  /usr/bin/time -f "%U %S" -o "$tf" "$@" >"$WORK/log" 2>&1 || { tail -20 "$WORK/log" >&2; exit 1; }
  local t1=$EPOCHREALTIME
  tail -1 "$tf" | awk -v a="$t0" -v b="$t1" '{ printf "%.4f %.3f\n", b - a, $1 + $2 }' >>"$into"
}
stats() { sort -g | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
  printf "%.2f (%.2f-%.2f)", m, v[1], v[NR] }'; }
quality() { # size in kB, SSIM and PSNR of $1 against the source
  local out
  out=$(ffmpeg -nostdin -v info -i "$1" -i "$SRC" -lavfi \
    "[0:v]split[a][b];[1:v]split[c][d];[a][c]ssim=shortest=1;[b][d]psnr=shortest=1" -f null - 2>&1)
  printf "%d kB | %s | %s dB" "$(($(stat -c %s "$1") / 1000))" \
    "$(grep -o 'All:[0-9.]*' <<<"$out" | tail -1 | cut -d: -f2)" \
    "$(grep -o 'average:[0-9.inf]*' <<<"$out" | tail -1 | cut -d: -f2)"
}

# The builder's options for profile $1 under the processor mask $2, sound off.
builder_options() {
  rm -rf "$WORK/show.d" && mkdir -p "$WORK/show.d"
  taskset -c "$2" "$CLI" --show-options --profile "$1" --output "$WORK/show.d" "$SRC" >/dev/null 2>"$WORK/show"
  echo "-an $(sed -n 's/^Output options: //p' "$WORK/show")"
}
opt_value() { # $1 options, $2 option: its value
  awk -v o="$2" '{ for (i = 1; i < NF; i++) if ($i == o) { print $(i + 1); exit } }' <<<"$1"
}

# job $1 under mask $2: the engine's options EOPT and output EOUT, the peer's arguments P and output POUT.
# The peer gets the rate and preset the builder chose and the key interval the engine's encoder
# keeps under them (the builder sets none: x265's 250 and 25, SVT-AV1's 161 pictures at 30 fps,
# libvpx's 128); its threads stay its own.
job() {
  local profile ext keyint
  case $1 in
  # Matroska on both sides: MP4's edit list makes the measuring decoder give one frame more, which
  # would shift every frame against the source (the profile writes MP4; the encode is the same).
  HEVC) profile=48 ext=mkv P=(-f av_mkv -e x265) keyint=keyint=250:min-keyint=25 ;;
  HEVC10) profile=49 ext=mkv P=(-f av_mkv -e x265_10bit) keyint=keyint=250:min-keyint=25 ;;
  AV1) profile=73 ext=webm P=(-f av_webm -e svt_av1) keyint=keyint=161 ;;
  AV110) profile=50 ext=mkv P=(-f av_mkv -e svt_av1_10bit) keyint=keyint=161 ;;
  VP9) profile=74 ext=webm P=(-f av_webm -e VP9) keyint=g=128 ;;
  esac
  EOPT=$(builder_options "$profile" "$2" | sed 's/ -tag:v hvc1//')
  EOUT=$WORK/e.$ext POUT=$WORK/p.$ext
  local preset
  if [[ $1 == VP9 ]]; then
    # HandBrake's "veryfast" is libvpx's good deadline at cpu-used 5, as the profile's 1080p rule.
    [[ $(opt_value "$EOPT" -cpu-used) == 5 ]] || { echo "VP9: no HandBrake preset for cpu-used $(opt_value "$EOPT" -cpu-used)" >&2; exit 1; }
    preset=veryfast
  else
    preset=$(opt_value "$EOPT" -preset)
  fi
  P+=(--encoder-preset "$preset" -b "$(opt_value "$EOPT" -b:v | tr -d k)" -x "$keyint")
}
row() { # name, engine wall/cpu file, peer file
  local w c
  w=$(paste "$2" "$3" | awk '{ print $1 / $3 }' | stats)
  c=$(paste "$2" "$3" | awk '{ print $2 / $4 }' | stats)
  echo "| $1 | $w | $c |"
}
# Processor seconds of one run of the command by where they went: the encoder library, the
# decoder (libavcodec), picture conversion (swscale, zimg), the kernel, the rest.
stages() {
  "$@" >/dev/null 2>&1 # the page cache and the libraries warm, as in the timed runs
  perf record -q -o "$WORK/perf.data" -- "$@" >/dev/null 2>&1
  perf report -i "$WORK/perf.data" --no-children -g none --sort dso --stdio 2>/dev/null | awk '
    /^# Event count/ { total = $NF / 1e9 }
    /%/ && !/^#/ { p = $1; sub("%", "", p); d = $2
      k = d ~ /x265|SvtAv1|vpx/ ? "encoder" : d ~ /avcodec/ ? "decoder" : d ~ /swscale|zimg/ ? "conversion" : d ~ /kernel/ ? "kernel" : "rest"
      s[k] += p }
    END { printf "%.2f s: encoder %.1f %%, decoder %.1f %%, conversion %.1f %%, kernel %.1f %%, rest %.1f %%",
      total, s["encoder"], s["decoder"], s["conversion"], s["kernel"], s["rest"] }'
}

LOAD0=$(cut -d' ' -f1-3 /proc/loadavg)
SPEED=() QUAL=() STAGE=()
for n in $CPUS; do
  ((n > $(nproc))) && n=$(nproc)
  MASK=0-$((n - 1))
  for j in $JOBS; do
    [[ $j == LOUDNESS ]] && continue
    job "$j" "$MASK"
    : >"$WORK/e.t"; : >"$WORK/p.t"
    engine() { timed "$1" taskset -c "$MASK" "$ENGINE" -i "$SRC" -o "$EOUT" -oo "$EOPT"; }
    peer() { timed "$1" taskset -c "$MASK" HandBrakeCLI -i "$SRC" -o "$POUT" --crop 0:0:0:0 -a none "${P[@]}"; }
    engine /dev/null; peer /dev/null
    for ((i = 0; i < PAIRS; i++)); do
      if ((i % 2)); then peer "$WORK/p.t"; engine "$WORK/e.t"; else engine "$WORK/e.t"; peer "$WORK/p.t"; fi
    done
    SPEED+=("$(row "$j, $n processors" "$WORK/e.t" "$WORK/p.t")")
    if ((STAGES)); then
      STAGE+=("| $j, $n processors | engine | $(stages taskset -c "$MASK" "$ENGINE" -i "$SRC" -o "$EOUT" -oo "$EOPT") |")
      STAGE+=("| $j, $n processors | HandBrakeCLI | $(stages taskset -c "$MASK" HandBrakeCLI -i "$SRC" -o "$POUT" --crop 0:0:0:0 -a none "${P[@]}") |")
    fi
    if [[ $n == "${CPUS%% *}" ]]; then
      QUAL+=("| $j engine | $(quality "$EOUT") |" "| $j HandBrakeCLI | $(quality "$POUT") |")
      echo "$j: engine $EOPT" >&2
      echo "$j: HandBrakeCLI ${P[*]}" >&2
    fi
  done
done
if [[ " $JOBS " == *" HEVC"* || " $JOBS " == *" AV1"* ]]; then
  "$ENGINE" -i "$SRC" -o "$WORK/h264.mkv" -oo "$(builder_options 34 0-$(($(nproc) - 1)))" >/dev/null 2>&1
  QUAL+=("| H.264 (HD MP4 1080p, the same size class) engine | $(quality "$WORK/h264.mkv") |")
fi

LOUD=()
if [[ " $JOBS " == *" LOUDNESS "* ]]; then
  # The first pass reads and decodes the sound once more: its cost beside the same conversion
  # without it, for the sound alone and for a whole 1080p HEVC conversion with sound.
  for what in audio video; do
    if [[ $what == audio ]]; then base="-vn -c:a aac -b:a 160k"; out=$WORK/l.m4a
    else base="-b:v 3500k -c:v libx265 -preset fast -x265-params log-level=error -c:a aac -b:a 160k"; out=$WORK/l.mp4; fi
    : >"$WORK/a.t"; : >"$WORK/b.t"
    timed /dev/null "$ENGINE" -i "$A" -o "$out" -oo "$base -t $SECS"
    for ((i = 0; i < PAIRS; i++)); do
      timed "$WORK/a.t" "$ENGINE" -i "$A" -o "$out" -oo "$base -t $SECS -loudness I=-16:TP=-1.5"
      timed "$WORK/b.t" "$ENGINE" -i "$A" -o "$out" -oo "$base -t $SECS"
    done
    LOUD+=("$(row "$what (with / without)" "$WORK/a.t" "$WORK/b.t")")
  done
fi

{
  echo "$(date -u +%F), $(nproc) processors, load $LOAD0 at the start, $(cut -d' ' -f1-3 /proc/loadavg) at the end, ${SECS} s of 1080p30, $PAIRS pairs"
  echo
  echo "| job | wall engine / HandBrakeCLI | processor time engine / HandBrakeCLI |"
  echo "|---|---|---|"
  printf '%s\n' "${SPEED[@]}"
  echo
  echo "| output | size | SSIM | PSNR |"
  echo "|---|---|---|---|"
  printf '%s\n' "${QUAL[@]}"
  if ((${#STAGE[@]})); then
    echo
    echo "| job | side | processor time of one run, and where it went |"
    echo "|---|---|---|"
    printf '%s\n' "${STAGE[@]}"
  fi
  if ((${#LOUD[@]})); then
    echo
    echo "| loudness first pass | wall with / without | processor time with / without |"
    echo "|---|---|---|"
    printf '%s\n' "${LOUD[@]}"
  fi
} | tee ${TABLE:+"$TABLE"}
