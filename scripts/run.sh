#!/usr/bin/env bash
# Installs what is missing, builds, and starts the desktop program from its program folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  cat >&2 <<MSG
The program is built in $BUILD_DIR/app/, but this machine has no display to show it on.
Start it on a desktop session with:   $BUILD_DIR/app/brindle
or under a virtual display with:      xvfb-run -s "-screen 0 1280x800x24" $BUILD_DIR/app/brindle
To convert without a window use:      $BUILD_DIR/app/brindle-cli --help
MSG
  exit 0
fi
exec "$BUILD_DIR/app/brindle" "$@"
