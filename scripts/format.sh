#!/usr/bin/env bash
# Formats the tracked C++ files with the pinned .clang-format; --check only reports the files that
# differ and fails when there are any.
set -euo pipefail
cd "$(dirname "$0")/.."

CLANG_FORMAT=${CLANG_FORMAT:-}
if [[ -z $CLANG_FORMAT ]]; then
  for c in clang-format-14 clang-format; do
    if command -v "$c" >/dev/null; then CLANG_FORMAT=$c; break; fi
  done
fi
[[ -n $CLANG_FORMAT ]] || { echo "clang-format not found (bash scripts/deps.sh installs it)" >&2; exit 1; }
# Other versions format some constructs differently; the pin is what keeps the check stable.
if ! "$CLANG_FORMAT" --version | grep -q 'version 14\.'; then
  echo "$CLANG_FORMAT is not clang-format 14: $("$CLANG_FORMAT" --version)" >&2
  exit 1
fi

files=()
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  while IFS= read -r -d '' f; do [[ -f $f ]] && files+=("$f"); done \
    < <(git ls-files -z -- '*.cpp' '*.h' '*.hpp' '*.cc' '*.inl')
else
  while IFS= read -r -d '' f; do files+=("$f"); done \
    < <(find src tests bench resources -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' -o -name '*.cc' -o -name '*.inl' \) -print0)
fi

if [[ ${1:-} == --check ]]; then
  if ! printf '%s\0' "${files[@]}" | xargs -0 -n 50 "$CLANG_FORMAT" --dry-run -Werror; then
    echo "Formatting differs from .clang-format; run: bash scripts/format.sh" >&2
    exit 1
  fi
  echo "format-check: ${#files[@]} files match .clang-format"
else
  printf '%s\0' "${files[@]}" | xargs -0 -n 50 "$CLANG_FORMAT" -i
fi
