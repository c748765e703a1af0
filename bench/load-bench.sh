#!/usr/bin/env bash
# load-bench.sh - memory around a batch, and the long form of the load checks
#
# Runs brindle-load-bench on two batches: two 1080p MPEG-4 sources converted to "MP4 Video
# (H.264)" at once, and 40 short clips 10 at once. Each prints the resident size before the
# batch, its peak and what stays after it through the runner, and the same batch on an encoder
# that keeps its tasks (after, cleared, trimmed). Target: after - before under 50 MB.
#
# Usage: bench/load-bench.sh [BUILD_DIR]      (default: ./build)
#   ROUNDS   runs of each batch (default 3)
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
BUILD_DIR=${1:-build}
ROUNDS=${ROUNDS:-3}
DRIVER=$BUILD_DIR/bench/brindle-load-bench
[[ -x $DRIVER ]] || { echo "build the driver first: cmake --build $BUILD_DIR --target brindle-load-bench" >&2; exit 1; }
WORK=$(mktemp -d /tmp/load-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
ff() { ffmpeg -v error -y "$@"; }
ff -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=8,noise=alls=6:allf=t+u" -f lavfi -i sine=duration=8 \
   -c:v mpeg4 -q:v 4 -c:a libmp3lame -shortest "$WORK/big.avi"
ff -f lavfi -i testsrc=size=320x240:rate=25:duration=0.5 -f lavfi -i sine=duration=0.5 -c:v mpeg4 -c:a aac \
   -shortest "$WORK/short.avi"

for r in $(seq 1 "$ROUNDS"); do
  echo "2 x 1080p, 2 at once (round $r):"
  "$DRIVER" "$WORK/big.avi" "$HERE/../resources/format.dat" mp4 2 2 | sed 's/^/  /'
  echo "40 short clips, 10 at once (round $r):"
  "$DRIVER" "$WORK/short.avi" "$HERE/../resources/format.dat" mp4 40 10 | sed 's/^/  /'
done
echo "$(nproc) processors; $(uptime)"
