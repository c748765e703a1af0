#!/usr/bin/env bash
# The download engine against curl --limit-rate 1000k, both fetching the same 20 MB file from
# the same loopback server in the same run; then five downloads at once with the task list
# painted at every repaint. Figures go to bench/RESULTS.md by hand.
#   bash bench/download/download-bench.sh [BUILD] [RUNS]
set -euo pipefail
BUILD=${1:-build}
RUNS=${2:-3}
BYTES=$((20 * 1024 * 1024))
TMP=$(mktemp -d)
trap 'kill $SERVER 2>/dev/null || true; rm -rf "$TMP"' EXIT
ffmpeg -loglevel error -f lavfi -i testsrc2=size=160x120:duration=1 -c:v mpeg4 "$TMP/clip.mp4"
ffmpeg -loglevel error -f lavfi -i testsrc2=size=160x120 -frames:v 1 "$TMP/thumb.jpg"
"$BUILD/tests/brindle-demo-server" --clip "$TMP/clip.mp4" --thumb "$TMP/thumb.jpg" --big $BYTES >"$TMP/site.txt" &
SERVER=$!
for _ in $(seq 50); do grep -q '^big ' "$TMP/site.txt" 2>/dev/null && break; sleep 0.1; done
URL=$(awk '$1 == "big" { print $2 }' "$TMP/site.txt")
echo "date $(date -u +%FT%TZ)  processors $(nproc)  load $(cut -d' ' -f1-3 /proc/loadavg)"
for run in $(seq "$RUNS"); do
  start=$(date +%s.%N)
  curl -s --limit-rate 1000k -o /dev/null "$URL"
  curl_s=$(echo "$(date +%s.%N) - $start" | bc)
  read -r ours cpu _ _ _ _ < <("$BUILD/bench/brindle-download-bench" "$URL" $BYTES)
  echo "run $run  curl ${curl_s}s  brindle ${ours}s  ratio $(echo "scale=3; $ours / $curl_s" | bc)  ui-cpu ${cpu}s ($(echo "scale=2; 100 * $cpu / $ours" | bc) %)"
done
read -r wall cpu paints median max failed < <("$BUILD/bench/brindle-download-bench" "$URL" $BYTES --parallel 5 --paint)
echo "five at once: ${wall}s, ui-cpu ${cpu}s, ${paints} paints, median ${median} ms, max ${max} ms, failed ${failed}"
