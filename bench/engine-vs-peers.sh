#!/usr/bin/env bash
# engine-vs-peers.sh - the engine's reference conversion jobs side by side with the same job done
# by the ffmpeg program (and by HandBrakeCLI for J8a/J8b), in one run.
#
# Per job: one warm-up of each side, then PAIRS pairs run in turn, the side that goes first
# alternating (engine, peer, peer, engine, ...); the ratio engine / peer wall time is taken pair
# by pair, so a change in the machine's load during the run moves both sides of a pair alike, and
# a load that keeps rising or falling favours neither side. Printed per job: the median ratio with its
# min-max, the processor-time ratio, the peak memory of each side (max RSS, /usr/bin/time -v),
# and against the peer's output for the same settings: the output size ratio, the PSNR
# difference (engine - peer, each against the source by ffmpeg's psnr filter, nearest frame and
# by index), the frame counts and durations,
# or for stream copies whether every stream's packets are the same.
#
# Usage: bench/engine-vs-peers.sh [BUILD_DIR]          (default: ./build)
#   JOBS       which jobs, in order (default "J1 J2 J3 J4 J5 J6 J7 J8a J8b")
#   PAIRS      counted pairs per job (default 5)
#   THREADS    T of the job table (default: the processor count)
#   MEDIA_DIR  benchmark sources (default /tmp/bench-media), made by make-media.sh when missing
#   MAKE_MEDIA path of make-media.sh (default bench/make-media.sh beside this script)
#   TABLE      also write the final table (markdown) to this file
#   KEEP=1     keep the work folder (outputs and logs) and print its path
set -euo pipefail

BUILD_DIR=${1:-build}
JOBS=${JOBS:-"J1 J2 J3 J4 J5 J6 J7 J8a J8b"}
PAIRS=${PAIRS:-5}
THREADS=${THREADS:-$(nproc)}
MEDIA_DIR=${MEDIA_DIR:-/tmp/bench-media}
MAKE_MEDIA=${MAKE_MEDIA:-$(cd "$(dirname "$0")" && pwd)/make-media.sh}
ENGINE=$(realpath -m "$BUILD_DIR/bench/brindle-engine-run")

[[ -x $ENGINE ]] || { echo "build the driver first: cmake --build $BUILD_DIR --target brindle-engine-run" >&2; exit 1; }
for tool in ffmpeg ffprobe /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool not found (Debian: ffmpeg, time)" >&2; exit 1; }
done
if [[ " $JOBS " == *" J8"* ]] && ! command -v HandBrakeCLI >/dev/null; then
  echo "HandBrakeCLI missing: installing handbrake-cli"
  SUDO=()
  [[ $(id -u) -eq 0 ]] || SUDO=(sudo)
  DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y handbrake-cli >/dev/null ||
    { DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get update >/dev/null &&
      DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y handbrake-cli >/dev/null; }
fi
if [[ ! -s $MEDIA_DIR/parts.txt ]]; then
  MEDIA_DIR=$MEDIA_DIR bash "$MAKE_MEDIA" >/dev/null
fi

A=$MEDIA_DIR/a_1080p30_h264_aac.mp4
B=$MEDIA_DIR/b_720p25_mpeg4_mp3.avi
C=$MEDIA_DIR/c_576p25_mpeg2_ac3.mpg
PARTS=("$MEDIA_DIR/part1_1080p30.mp4" "$MEDIA_DIR/part2_1080p30.mp4" "$MEDIA_DIR/part3_1080p30.mp4")
T=$THREADS

WORK=$(mktemp -d /tmp/engine-vs-peers.XXXXXX)
if [[ ${KEEP:-0} == 1 ]]; then
  trap 'echo "work folder kept: $WORK"' EXIT
else
  trap 'rm -rf "$WORK"' EXIT
fi

FF=(ffmpeg -nostdin -hide_banner -loglevel error -y)
J1_OPTS="-c:v libx264 -b:v 2000k -c:a aac -b:a 128k"
J2_OPTS="-c:v mpeg4 -b:v 1000k -vf scale=640:360 -c:a libmp3lame -b:a 128k"

