#!/usr/bin/env bash
# probe-bench.sh - probing a file for a task, against ffprobe + ffmpeg doing the same work
#
# One probe = open the file, read its streams, seek to 2 % of its duration, decode one picture
# and make the 130 x 100 thumbnail. The peer for one probe is one process that does both:
#   ffmpeg -v info -ss T -i FILE -frames:v 1 (scaled to 130 x 100)   (the streams it prints)
# and, for comparison with older figures, the two processes
#   ffprobe -show_streams FILE   +   ffmpeg -ss T -i FILE -frames:v 1 (scaled to 130 x 100)
# Every side runs as one process per probe (what a user waits for), and ours also in one
# process for many probes (the cost inside the running program). Then adding 50 and 200 files
# through the add-files flow shows whether the time per file stays flat.
#
# Usage: bench/probe-bench.sh [BUILD_DIR]      (default: ./build)
#   MEDIA_DIR   benchmark sources (default /tmp/bench-media), made by make-media.sh when missing
#   MAKE_MEDIA  path of make-media.sh (default bench/make-media.sh beside this script)
#   ROUNDS      rounds, the median is reported (default 5)
#   PROBES      probes per round (default 10)
set -euo pipefail

BUILD_DIR=${1:-build}
MEDIA_DIR=${MEDIA_DIR:-/tmp/bench-media}
MAKE_MEDIA=${MAKE_MEDIA:-$(cd "$(dirname "$0")" && pwd)/make-media.sh}
ROUNDS=${ROUNDS:-5}
PROBES=${PROBES:-10}
DRIVER=$BUILD_DIR/bench/brindle-probe-bench
FILE=$MEDIA_DIR/a_1080p30_h264_aac.mp4

[[ -x $DRIVER ]] || { echo "build the driver first: cmake --build $BUILD_DIR --target brindle-probe-bench" >&2; exit 1; }
command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null || { echo "ffmpeg/ffprobe not found" >&2; exit 1; }
if [[ ! -s $FILE ]]; then
  MEDIA_DIR=$MEDIA_DIR bash "$MAKE_MEDIA" >/dev/null
fi

WORK=$(mktemp -d /tmp/probe-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.6f", b - a }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.6f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

# The peer seeks where we seek: 2 % of the container's duration.
SEEK=$(ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 "$FILE" | awk '{ printf "%.3f", $1 * 0.02 }')

# One ffmpeg process: its input dump is the stream facts, the picture the thumbnail.
peer_probe() {
  ffmpeg -nostdin -hide_banner -v info -ss "$SEEK" -i "$FILE" -frames:v 1 \
    -vf scale=130:100:force_original_aspect_ratio=decrease -f image2 -y "$WORK/peer.bmp" 2>"$WORK/peer.info"
  grep -q 'Stream #0:0' "$WORK/peer.info"
}
two_process_probe() {
  ffprobe -v error -show_streams "$FILE" >/dev/null
  ffmpeg -nostdin -v error -ss "$SEEK" -i "$FILE" -frames:v 1 \
    -vf scale=130:100:force_original_aspect_ratio=decrease -f image2 -y "$WORK/peer.bmp"
}

# Warm the page cache and both programs once.
peer_probe
two_process_probe
"$DRIVER" probe "$FILE" 1 >/dev/null

echo "$(date -u +%FT%TZ)  processors $(nproc)  load $(cut -d' ' -f1-3 /proc/loadavg)"
: >"$WORK/process" ; : >"$WORK/inprocess" ; : >"$WORK/two"
for ((r = 1; r <= ROUNDS; r++)); do
  t=$(now); for ((i = 0; i < PROBES; i++)); do peer_probe; done; peer=$(since "$t")
  t=$(now); for ((i = 0; i < PROBES; i++)); do "$DRIVER" probe "$FILE" 1 >/dev/null; done; ours=$(since "$t")
  t=$(now); for ((i = 0; i < PROBES; i++)); do two_process_probe; done; two=$(since "$t")
  inside=$("$DRIVER" probe "$FILE" "$PROBES")
  ratio "$ours" "$peer" >>"$WORK/process"; echo >>"$WORK/process"
  ratio "$ours" "$two" >>"$WORK/two"; echo >>"$WORK/two"
  ratio "$inside" "$peer" >>"$WORK/inprocess"; echo >>"$WORK/inprocess"
  echo "round $r: peer $(ratio "$peer" "$PROBES") s/probe (one ffmpeg), $(ratio "$two" "$PROBES") s/probe (ffprobe + ffmpeg)," \
       "ours $(ratio "$ours" "$PROBES") s/probe as a process, $(ratio "$inside" "$PROBES") s/probe inside one process"
done
echo "probe ratio, one process each, against one ffmpeg (ours / peer, median of $ROUNDS): $(median <"$WORK/process")"
echo "probe ratio, one process each, against ffprobe + ffmpeg (median of $ROUNDS): $(median <"$WORK/two")"
echo "probe ratio, inside the program, against one ffmpeg (median of $ROUNDS): $(median <"$WORK/inprocess")"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

# Adding: the same file under 200 names (the list refuses a path twice, not a file).
mkdir -p "$WORK/files"
for ((i = 1; i <= 200; i++)); do ln -s "$FILE" "$WORK/files/clip$i.mp4"; done
per_file() { # $1 = number of files
  local files=() i
  for ((i = 1; i <= $1; i++)); do files+=("$WORK/files/clip$i.mp4"); done
  awk -v s="$("$DRIVER" add "${files[@]}")" -v n="$1" 'BEGIN { printf "%.6f", s / n }'
}
: >"$WORK/growth"
for ((r = 1; r <= 3; r++)); do
  small=$(per_file 50); large=$(per_file 200)
  echo "adding round $r: $small s/file for 50 files, $large s/file for 200 files"
  ratio "$large" "$small" >>"$WORK/growth"; echo >>"$WORK/growth"
done
echo "adding growth (time per file at 200 / at 50, median of 3; 1.0 = linear): $(median <"$WORK/growth")"
