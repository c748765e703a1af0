# The part sanitize.sh and tsan.sh share; sourced, not run.
# run_suites_in_tree BUILD_DIR CMAKE_OPTION FOLDER... -- CTEST_ARGUMENT...
# Configures BUILD_DIR with CMAKE_OPTION on (warnings as errors under CI), builds the test programs
# of the suites whose folders exist among FOLDER... (tests/NAME is suite NAME) and runs those
# suites with ctest. BUILD_JOBS overrides the build's parallel jobs.
run_suites_in_tree() {
  local build_dir=$1 option=$2
  shift 2
  local suites=() d
  while (($#)) && [[ $1 != -- ]]; do
    d=$1
    shift
    [[ -d $d ]] && suites+=("$(basename "$d")")
  done
  [[ ${1-} == -- ]] && shift
  local targets=() s
  for s in "${suites[@]}"; do targets+=("test_$s"); done
  local labels
  labels=$(IFS='|'; echo "^(${suites[*]})\$")

  local config=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-D$option=ON" -DBRINDLE_BUILD_BENCH=OFF)
  [[ -n ${CI:-} ]] && config+=(-DBRINDLE_WERROR=ON)
  cmake -S . -B "$build_dir" "${config[@]}" >/dev/null
  cmake --build "$build_dir" -j "${BUILD_JOBS:-$(nproc)}" --target "${targets[@]}"
  ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" -L "$labels" "$@"
}