# Sets, for job $1: E (engine command), P (peer command), EOUT/POUT (files made by one run of
# each), CHECK (psnr | copy), REF (the source
# and the filter that brings it to the output's frames, for psnr).
define_job() {
  local d=$WORK/$1
  mkdir -p "$d"
  CHECK=psnr REF_FILTER=null REF_SRC=$A
  case $1 in
  J1)
    EOUT=$d/engine.mp4 POUT=$d/peer.mp4
    E=("$ENGINE" -i "$A" -o "$EOUT" -oo "-threads $T $J1_OPTS")
    P=("${FF[@]}" -threads "$T" -i "$A" -threads "$T" $J1_OPTS "$POUT") ;;
  J2)
    EOUT=$d/engine.avi POUT=$d/peer.avi REF_FILTER=scale=640:360
    E=("$ENGINE" -i "$A" -o "$EOUT" -oo "-threads $T $J2_OPTS")
    P=("${FF[@]}" -threads "$T" -i "$A" -threads "$T" $J2_OPTS "$POUT") ;;
  J3)
    EOUT=$d/engine.mkv POUT=$d/peer.mkv CHECK=copy
    E=("$ENGINE" -i "$C" -o "$EOUT" -oo "-c copy")
    P=("${FF[@]}" -i "$C" -c copy "$POUT") ;;
  J4)
    EOUT=$d/engine.mpg POUT=$d/peer.mpg REF_SRC=$B REF_FILTER=scale=720:576
    E=("$ENGINE" -i "$B" -o "$EOUT" -oo "-threads $T -target pal-dvd")
    P=("${FF[@]}" -threads "$T" -i "$B" -threads "$T" -target pal-dvd "$POUT") ;;
  J5)
    local o="-c:v mpeg4 -b:v 768k -vf scale=320:240 -r 15000/1001 -c:a aac -b:a 128k -ac 2"
    EOUT=$d/engine.mp4 POUT=$d/peer.mp4 REF_FILTER=scale=320:240
    E=("$ENGINE" -i "$A" -o "$EOUT" -oo "-threads $T $o")
    P=("${FF[@]}" -threads "$T" -i "$A" -threads "$T" $o "$POUT") ;;
  J6)
    EOUT=$d/engine.mp4 POUT=$d/peer.mp4 CHECK=copy
    E=("$ENGINE" -i "${PARTS[0]}" --join "${PARTS[1]}" "${PARTS[2]}" -o "$EOUT" -oo "-c:v copy -c:a copy")
    P=("${FF[@]}" -f concat -i "$MEDIA_DIR/parts.txt" -c copy "$POUT") ;;
  J7)
    # 8 single-thread copies of J2, 4 at a time: the engine's own batch against 4 processes.
    local k
    : >"$d/engine.jobs"
    for k in 1 2 3 4 5 6 7 8; do
      printf -- '-i "%s" -o "%s" -oo "-threads 1 -filter_threads 1 %s"\n' "$A" "$d/engine$k.avi" "$J2_OPTS" >>"$d/engine.jobs"
    done
    cat >"$d/peer.sh" <<EOF
printf '%s\n' 1 2 3 4 5 6 7 8 | xargs -P 4 -I{} /usr/bin/time -f %M -o "$d/peer-rss{}" \
  ${FF[*]} -filter_threads 1 -threads 1 -i "$A" -threads 1 $J2_OPTS "$d/peer{}.avi"
EOF
    EOUT=$d/engine1.avi POUT=$d/peer1.avi REF_FILTER=scale=640:360
    E=("$ENGINE" --parallel 4 --jobs "$d/engine.jobs")
    P=(bash "$d/peer.sh") ;;
  J8a)
    # HandBrake picks its own thread count and a key frame every 10 s of video; x264 under us
    # keeps its defaults (keyint 250, min-keyint 25), so the peer is told the same.
    EOUT=$d/engine.mp4 POUT=$d/peer.mp4
    E=("$ENGINE" -i "$A" -o "$EOUT" -oo "-threads $T $J1_OPTS")
    P=(HandBrakeCLI --crop 0:0:0:0 -i "$A" -o "$POUT" -f av_mp4 -e x264 --encoder-preset medium
       -x "threads=$T:keyint=250:min-keyint=25" -b 2000 -E av_aac -B 128 -6 stereo -R 48) ;;
  J8b)
    # libavcodec's mpeg4 under us: a key frame every 12 pictures.
    EOUT=$d/engine.avi POUT=$d/peer.mkv REF_FILTER=scale=640:360
    E=("$ENGINE" -i "$A" -o "$EOUT" -oo "-threads $T $J2_OPTS")
    P=(HandBrakeCLI --crop 0:0:0:0 -i "$A" -o "$POUT" -f av_mkv -e mpeg4 -b 1000 -w 640 -l 360
       -x "threads=$T:g=12" --non-anamorphic -E mp3 -B 128 -6 stereo -R 48) ;;
  *) echo "unknown job $1" >&2; exit 1 ;;
  esac
}

# Runs one command; appends "wall user+sys maxrss_kb" to $1. Fails loudly with its log.
timed() {
  local into=$1 log=$WORK/last.log tf=$WORK/last.time
  shift
  local t0=$EPOCHREALTIME
  if ! /usr/bin/time -f "%M %U %S" -o "$tf" "$@" >"$log" 2>&1; then
    echo "command failed: $*" >&2
    tail -20 "$log" >&2
    exit 1
  fi
  local t1=$EPOCHREALTIME
  tail -1 "$tf" | awk -v a="$t0" -v b="$t1" '{ printf "%.4f %.3f %d\n", b - a, $2 + $3, $1 }' >>"$into"
}

