#!/usr/bin/env bash
# Tries the whole web-video road without the internet: starts the loopback site (both relay
# pages, video pages, the information answer, streams, thumbnails and direct links) and the
# program pointed at it, in a program folder of its own so your own settings stay untouched.
#
#   bash scripts/demo-download.sh            # the desktop program (under xvfb-run without a display)
#   bash scripts/demo-download.sh --cli      # brindle-cli downloads and converts two addresses
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build}
MODE=${1:-}

bash "$ROOT/scripts/deps.sh"
[[ -f $BUILD/CMakeCache.txt ]] || cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD" -j"$(nproc)" --target brindle brindle-cli brindle-cli-web brindle-demo-server brindle_data brindle_artwork

DEMO=$(mktemp -d /tmp/brindle-demo.XXXXXX)
PROG=$DEMO/program
mkdir -p "$PROG/OutputVideo"
# The executables are copied (the program folder is the executable's own); the data is linked.
for f in "$BUILD/app/"*; do
  n=$(basename "$f")
  case $n in
    brindle|brindle-cli|brindle-cli-web) cp "$f" "$PROG/" ;;
    OutputVideo|Download_Video|Se001.ini|User.ini|VideoTemp.dat) ;;
    *) ln -s "$f" "$PROG/$n" ;;
  esac
done
ffmpeg -loglevel error -f lavfi -i testsrc2=size=640x360:rate=25:duration=6 -f lavfi -i sine=frequency=440:duration=6 \
  -c:v mpeg4 -q:v 4 -c:a aac -shortest "$DEMO/clip.mp4"
ffmpeg -loglevel error -f lavfi -i testsrc2=size=320x240 -frames:v 1 "$DEMO/thumb.jpg"

"$BUILD/tests/brindle-demo-server" --clip "$DEMO/clip.mp4" --thumb "$DEMO/thumb.jpg" --settings "$PROG/Se001.ini" \
  >"$DEMO/site.txt" &
SERVER=$!
trap 'kill $SERVER 2>/dev/null || true' EXIT
for _ in $(seq 50); do [[ -s $DEMO/site.txt ]] && grep -q '^big ' "$DEMO/site.txt" && break; sleep 0.1; done
address() { awk -v k="$1" '$1 == k { print $2 }' "$DEMO/site.txt"; }

cat <<TEXT
The demo site runs on 127.0.0.1:$(address port). Paste one of these into the link window
("Download Video"):
  a YouTube page:   $(address youtube)
  a Vimeo page:     $(address vimeo)
  a direct link:    $(address direct)
Program folder: $PROG (downloads land in Download_Video, conversions in OutputVideo).
TEXT

if [[ $MODE == --cli ]]; then
  "$PROG/brindle-cli" --profile 0 --download "$(address vimeo)" --download "$(address direct)"
  exit $?
fi
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "No display: running under xvfb-run (nothing to see; use --cli to watch it in the terminal)."
  xvfb-run -a "$PROG/brindle"
  exit $?
fi
"$PROG/brindle"
