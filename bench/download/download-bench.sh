#!/usr/bin/env bash
# The download engine against two peers asked for the same 1000 KiB/s, all three fetching the
# same 20 MiB file from the same loopback server in the same run, in turns whose order rotates:
#   curl --limit-rate 1000k   its limiter looks at the last few seconds and runs ahead of the limit
#   wget --limit-rate=1000k   holds the limit over the whole transfer
# and the nominal time of the rate itself (BYTES / 1,024,000 B/s). Each peer writes into a pipe
# read by `brindle-rate-meter`, which notes when the bytes came (the rate over the first 3 s, over
# the rest, and per second). Last, five downloads at once with the task list painted at every
# repaint. Every side is timed as a whole process, start-up included (ours' own figure, from the
# download's start to its task being ready, is printed beside it). Then the program itself,
# `brindle-cli-web --download URL`, against `curl -o FILE` and `wget -O FILE` (same limit) on a
# media file of the same server, as whole processes (ours also analyses the link and converts the file with the current profile;
# that conversion alone, `brindle-cli FILE`, is timed beside it). Figures go to bench/RESULTS.md
# by hand.
#   bash bench/download/download-bench.sh [BUILD] [RUNS]
# Options by environment: MIB=size of the file in MiB (20), BASE=path of another build's brindle-download-bench, run as a fourth
# side ("base") in the same turns, to compare two builds of the engine.
set -euo pipefail
BUILD=${1:-build}
RUNS=${2:-3}
BENCH=$BUILD/bench/brindle-download-bench
METER=$BUILD/bench/brindle-rate-meter
BYTES=$((${MIB:-20} * 1024 * 1024))
NOMINAL=$(echo "scale=3; $BYTES / 1024000" | bc)

# wget is the benchmark's own peer; the program does not use it.
if ! command -v wget >/dev/null; then
  SUDO=(); [ "$(id -u)" = 0 ] || SUDO=(sudo)
  DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y wget >/dev/null ||
    { "${SUDO[@]}" apt-get update >/dev/null && DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y wget >/dev/null; }
fi

TMP=$(mktemp -d)
trap 'kill $SERVER 2>/dev/null || true; rm -rf "$TMP"' EXIT
# The direct link's file: CLIP_S seconds of 720p (about 1.4 MiB a second).
ffmpeg -loglevel error -f lavfi -i testsrc2=size=1280x720:rate=25:duration=${CLIP_S:-4} -c:v mpeg4 -q:v 1 "$TMP/clip.mp4"
ffmpeg -loglevel error -f lavfi -i testsrc2=size=160x120 -frames:v 1 "$TMP/thumb.jpg"
"$BUILD/tests/brindle-demo-server" --clip "$TMP/clip.mp4" --thumb "$TMP/thumb.jpg" --big $BYTES >"$TMP/site.txt" &
SERVER=$!
for _ in $(seq 50); do grep -q '^big ' "$TMP/site.txt" 2>/dev/null && break; sleep 0.1; done
URL=$(awk '$1 == "big" { print $2 }' "$TMP/site.txt")
DIRECT=$(awk '$1 == "direct" { print $2 }' "$TMP/site.txt")

field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<" $2"; }
now() { date +%s.%N; }
median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { echo "scale=3; $1 / $2" | bc; }

side() { # NAME -> "seconds line": a peer's whole process, our download's own time
  local start line
  start=$(now)
  case $1 in
  curl) line=$(curl -s --noproxy '*' --limit-rate 1000k "$URL" | "$METER") ;;
  wget) line=$(wget -q --no-proxy -O - --limit-rate=1000k "$URL" | "$METER") ;;
  ours) line=$("$BENCH" "$URL" $BYTES) ;;
  base) line=$("$BASE" "$URL" $BYTES) ;;
  esac
  local whole
  whole=$(echo "$(now) - $start" | bc)
  case $1 in
  ours | base) echo "$whole whole=$whole inside=$(field wall "$line") $line" ;;
  *) echo "$whole $line" ;;
  esac
}