# min median max of a column of numbers (one a line)
stats() {
  sort -g | awk '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.3f %.3f %.3f\n", v[1], m, v[NR] }'
}
col() { awk -v c="$1" '{ print $c }' "$2"; }

# Average PSNR (all planes) of encoded file $1 against source $2 brought to its size by filter $3.
# Converters differ in which source frame lands in which output frame (a repeated first frame, a
# frame-rate change that rounds the other way, a lag of a frame or two), and a frame off costs
# more than 10 dB on moving content. So each encoded frame k is measured against the source
# frames round(k * R) + s, R = source rate / output rate, s = -3..3, and the closest of them
# counts: the figure is the coding loss alone, the same way for both converters. Prints that
# figure and the one paired by index.
video_packets() {
  ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of default=nw=1:nk=1 "$1" | head -1
}
duration_of() { ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 "$1" | awk '{ printf "%.2f", $1 }'; }
rate_of() { ffprobe -v error -select_streams v:0 -show_entries stream=avg_frame_rate -of csv=p=0 "$1" | head -1; }
psnr() {
  local R s tag=$WORK/psnr.$RANDOM
  R=$(awk -v a="$(rate_of "$2")" -v b="$(rate_of "$1")" \
    'BEGIN { split(a, x, "/"); split(b, y, "/"); printf "%.6f", (x[1] / (x[2] ? x[2] : 1)) / (y[1] / (y[2] ? y[2] : 1)) }')
  for s in -3 -2 -1 0 1 2 3; do
    # encoded frames whose source frame would lie before the start are left out; the source
    # keeps the frames some k maps to
    "${FF[@]}" -loglevel error -i "$1" -i "$2" -lavfi \
      "[0:v]select='gte(round(n*$R)+($s)\,0)',settb=1/100,setpts=N[d];\
[1:v]select='gte(n-($s)\,0)*eq(n-($s)\,round(round((n-($s))/$R)*$R))',$3,settb=1/100,setpts=N[r];\
[d][r]psnr=shortest=1:stats_file=$tag.$s" -f null - >/dev/null 2>&1 &
  done
  wait
  for s in -3 -2 -1 0 1 2 3; do
    awk -v R="$R" -v s="$s" 'BEGIN { while (int(d0 * R + 0.5) + s < 0) d0++ }
      { for (i = 1; i <= NF; i++) if ($i ~ /^mse_avg:/) { split($i, v, ":"); print FNR - 1 + d0, v[2] } }' "$tag.$s"
  done | awk 'function db(t, n) { return !n ? "-" : t == 0 ? "inf" : sprintf("%.2f", 10 * log(255 * 255 / (t / n)) / log(10)) }
    !($1 in m) || $2 < m[$1] { m[$1] = $2 }
    END { for (k in m) { t += m[k]; n++ } print db(t, n) }' >"$tag.near"
  # Paired by index alone (frame k against source frame round(k * R)): what a viewer compares,
  # lag included.
  awk '{ for (i = 1; i <= NF; i++) if ($i ~ /^mse_avg:/) { split($i, v, ":"); t += v[2]; n++ } }
    END { if (!n) print "-"; else if (t == 0) print "inf"; else printf "%.2f\n", 10 * log(255 * 255 / (t / n)) / log(10) }' "$tag.0" >"$tag.index"
  echo "$(cat "$tag.near") $(cat "$tag.index")"
  rm -f "$tag".*
}
# One hash line per stream ("0,v,SHA256=..."): of the packets' data, or with "decoded" of the
# decoded pictures and samples.
streams_hash() {
  if [[ ${2:-} == decoded ]]; then
    "${FF[@]}" -i "$1" -map 0 -c:v rawvideo -c:a pcm_f32le -f streamhash - 2>/dev/null
  else
    "${FF[@]}" -i "$1" -map 0 -c copy -f streamhash - 2>/dev/null
  fi
}
# Per stream of two copies: "v packets same", else "v frames same" when only the packaging
# differs (a bitstream filter, parameter sets in-band), else "v differs".
compare_copies() {
  local -a e p ed pd
  mapfile -t e < <(streams_hash "$1")
  mapfile -t p < <(streams_hash "$2")
  mapfile -t ed < <(streams_hash "$1" decoded)
  mapfile -t pd < <(streams_hash "$2" decoded)
  local out=() i kind
  ((${#e[@]} == ${#p[@]})) || { echo "stream counts differ (${#e[@]} / ${#p[@]})"; return; }
  for i in "${!e[@]}"; do
    kind=$(cut -d, -f2 <<<"${e[i]}")
    if [[ ${e[i]} == "${p[i]}" ]]; then
      out+=("$kind packets same")
    elif [[ ${ed[i]} == "${pd[i]}" ]]; then
      out+=("$kind decoded same")
    else
      out+=("$kind differs")
    fi
  done
  local IFS=,
  echo "${out[*]}" | sed 's/,/, /g'
}

# The engine's last commit in this tree (the driver may have been built from an older one).
REVISION=$(cd "$(dirname "$0")/.." && git log -1 --format=%h -- src/engine 2>/dev/null || echo unknown)
if ! (cd "$(dirname "$0")/.." && git diff --quiet HEAD -- src/engine 2>/dev/null); then
  REVISION="$REVISION with uncommitted engine changes"
fi

ROWS=()
declare -A RSS_E RSS_P
for job in $JOBS; do
  define_job "$job"
  d=$WORK/$job
  : >"$d/e.txt"; : >"$d/p.txt"; : >"$d/ratio.txt"; : >"$d/cpu.txt"
  echo "== $job: warm-up"
  timed /dev/null "${E[@]}"
  timed /dev/null "${P[@]}"
  for ((i = 1; i <= PAIRS; i++)); do
    if ((i % 2)); then
      timed "$d/e.txt" "${E[@]}"
      timed "$d/p.txt" "${P[@]}"
    else
      timed "$d/p.txt" "${P[@]}"
      timed "$d/e.txt" "${E[@]}"
    fi
    read -r ew ec _ < <(tail -1 "$d/e.txt")
    read -r pw pc _ < <(tail -1 "$d/p.txt")
    awk -v a="$ew" -v b="$pw" 'BEGIN { printf "%.4f\n", a / b }' >>"$d/ratio.txt"
    awk -v a="$ec" -v b="$pc" 'BEGIN { printf "%.4f\n", a / b }' >>"$d/cpu.txt"
    printf '   pair %d: engine %.2f s (cpu %.1f s), peer %.2f s (cpu %.1f s), ratio %s\n' \
      "$i" "$ew" "$ec" "$pw" "$pc" "$(tail -1 "$d/ratio.txt")"
  done
  read -r rmin rmed rmax < <(stats <"$d/ratio.txt")
  read -r _ cmed _ < <(stats <"$d/cpu.txt")
  read -r _ ewall _ < <(col 1 "$d/e.txt" | stats)
  read -r _ pwall _ < <(col 1 "$d/p.txt" | stats)
  read -r _ erss _ < <(col 3 "$d/e.txt" | stats)
  read -r _ prss _ < <(col 3 "$d/p.txt" | stats)
  if [[ $job == J7 ]]; then
    # The peer is 4 processes at once: its memory is the sum of the 4 largest.
    prss=$(sort -gr "$d"/peer-rss* | head -4 | awk '{ s += $1 } END { print s }')
  fi
  mem=$(awk -v e="$erss" -v p="$prss" 'BEGIN { printf "%.0f / %.0f MB (%+.0f)", e / 1024, p / 1024, (e - p) / 1024 }')

  size=$(awk -v e="$(stat -c %s "$EOUT")" -v p="$(stat -c %s "$POUT")" 'BEGIN { printf "%.3f", e / p }')
  frames="$(video_packets "$EOUT") / $(video_packets "$POUT")"
  dur="$(duration_of "$EOUT") / $(duration_of "$POUT")"
  quality=- indexed=-
  case $CHECK in
  psnr)
    read -r pe pei < <(psnr "$EOUT" "$REF_SRC" "$REF_FILTER")
    read -r pp ppi < <(psnr "$POUT" "$REF_SRC" "$REF_FILTER")
    quality=$(awk -v e="$pe" -v p="$pp" 'BEGIN { printf "%+.2f dB (%.2f / %.2f)", e - p, e, p }')
    indexed=$(awk -v e="$pei" -v p="$ppi" 'BEGIN { printf "%+.2f dB (%.2f / %.2f)", e - p, e, p }') ;;
  copy)
    quality=$(compare_copies "$EOUT" "$POUT") ;;
  esac
  row="| $job | $rmed | $rmin-$rmax | $cmed | $(printf '%.2f / %.2f' "$ewall" "$pwall") | $mem | $size | $quality | $indexed | $frames | $dur |"
  echo "$row"
  ROWS+=("$row")
done

{
  echo
  echo "$(date -u +%F), $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg), $PAIRS pairs per job after one warm-up;" \
    "engine at $REVISION"
  echo
  echo "| job | wall ratio (median) | min-max | cpu ratio | wall s engine / peer | peak memory engine / peer | size ratio | PSNR engine - peer, nearest frame | PSNR engine - peer, by index | video frames engine / peer | duration s engine / peer |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|"
  printf '%s\n' "${ROWS[@]}"
} | tee "${TABLE:-/dev/null}"
