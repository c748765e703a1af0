#!/usr/bin/env bash
# target-quality-bench.sh - how close brindle-cli --target-size lands to its target, and what
# --quality-level gives against a bit rate of the profile's list (size, PSNR, SSIM).
#
# Usage: bash bench/target/target-quality-bench.sh PROGRAM_DIR [target|quality|all]
#   PROGRAM_DIR  a build's program folder (build/app), holding brindle-cli and format.dat
#   PARALLEL     conversions run at once (default 3)
#   WORK         work folder (default /tmp/bench-target; the sources are kept there between runs)
#   KEEP=1       keeps the outputs
#   TARGETS      source:target pairs (default "busy720:4MB still720:6MB busy1080:15MB still1080:25MB")
#   PROFILES     the target table's profiles, one a line
#
# The sources are synthesised with ffmpeg: a busy picture (testsrc2 under moving noise) and a
# still one (a single frame of a test chart held, under a camera's fine grain), at 720p and 1080p, with a sound that spends its
# rate as real sound does (pink noise under a tone: a pure tone lets Vorbis and Opus spend a sixth
# of their nominal rate, which no target plan can know beforehand). The quality measures are
# ffmpeg's psnr and ssim filters, each output against its source, frame by frame.
set -euo pipefail

PROGRAM_DIR=$(cd "${1:?usage: target-quality-bench.sh PROGRAM_DIR [target|quality|all]}" && pwd)
WHAT=${2:-all}
PARALLEL=${PARALLEL:-3}
WORK=${WORK:-/tmp/bench-target}
mkdir -p "$WORK/src" "$WORK/out"

FF=(ffmpeg -nostdin -hide_banner -loglevel error -y)
SOUND="anoisesrc=color=pink:amplitude=0.15:sample_rate=48000[n];sine=f=440:sample_rate=48000[s];[n][s]amix=inputs=2"

source_file() { # name size seconds busy|still
  local out="$WORK/src/$1.mkv" size=$2 seconds=$3 kind=$4 pic
  [[ -s $out ]] && return 0
  if [[ $kind == busy ]]; then
    pic="testsrc2=size=$size:rate=30,noise=alls=10:allf=t+u"
  else
    # One frame held, under a camera's fine grain: a static scene as a camera films it.
    pic="testsrc2=size=$size:rate=30,trim=end_frame=1,loop=loop=-1:size=1,setpts=N/30/TB,noise=alls=3:allf=t"
  fi
  "${FF[@]}" -f lavfi -i "$pic" -filter_complex "$SOUND" -t "$seconds" \
    -c:v libx264 -preset veryfast -crf 14 -pix_fmt yuv420p -c:a flac "$out"
}

source_file busy720 1280x720 10 busy
source_file still720 1280x720 30 still
source_file busy1080 1920x1080 20 busy
source_file still1080 1920x1080 120 still

# A program folder of its own, so the bench's settings stay out of the user's.
PROG="$WORK/program"
rm -rf "$PROG" && mkdir -p "$PROG"
cp "$PROGRAM_DIR/brindle-cli" "$PROGRAM_DIR/format.dat" "$PROG/"

convert() { # out-folder source profile options... ; prints the output file
  local dir=$1 src=$2 profile=$3; shift 3
  rm -rf "$dir" && mkdir -p "$dir"
  "$PROG/brindle-cli" --profile "$profile" --output "$dir" "$@" "$src" 2>"$dir.log" | tail -n 1
}
export -f convert
export PROG

echo "# nproc $(nproc); load before: $(uptime | sed 's/.*load average: //')"

