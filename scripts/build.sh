#!/usr/bin/env bash
# Configures and builds into build/ (the program folder is build/app/). Under CI (CI set) every
# compiler warning is an error. Extra arguments go to the configure step (-DBRINDLE_SANITIZE=ON).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
config=(-DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}")
[[ -n ${CI:-} ]] && config+=(-DBRINDLE_WERROR=ON)
cmake -S . -B "$BUILD_DIR" "${config[@]}" "$@" >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"
