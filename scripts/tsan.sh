#!/usr/bin/env bash
# Builds a tree with the thread sanitizer and runs the engine's suites, which hold no Qt: input
# opening, the probing decoder, the stages, the encoder, the player and the threading primitives.
# Arguments go to ctest. TSAN_BUILD_DIR overrides the tree (default build-tsan/).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/sanitizer-suites.sh

# A report fails the test (exit code 66), and the libraries' own threads are reported too.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=0:exitcode=66:second_deadlock_stack=1:suppressions=$PWD/.ci/tsan.supp}
run_suites_in_tree "${TSAN_BUILD_DIR:-build-tsan}" BRINDLE_TSAN tests/engine_* -- "$@"