echo "date $(date -u +%FT%TZ)  processors $(nproc)  load $(cut -d' ' -f1-3 /proc/loadavg)  nominal ${NOMINAL}s"
echo "rates in KiB/s: first 3 s / the rest / whole; per second in KiB"
declare -A WALL=([curl]="" [wget]="" [ours]="" [base]="")
R_CURL="" R_WGET="" R_NOM="" R_BASE="" CPU=""
SIDES=(curl wget ours)
[ -n "${BASE:-}" ] && SIDES+=(base)
N=${#SIDES[@]}
for run in $(seq "$RUNS"); do
  declare -A T=()
  for k in $(seq 0 $((N - 1))); do
    s=${SIDES[$(((run - 1 + k) % N))]}
    # not through a process substitution, whose failure would go unseen
    side "$s" >"$TMP/side"
    read -r wall line <"$TMP/side"
    T[$s]=$wall
    WALL[$s]+=" $wall"
    printf 'run %s %-4s %7.2fs  rate %s / %s / %s' "$run" "$s" "$wall" "$(field first3 "$line")" \
      "$(field rest "$line")" "$(field average "$line")"
    if [ "$s" = ours ] || [ "$s" = base ]; then
      cpu=$(field uicpu "$line")
      [ "$s" = ours ] && CPU+=" $(echo "scale=3; 100 * $cpu / $wall" | bc)"
      printf '  inside the program %ss, last piece at %ss  piece every %s ms (mean %s, p95 %s, max %s)  ui-cpu %ss (%s %%)' \
        "$(field inside "$line")" "$(field last_piece "$line")" "$(field period_median "$line")" "$(field period_mean "$line")" \
        "$(field period_p95 "$line")" "$(field period_max "$line")" "$cpu" "$(echo "scale=2; 100 * $cpu / $wall" | bc)"
    fi
    [ "$run" = 1 ] && printf '\n    per second %s' "$(field persecond "$line")"
    echo
  done
  R_CURL+=" $(ratio "${T[ours]}" "${T[curl]}")"
  R_WGET+=" $(ratio "${T[ours]}" "${T[wget]}")"
  R_NOM+=" $(ratio "${T[ours]}" "$NOMINAL")"
  [ -n "${BASE:-}" ] && R_BASE+=" $(ratio "${T[ours]}" "${T[base]}")"
  echo "run $run  ours/curl $(ratio "${T[ours]}" "${T[curl]}")  ours/wget $(ratio "${T[ours]}" "${T[wget]}")  ours/nominal $(ratio "${T[ours]}" "$NOMINAL")${BASE:+  ours/base $(ratio "${T[ours]}" "${T[base]}")}"
done
echo "median wall  curl $(median <<<"${WALL[curl]}")s  wget $(median <<<"${WALL[wget]}")s  ours $(median <<<"${WALL[ours]}")s${BASE:+  base $(median <<<"${WALL[base]}")s  ours/base $(median <<<"$R_BASE")}"
echo "median ratio ours/curl $(median <<<"$R_CURL")  ours/wget $(median <<<"$R_WGET")  ours/nominal $(median <<<"$R_NOM")  ui-cpu $(median <<<"$CPU") %"

line=$("$BENCH" "$URL" $BYTES --parallel 5 --paint)
echo "five at once: $(field wall "$line")s, failed $(field failed "$line"), ui-cpu $(field uicpu "$line")s," \
  "piece every $(field period_median "$line") ms (p95 $(field period_p95 "$line"))"
echo "  $(field paints "$line") paints: wall median $(field paint_median "$line") ms, p95 $(field paint_p95 "$line")," \
  "p99 $(field paint_p99 "$line"), max $(field paint_max "$line"), over 4 ms $(field paints_over_4ms "$line");" \
  "processor median $(field paint_cpu_median "$line") ms, p95 $(field paint_cpu_p95 "$line"), max $(field paint_cpu_max "$line")"

# The program itself against curl, both whole processes, on the direct link's media file.
CLI=$BUILD/app/brindle-cli-web
CLIP_BYTES=$(stat -c %s "$TMP/clip.mp4")
mkdir -p "$TMP/cli-out" "$TMP/conv-out"
whole() { # COMMAND... -> wall seconds; a failed side stops the bench
  local start=$(now)
  "$@" >"$TMP/whole.log" 2>&1 || { echo "failed: $*" >&2; tail -5 "$TMP/whole.log" >&2; exit 1; }
  echo "$(now) - $start" | bc
}
echo "whole processes, a ${CLIP_BYTES}-byte media file:  processors $(nproc)  load $(cut -d' ' -f1-3 /proc/loadavg)"
R_CLI="" R_CLIW="" W_CLI="" W_C="" W_W="" W_CONV=""
for run in $(seq "$RUNS"); do
  rm -f "$TMP"/cli-out/* "$TMP/curl.mp4" "$TMP/wget.mp4"
  if ((run % 2)); then
    c=$(whole curl -s --noproxy '*' --limit-rate 1000k -o "$TMP/curl.mp4" "$DIRECT")
    o=$(whole "$CLI" --output "$TMP/cli-out" --download "$DIRECT")
    w=$(whole wget -q --no-proxy --limit-rate=1000k -O "$TMP/wget.mp4" "$DIRECT")
  else
    w=$(whole wget -q --no-proxy --limit-rate=1000k -O "$TMP/wget.mp4" "$DIRECT")
    o=$(whole "$CLI" --output "$TMP/cli-out" --download "$DIRECT")
    c=$(whole curl -s --noproxy '*' --limit-rate 1000k -o "$TMP/curl.mp4" "$DIRECT")
  fi
  cmp -s "$TMP/curl.mp4" "$TMP/clip.mp4" && cmp -s "$TMP/wget.mp4" "$TMP/clip.mp4" ||
    { echo "a peer's copy differs from the file served" >&2; exit 1; }
  ls "$TMP"/cli-out/* >/dev/null || { echo "brindle-cli-web wrote no output" >&2; exit 1; }
  rm -f "$TMP"/conv-out/*
  v=$(whole "$BUILD/app/brindle-cli" --output "$TMP/conv-out" "$TMP/curl.mp4")
  W_CLI+=" $o" W_C+=" $c" W_W+=" $w" W_CONV+=" $v" R_CLI+=" $(ratio "$o" "$c")" R_CLIW+=" $(ratio "$o" "$w")"
  echo "run $run  brindle-cli-web --download ${o}s  curl ${c}s  wget ${w}s  ours/curl $(ratio "$o" "$c")  ours/wget $(ratio "$o" "$w")  (the conversion alone, brindle-cli: ${v}s)"
done
echo "median  brindle-cli-web $(median <<<"$W_CLI")s  curl $(median <<<"$W_C")s  wget $(median <<<"$W_W")s  ours/curl $(median <<<"$R_CLI")  ours/wget $(median <<<"$R_CLIW")  conversion alone $(median <<<"$W_CONV")s  nominal $(echo "scale=3; $CLIP_BYTES / 1024000" | bc)s  load $(cut -d' ' -f1-3 /proc/loadavg)"
