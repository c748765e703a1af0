#!/usr/bin/env bash
# Builds a second tree with the address and undefined-behaviour sanitizers and runs the suites of
# the code that owns threads, buffers and cancellation: the engine (its threading primitives
# too), conversion, the runner, tasks, adding files, DVD reading, downloads, editing and the
# player window.
# Arguments go to ctest. SANITIZE_BUILD_DIR overrides the tree (default build-sanitize/).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/sanitizer-suites.sh

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/.ci/lsan.supp}
# Left out:
# - the catalogue sweep, which converts with every profile: under the sanitizers it would take
#   most of the time while it runs the same runner paths as the other runner tests, mostly inside
#   FFmpeg's encoders, which are not instrumented;
# - the tests that drive a web page through the relay: the browser engine inside QtWebEngine
#   frees its own objects with a size the address sanitizer takes for a mismatch, in its code,
#   on every page (the download suite's other tests, the relay's HTTP side included, still run);
# - the one that runs the desktop program, which this tree does not build.
skip='^(Pages/CatalogueSweep\.|LinkWindowTest\.|DownloadMainWindow\.|DownloadCli\.DownloadsAndConvertsServicePages'
skip+='|CliTest\.VersionAndHelpNeedNoDisplay$)'
run_suites_in_tree "${SANITIZE_BUILD_DIR:-build-sanitize}" BRINDLE_SANITIZE tests/engine_* tests/conversion tests/runner \
  tests/tasks tests/addfiles tests/dvd tests/download tests/editing tests/player_window -- -E "$skip" "$@"