DEFAULT_PROFILES=$'MP4 Video (H.264)\nWebM Video\nWebM Video (VP9)\nMP4 Video (MPEG-4)'
if [[ $WHAT == target || $WHAT == all ]]; then
  # source, target, profiles
  jobs=()
  for row in ${TARGETS:-busy720:4MB still720:6MB busy1080:15MB still1080:25MB}; do
    while read -r profile; do
      jobs+=("${row%%:*}|${row#*:}|$profile")
    done <<<"${PROFILES:-$DEFAULT_PROFILES}"
  done
  printf '%s\n' "${jobs[@]}" | xargs -P "$PARALLEL" -I{} bash -c '
    IFS="|" read -r src target profile <<<"{}"
    tag=$(echo "$src-$target-$profile" | tr -c "A-Za-z0-9\n-" "_")
    start=$(date +%s)
    out=$(convert "'"$WORK"'/out/$tag" "'"$WORK"'/src/$src.mkv" "$profile" --target-size "$target")
    took=$(( $(date +%s) - start ))
    bytes=$(stat -c %s "$out" 2>/dev/null || echo 0)
    echo "T|$src|$profile|$target|$bytes|$took"
  ' | sort > "$WORK/target.txt"
  echo
  echo "| source | profile | target | written | error | seconds |"
  echo "|---|---|---|---|---|---|"
  while IFS="|" read -r _ src profile target bytes took; do
    want=$(python3 -c "import sys; t=sys.argv[1].upper(); print(int(float(t[:-2])*(1e9 if t.endswith('GB') else 1e6)))" "$target")
    err=$(python3 -c "print('%+.2f %%' % (($bytes - $want) * 100.0 / $want))")
    echo "| $src | $profile | $target | $bytes | $err | $took |"
  done < "$WORK/target.txt"
fi

# PSNR and SSIM of a file against its source: "psnr ssim" (the averages over every frame), frames
# paired by index: an MP4's edit list shifts its timestamps enough to pair each with its neighbour.
measure() {
  local out=$1 src=$2 w h
  w=$(ffprobe -v error -select_streams v:0 -show_entries stream=width -of csv=p=0 "$out")
  h=$(ffprobe -v error -select_streams v:0 -show_entries stream=height -of csv=p=0 "$out")
  "${FF[@]}" -loglevel info -i "$out" -i "$src" -lavfi \
    "[0:v]settb=1/30,setpts=N,split[a][b];[1:v]scale=$w:$h,settb=1/30,setpts=N,split[c][d];[a][c]psnr;[b][d]ssim" \
    -f null - 2>&1 | awk '/PSNR/ { for (i = 1; i <= NF; i++) if ($i ~ /^average:/) { sub("average:", "", $i); p = $i } }
                         /SSIM/ { for (i = 1; i <= NF; i++) if ($i ~ /^All:/) { sub("All:", "", $i); s = $i } }
                         END { print p, s }'
}

if [[ $WHAT == quality || $WHAT == all ]]; then
  # Against a rate every one of these profiles offers (an H.264 source kept at the profile's own
  # "Smart Fit" would be copied, not encoded).
  jobs=()
  for src in busy720 still720; do
    for profile in "MP4 Video (H.264)" "MKV Video (H.264)" "MP4 Video (MPEG-4)" "AVI Video (XviD)" "WebM Video" \
                   "WebM Video (VP9)" "MP4 Video (HEVC)" "MPEG-2 Video (MPG)"; do
      jobs+=("$src|$profile|rate" "$src|$profile|23")
    done
  done
  printf '%s\n' "${jobs[@]}" | xargs -P "$PARALLEL" -I{} bash -c '
    IFS="|" read -r src profile mode <<<"{}"
    tag=$(echo "q-$src-$mode-$profile" | tr -c "A-Za-z0-9\n-" "_")
    if [[ $mode == rate ]]; then
      out=$(convert "'"$WORK"'/out/$tag" "'"$WORK"'/src/$src.mkv" "$profile" --video-bitrate 2000k)
    else
      out=$(convert "'"$WORK"'/out/$tag" "'"$WORK"'/src/$src.mkv" "$profile" --quality-level "$mode")
    fi
    echo "Q|$src|$profile|$mode|$out"
  ' | sort > "$WORK/quality.txt"
  echo
  echo "| source | profile | mode | size (bytes) | PSNR (dB) | SSIM |"
  echo "|---|---|---|---|---|---|"
  while IFS="|" read -r _ src profile mode out; do
    bytes=$(stat -c %s "$out" 2>/dev/null || echo 0)
    read -r psnr ssim < <(measure "$out" "$WORK/src/$src.mkv")
    label=$([[ $mode == rate ]] && echo "2000 kbps" || echo "Quality $mode")
    echo "| $src | $profile | $label | $bytes | $psnr | $ssim |"
  done < "$WORK/quality.txt"
fi

echo
echo "# load after: $(uptime | sed 's/.*load average: //')"
[[ ${KEEP:-0} == 1 ]] || rm -rf "$WORK/out"
