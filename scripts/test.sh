#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite, then checks the formatting.
# Under CI (CI set) a compiler warning or a file that differs from .clang-format fails the run;
# elsewhere the formatting is only reported. Arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)" "$@"
if [[ -n ${CI:-} ]]; then
  bash scripts/format.sh --check
else
  bash scripts/format.sh --check || echo "(not an error outside CI)" >&2
fi
