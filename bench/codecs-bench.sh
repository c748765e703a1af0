#!/usr/bin/env bash
# codecs-bench.sh - the HEVC, AV1 and VP9 profiles' encodes side by side with HandBrakeCLI using
# the same encoder, bit rate and preset, and what the first pass of loudness normalisation costs.
#
# The source is the first SECONDS of a_1080p30_h264_aac.mp4 (make-media.sh), video only on both
# sides, at the options the command builder writes for a 1080p source with the profile's
# "Smart Fit" values (bench/RESULTS.md says which). Per job: one warm-up of each side, then PAIRS
# pairs whose first side alternates; printed per job: the median wall and processor-time ratio
# engine / HandBrakeCLI with their min-max, and for every output (the H.264 profile of the same size
# class beside them) its size and its SSIM and PSNR against the source.
#
# Usage: bench/codecs-bench.sh [BUILD_DIR]          (default: ./build)
#   PAIRS (default 3), SECONDS_CUT (default 8), MEDIA_DIR (default /tmp/bench-media), JOBS (default
#   "HEVC AV1 VP9 LOUDNESS"), TABLE=file.md also writes the tables there.
set -euo pipefail

BUILD_DIR=${1:-build}
PAIRS=${PAIRS:-3}
SECS=${SECONDS_CUT:-8}
MEDIA_DIR=${MEDIA_DIR:-/tmp/bench-media}
JOBS=${JOBS:-"HEVC AV1 VP9 LOUDNESS"}
ENGINE=$(realpath -m "$BUILD_DIR/bench/brindle-engine-run")
[[ -x $ENGINE ]] || { echo "build the driver first: cmake --build $BUILD_DIR --target brindle-engine-run" >&2; exit 1; }
for tool in ffmpeg HandBrakeCLI /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool not found (Debian: ffmpeg, handbrake-cli, time)" >&2; exit 1; }
done
A=$MEDIA_DIR/a_1080p30_h264_aac.mp4
[[ -s $A ]] || MEDIA_DIR=$MEDIA_DIR bash "$(dirname "$0")/make-media.sh" >/dev/null
WORK=$(mktemp -d /tmp/codecs-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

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

# job: engine options, engine output, peer arguments
job() {
  case $1 in
  # Matroska on both sides: MP4's edit list makes the measuring decoder give one frame more, which
  # would shift every frame against the source (the profile writes MP4; the encode is the same).
  HEVC) EOUT=$WORK/e.mkv POUT=$WORK/p.mkv EOPT="-an -b:v 3500k -c:v libx265 -preset fast -x265-params log-level=error"
    P=(-f av_mkv -e x265 --encoder-preset fast -b 3500) ;;
  AV1) EOUT=$WORK/e.mkv POUT=$WORK/p.mkv EOPT="-an -b:v 2800k -c:v libsvtav1 -preset 9"
    P=(-f av_mkv -e svt_av1 --encoder-preset 9 -b 2800) ;;
  VP9) # HandBrake's "veryfast" is libvpx's good deadline at cpu-used 5, as the profile's 1080p rule
    EOUT=$WORK/e.webm POUT=$WORK/p.webm EOPT="-an -f webm -b:v 3850k -c:v libvpx-vp9 -deadline good -cpu-used 5 -row-mt 1"
    P=(-f av_webm -e VP9 --encoder-preset veryfast -b 3850) ;;
  esac
}
row() { # name, engine wall/cpu file, peer file
  local w c
  w=$(paste "$2" "$3" | awk '{ print $1 / $3 }' | stats)
  c=$(paste "$2" "$3" | awk '{ print $2 / $4 }' | stats)
  echo "| $1 | $w | $c |"
}

SPEED=() QUAL=()
for j in $JOBS; do
  [[ $j == LOUDNESS ]] && continue
  job "$j"
  : >"$WORK/e.t"; : >"$WORK/p.t"
  engine() { timed "$1" "$ENGINE" -i "$SRC" -o "$EOUT" -oo "$EOPT"; }
  peer() { timed "$1" HandBrakeCLI -i "$SRC" -o "$POUT" --crop 0:0:0:0 -a none "${P[@]}"; }
  engine /dev/null; peer /dev/null
  for ((i = 0; i < PAIRS; i++)); do
    if ((i % 2)); then peer "$WORK/p.t"; engine "$WORK/e.t"; else engine "$WORK/e.t"; peer "$WORK/p.t"; fi
  done
  SPEED+=("$(row "$j" "$WORK/e.t" "$WORK/p.t")")
  QUAL+=("| $j engine | $(quality "$EOUT") |" "| $j HandBrakeCLI | $(quality "$POUT") |")
done
if [[ " $JOBS " == *" HEVC "* || " $JOBS " == *" AV1 "* ]]; then
  "$ENGINE" -i "$SRC" -o "$WORK/h264.mkv" -oo "-an -b:v 8000k -c:v libx264" >/dev/null 2>&1
  QUAL+=("| H.264 (HD MP4 1080p, 8000 kbps) engine | $(quality "$WORK/h264.mkv") |")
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
  echo "$(date -u +%F), $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg), ${SECS} s of 1080p30, $PAIRS pairs"
  echo
  echo "| job | wall engine / HandBrakeCLI | processor time engine / HandBrakeCLI |"
  echo "|---|---|---|"
  printf '%s\n' "${SPEED[@]}"
  echo
  echo "| output | size | SSIM | PSNR |"
  echo "|---|---|---|---|"
  printf '%s\n' "${QUAL[@]}"
  if ((${#LOUD[@]})); then
    echo
    echo "| loudness first pass | wall with / without | processor time with / without |"
    echo "|---|---|---|"
    printf '%s\n' "${LOUD[@]}"
  fi
} | tee ${TABLE:+"$TABLE"}
