#!/usr/bin/env bash
# The editor's frame effects against libavfilter filters on one 1080p frame, the hooks' picture
# conversions alone, and an edited 1080p conversion against the same conversion unedited.
# Usage: bash bench/effects-bench.sh <build dir>
set -euo pipefail
build=${1:?build dir}
media=${MEDIA_DIR:-/tmp/bench-media}
mkdir -p "$media"
source="$media/edit_1080p25_h264.mp4"
if [[ ! -s $source ]]; then
    ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=4" \
        -c:v libx264 -preset veryfast -b:v 8000k -pix_fmt yuv420p "$source"
fi
"$build/bench/brindle-effects-bench" "${ROUNDS:-31}"
"$build/bench/brindle-effects-bench" --to-bitmap "${ROUNDS:-31}"
"$build/bench/brindle-effects-bench" --conversion "$source" "${PAIRS:-5}"
