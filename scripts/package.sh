#!/usr/bin/env bash
# Makes the Debian package from a build folder: bash scripts/package.sh [BUILD_DIR] (default build/).
# Configures the folder if it is new, builds it, then runs CPack; prints the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-${BUILD_DIR:-build}}
if [[ ! -f $BUILD_DIR/CMakeCache.txt ]]; then
  cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD_DIR" -j "${JOBS:-$(nproc)}" >/dev/null
(cd "$BUILD_DIR" && cpack -G DEB >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD_DIR/CMakeCache.txt")
deb=$(ls "$BUILD_DIR"/brindle_"${version}"_*.deb)
echo "$deb"
