#!/usr/bin/env bash
# DVD loading and converting against peers, in pairs, medians of the ratios.
#   bash bench/dvd/dvd-bench.sh BUILD_DIR [PAIRS]     (PEER_THREADS=auto: the peer's x264 at its own thread count)
# Loading: brindle-cli --dvd ISO (scan, IFO reads, every title probed with its thumbnail) against
# lsdvd -x on the same ISO plus one 130x100 thumbnail per title by ffmpeg from the folder copy.
# Converting: the main movie to "MP4 Video (H.264)" against HandBrakeCLI --main-feature with the
# same codec settings (x264 at the profile's rate, size and thread count, AAC).
set -euo pipefail
BUILD=$(realpath "$1")
PAIRS=${2:-5}
HERE=$(cd "$(dirname "$0")" && pwd)
DISC=/tmp/bench-dvd
bash "$HERE/make-bench-iso.sh" "$DISC"
CLI="$BUILD/app/brindle-cli"
OUTDIR=$(mktemp -d)
trap 'rm -rf "$OUTDIR"' EXIT

# "wall processor" seconds of one whole run (processor = user + system, children included);
# "failed" when the run did not succeed, so that a side that broke never counts as fast.
timed() {
  local f
  f=$(mktemp)
  if /usr/bin/time -f '%e %U %S' -o "$f" bash -c "$1" >/dev/null 2>&1; then
    awk '{printf "%s %.2f\n", $1, $2 + $3}' "$f"
  else
    echo failed
  fi
  rm -f "$f"
}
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
    -b "${VBITRATE}" -w "${WIDTH}" -l "${HEIGHT}" --crop 0:0:0:0 -E av_aac -B "${ABITRATE}" -R 44.1 -6 stereo \
    ${PEER_ENCOPTS}
}

# The same codec settings on both sides: the video rate (as x264 was given it) and the size our
# conversion chose.
ours_convert >/dev/null 2>&1
OURS_FILE=$(ls "$OUTDIR"/ours/*.mp4 | head -1)
VBITRATE=$(strings -n 20 "$OURS_FILE" | grep -o -m1 ' bitrate=[0-9]*' | cut -d= -f2)
[[ -n "$VBITRATE" ]] || VBITRATE=$(($(ffprobe -v error -select_streams v:0 -show_entries stream=bit_rate -of csv=p=0 "$OURS_FILE") / 1000))
WIDTH=$(ffprobe -v error -select_streams v:0 -show_entries stream=width -of csv=p=0 "$OURS_FILE")
HEIGHT=$(ffprobe -v error -select_streams v:0 -show_entries stream=height -of csv=p=0 "$OURS_FILE")
ABITRATE=128
# x264's threads: ours are the options dialog's encoder threads (one per processor by default);
# the peer's own default is 1.5 per processor. PEER_THREADS=auto leaves the peer at its default.
THREADS=$(strings -n 20 "$OURS_FILE" | grep -o -m1 ' threads=[0-9]*' | cut -d= -f2)
PEER_THREADS=${PEER_THREADS:-$THREADS}
PEER_ENCOPTS=""
[[ $PEER_THREADS != auto && -n $PEER_THREADS ]] && PEER_ENCOPTS="--encopts threads=$PEER_THREADS"
echo "x264 at ${VBITRATE} kb/s, ${WIDTH}x${HEIGHT}, ${THREADS} threads (peer: ${PEER_THREADS:-auto}), AAC ${ABITRATE} kb/s"
export CLI DISC OUTDIR VBITRATE WIDTH HEIGHT ABITRATE PEER_ENCOPTS
export -f ours_load peer_load ours_convert peer_convert

# JOBS: which jobs to run (default both).
for job in ${JOBS:-load convert}; do
  ratios=()
  cpu_ratios=()
  ours_times=()
  peer_times=()
  "ours_$job" >/dev/null 2>&1 || { echo "$job: ours failed" >&2; exit 1; }
  "peer_$job" >/dev/null 2>&1 || { echo "$job: the peer failed" >&2; exit 1; }
  for ((p = 0; p < PAIRS; p++)); do
    # The side that goes first alternates pair by pair.
    if ((p % 2 == 0)); then
      read -r a ac < <(timed "ours_$job")
      read -r b bc < <(timed "peer_$job")
    else
      read -r b bc < <(timed "peer_$job")
      read -r a ac < <(timed "ours_$job")
    fi
    [[ $a != failed && $b != failed ]] || { echo "$job pair $((p + 1)): ours $a, peer $b" >&2; exit 1; }
    ours_times+=("$a")
    peer_times+=("$b")
    ratios+=("$(echo "$a / $b" | bc -l)")
    cpu_ratios+=("$(echo "$ac / $bc" | bc -l)")
    printf '  %s pair %d: ours %.2f s (processor %.2f s), peer %.2f s (%.2f s), load %s\n' "$job" $((p + 1)) \
      "$a" "$ac" "$b" "$bc" "$(cut -d' ' -f1 /proc/loadavg)"
  done
  printf '%s: ours %.3f s, peer %.3f s, wall ratio %.3f, processor-time ratio %.3f (medians of %d pairs), %s processors, load %s\n' \
    "$job" "$(printf '%s\n' "${ours_times[@]}" | median)" "$(printf '%s\n' "${peer_times[@]}" | median)" \
    "$(printf '%s\n' "${ratios[@]}" | median)" "$(printf '%s\n' "${cpu_ratios[@]}" | median)" "$PAIRS" "$(nproc)" \
    "$(cut -d' ' -f1 /proc/loadavg)"
done
