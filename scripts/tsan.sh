#!/usr/bin/env bash
# Builds a tree with the thread sanitizer and runs the engine's suites, which hold no Qt: input
# opening, the probing decoder, the stages, the encoder, the player and the threading primitives.
# Arguments go to ctest. TSAN_BUILD_DIR overrides the tree (default build-tsan/).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${TSAN_BUILD_DIR:-build-tsan}

suites=()
for d in tests/engine_*; do
  [[ -d $d ]] && suites+=("$(basename "$d")")
done
targets=()
for s in "${suites[@]}"; do targets+=("test_$s"); done
labels=$(IFS='|'; echo "^(${suites[*]})\$")

config=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRINDLE_TSAN=ON -DBRINDLE_BUILD_BENCH=OFF)
[[ -n ${CI:-} ]] && config+=(-DBRINDLE_WERROR=ON)
cmake -S . -B "$BUILD_DIR" "${config[@]}" >/dev/null
cmake --build "$BUILD_DIR" -j "${BUILD_JOBS:-$(nproc)}" --target "${targets[@]}"

# A report fails the test (exit code 66), and the libraries' own threads are reported too.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=0:exitcode=66:second_deadlock_stack=1:suppressions=$PWD/.ci/tsan.supp}
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)" -L "$labels" "$@"
