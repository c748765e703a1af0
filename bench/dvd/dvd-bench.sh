#!/usr/bin/env bash
# DVD loading and converting against peers, in pairs, medians of the ratios.
#   bash bench/dvd/dvd-bench.sh BUILD_DIR [PAIRS]
# Loading: brindle-cli --dvd ISO (scan, IFO reads, every title probed with its thumbnail) against
# lsdvd -x on the same ISO plus one 130x100 thumbnail per title by ffmpeg from the folder copy.
# Converting: the main movie to "MP4 Video (H.264)" against HandBrakeCLI --main-feature with the
# same codec settings (x264 at the profile's rate and size, AAC).
set -euo pipefail
BUILD=$(realpath "$1")
PAIRS=${2:-5}
HERE=$(cd "$(dirname "$0")" && pwd)
DISC=/tmp/bench-dvd
bash "$HERE/make-bench-iso.sh" "$DISC"
CLI="$BUILD/app/brindle-cli"
OUTDIR=$(mktemp -d)
trap 'rm -rf "$OUTDIR"' EXIT

now() { date +%s.%N; }
timed() { local t0 t1; t0=$(now); "$@" >/dev/null 2>&1; t1=$(now); echo "$t1 - $t0" | bc -l; }
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

ours_load() { "$CLI" --dvd "$DISC/disc.iso"; }
peer_load() {
  lsdvd -x "$DISC/disc.iso"
  for i in 1 2 3 4 5; do
    ffmpeg -nostdin -v error -y -ss 1 -i "$DISC/disc/VIDEO_TS/VTS_0${i}_1.VOB" -frames:v 1 -s 130x100 "$OUTDIR/t$i.png"
  done
}
ours_convert() { "$CLI" --dvd "$DISC/disc.iso" --main-movie --profile "MP4 Video (H.264)" --output "$OUTDIR/ours"; }
peer_convert() {
  HandBrakeCLI -i "$DISC/disc.iso" --main-feature -o "$OUTDIR/peer.mp4" -f av_mp4 -e x264 --encoder-preset medium \
    -b "${VBITRATE}" -w "${WIDTH}" -l "${HEIGHT}" --crop 0:0:0:0 -E av_aac -B "${ABITRATE}" -R 44.1 -6 stereo
}

# The same codec settings on both sides: the video rate and size our conversion chose.
ours_convert >/dev/null 2>&1
OURS_FILE=$(ls "$OUTDIR"/ours/*.mp4 | head -1)
VBITRATE=$(($(ffprobe -v error -select_streams v:0 -show_entries stream=bit_rate -of csv=p=0 "$OURS_FILE") / 1000))
WIDTH=$(ffprobe -v error -select_streams v:0 -show_entries stream=width -of csv=p=0 "$OURS_FILE")
HEIGHT=$(ffprobe -v error -select_streams v:0 -show_entries stream=height -of csv=p=0 "$OURS_FILE")
ABITRATE=128
echo "x264 at ${VBITRATE} kb/s, ${WIDTH}x${HEIGHT}, AAC ${ABITRATE} kb/s"

for job in load convert; do
  ratios=()
  ours_times=()
  peer_times=()
  "ours_$job" >/dev/null 2>&1 || true
  "peer_$job" >/dev/null 2>&1 || true
  for ((p = 0; p < PAIRS; p++)); do
    a=$(timed "ours_$job")
    b=$(timed "peer_$job")
    ours_times+=("$a")
    peer_times+=("$b")
    ratios+=("$(echo "$a / $b" | bc -l)")
  done
  printf '%s: ours %.3f s, peer %.3f s, ratio %.3f (median of %d pairs), %s processors, load %s\n' "$job" \
    "$(printf '%s\n' "${ours_times[@]}" | median)" "$(printf '%s\n' "${peer_times[@]}" | median)" \
    "$(printf '%s\n' "${ratios[@]}" | median)" "$PAIRS" "$(nproc)" "$(cut -d' ' -f1 /proc/loadavg)"
done
