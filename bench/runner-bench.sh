#!/usr/bin/env bash
# runner-bench.sh - what the conversion runner adds to the engine's own time for a batch
#
# The same batch (TASKS copies of one source, built by the command builder with one profile,
# AT_ONCE at a time) runs alternately on the bare encoder and through the conversion runner
# (events posted to the event loop, Timer1, the task bookkeeping, the batch end). Each round
# gives runner / engine for wall time and for the process's processor time, and the processor
# time the runner's own (user-interface) thread spends beyond what the bare encoder's caller
# spends, as a share of the batch's wall time; the medians over the rounds are reported.
# Wall and process times follow the machine's load; the thread's share does not.
# Target: the runner adds under 1 %.
#
# Usage: bench/runner-bench.sh [BUILD_DIR]      (default: ./build)
#   MEDIA_DIR   benchmark sources (default /tmp/bench-media), made by make-media.sh when missing
#   MAKE_MEDIA  path of make-media.sh (default bench/make-media.sh beside this script)
#   PROFILE     picture name of the profile (default mp4_mpeg4: MPEG-4 + AAC in MP4, source size)
#   TASKS       tasks in the batch (default 8)      AT_ONCE  tasks at once (default 4)
#   ROUNDS      rounds (default 15)
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
BUILD_DIR=${1:-build}
MEDIA_DIR=${MEDIA_DIR:-/tmp/bench-media}
MAKE_MEDIA=${MAKE_MEDIA:-$(cd "$(dirname "$0")" && pwd)/make-media.sh}
PROFILE=${PROFILE:-mp4_mpeg4}
TASKS=${TASKS:-8}
AT_ONCE=${AT_ONCE:-4}
ROUNDS=${ROUNDS:-15}
DRIVER=$BUILD_DIR/bench/brindle-runner-bench
FILE=$MEDIA_DIR/b_720p25_mpeg4_mp3.avi

[[ -x $DRIVER ]] || { echo "build the driver first: cmake --build $BUILD_DIR --target brindle-runner-bench" >&2; exit 1; }
if [[ ! -s $FILE ]]; then
  MEDIA_DIR=$MEDIA_DIR bash "$MAKE_MEDIA" >/dev/null
fi

OUT=$(mktemp /tmp/runner-bench.XXXXXX)
trap 'rm -f "$OUT"' EXIT
"$DRIVER" "$FILE" "$HERE/../resources/format.dat" "$PROFILE" "$TASKS" "$AT_ONCE" "$ROUNDS" | tee "$OUT"

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.6f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
wall=$(awk '{ printf "%.6f\n", $6 / $2 }' "$OUT" | median)
cpu=$(awk '{ printf "%.6f\n", $7 / $3 }' "$OUT" | median)
ui=$(awk '{ printf "%.6f\n", ($8 - $4) / $2 * 100 }' "$OUT" | median)
engine=$(awk '{ print $2 }' "$OUT" | median)
echo "batch of $TASKS x $(basename "$FILE") with $PROFILE, $AT_ONCE at once, $ROUNDS rounds:"
echo "  engine alone: median $engine s a batch"
awk -v w="$wall" -v c="$cpu" 'BEGIN { printf "  runner / engine: wall %.4f (%+.2f %%), processor time %.4f (%+.2f %%)\n", w, (w - 1) * 100, c, (c - 1) * 100 }'
echo "  the runner's own thread: $ui % of the batch's wall time"
uptime
