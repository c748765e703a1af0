#!/usr/bin/env bash
# player-bench.sh - the player against its peers, in one run (figures go to bench/RESULTS.md by hand)
#
#   1. exact seeks in d_1080p30_gop250.mp4 (key frame every 250 pictures): the ms from the seek to
#      its picture in an open player, from the seek bar's release after a drag (released at once,
#      and held still 300 ms first), and a fresh player started at the time, against
#      `ffmpeg -ss T -i F -frames:v 1 -f null -` (the same exact seek, one process each)
#   2. 30 s of that file held to two processors (taskset -c 0,1): pictures shown and dropped and
#      processor time, with and without taking and copying each picture as the window does,
#      against `mpv --vo=null --ao=null` on the same file, and the frame painter's way (sound from
#      the player, pictures decoded on the window's thread); ui_ms is the window thread's share
#   3. a 60 s flash-and-beep clip played on SDL's disk and dummy drivers: picture against sound
#
# Usage: bash bench/player-bench.sh <build dir> [rounds]
#   Needs bench/make-media.sh's files (MEDIA_DIR, default /tmp/bench-media) and mpv, which the
#   program does not use: install it where the benchmark runs (apt-get install mpv).
set -euo pipefail

BUILD=${1:?build dir}
ROUNDS=${2:-5}
MEDIA_DIR=${MEDIA_DIR:-/tmp/bench-media}
BIN=${PLAYER_BENCH_BIN:-"$BUILD/bench/brindle-player-bench"}
F="$MEDIA_DIR/d_1080p30_gop250.mp4"
[[ -x $BIN ]] || { echo "build brindle-player-bench first" >&2; exit 1; }
[[ -s $F ]] || { echo "run bench/make-media.sh first" >&2; exit 1; }
command -v mpv >/dev/null || { echo "mpv not found (apt-get install mpv)" >&2; exit 1; }

median() { sort -g | awk '{a[NR]=$1} END {if (NR % 2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'; }
cpu() { /usr/bin/time -f "%U %S %e" "$@" 2>&1 >/dev/null | tail -1 | awk '{printf "%.2f %.2f\n", $1+$2, $3}'; }

echo "date $(date -u +%F' '%H:%M) processors $(nproc) load $(cut -d' ' -f1-3 /proc/loadavg)"

# Worst cases (249 pictures after a key frame) and places in between.
TARGETS=(8.3 16.6 24.9 33.2 12.5 20.0 29.0 4.0)
echo "== seek (ms, median of $ROUNDS rounds per target)"
ours=() startat=() peer=() drag0=() drag300=() painter=()
for ((r = 0; r < ROUNDS; ++r)); do
  while read -r _ t v ok; do [[ $ok == ok ]] && ours+=("$v"); done < <("$BIN" seek "$F" "${TARGETS[@]}")
  while read -r _ t v ok; do [[ $ok == ok ]] && drag0+=("$v"); done < <("$BIN" drag "$F" 0 "${TARGETS[@]}")
  while read -r _ t v ok; do [[ $ok == ok ]] && drag300+=("$v"); done < <("$BIN" drag "$F" 300 "${TARGETS[@]}")
  while read -r _ t v ok; do [[ $ok == ok ]] && painter+=("$v"); done < <("$BIN" painter "$F" "${TARGETS[@]}")
  while read -r _ t v ok; do [[ $ok == ok ]] && startat+=("$v"); done < <("$BIN" startat "$F" "${TARGETS[@]}")
  for t in "${TARGETS[@]}"; do
    s=$(date +%s%N)
    ffmpeg -nostdin -v error -ss "$t" -i "$F" -frames:v 1 -an -f null -
    peer+=("$(( ($(date +%s%N) - s) / 1000000 ))")
  done
done
mo=$(printf '%s\n' "${ours[@]}" | median)
ms=$(printf '%s\n' "${startat[@]}" | median)
mp=$(printf '%s\n' "${peer[@]}" | median)
mw=$(printf '%s\n' "${painter[@]}" | median)
wo=$(printf '%s\n' "${ours[@]}" | sort -g | tail -1)
echo "seek in the open player: median $mo ms, worst $wo ms (${#ours[@]} seeks)"
echo "fresh player started at T: median $ms ms"
echo "release after a drag, at once: median $(printf '%s\n' "${drag0[@]}" | median) ms (${#drag0[@]} seeks)"
echo "the window's painter (its decoder) to the picture at T: median $mw ms (${#painter[@]} seeks)"
echo "release after a drag held 300 ms: median $(printf '%s\n' "${drag300[@]}" | median) ms, worst $(printf '%s\n' "${drag300[@]}" | sort -g | tail -1) ms (${#drag300[@]} seeks)"
echo "ffmpeg -ss T -i F -frames:v 1: median $mp ms"
awk -v a="$mo" -v b="$ms" -v w="$mw" -v p="$mp" \
  'BEGIN {printf "ratio open player / ffmpeg %.2f, fresh player / ffmpeg %.2f, painter / ffmpeg %.2f\n", a/p, b/p, w/p}'

echo "== play 30 s on processors 0 and 1 (processor seconds, wall seconds)"
for ((r = 0; r < 3; ++r)); do
  o=$(taskset -c 0,1 "$BIN" play "$F" 30)
  n=$(taskset -c 0,1 "$BIN" play "$F" 30 nopaint)
  w=$(taskset -c 0,1 "$BIN" play "$F" 30 painter)
  m=$(cpu taskset -c 0,1 mpv --no-config --really-quiet --vo=null --ao=null --length=30 "$F")
  echo "ours:         $o"
  echo "ours unpainted: $n"
  echo "painter's way: $w"
  echo "mpv:          cpu ${m% *} wall ${m#* }"
  awk -v o="$(sed 's/.*cpu \([0-9.]*\).*/\1/' <<<"$o")" -v n="$(sed 's/.*cpu \([0-9.]*\).*/\1/' <<<"$n")" \
    -v m="${m% *}" 'BEGIN {printf "ratio ours/mpv %.2f (unpainted %.2f)\n", o/m, n/m}'
done

echo "== picture against sound on SDL's own drivers"
SYNC="$MEDIA_DIR/sync_flash60.mp4"
if [[ ! -s $SYNC ]]; then
  ffmpeg -nostdin -v error -y -f lavfi -i color=c=black:s=160x120:r=25:d=60 -f lavfi -i color=c=white:s=160x120:r=25:d=60 \
    -f lavfi -i "aevalsrc='if(lt(mod(t,1),0.04),0.8*sin(2*PI*1000*t),0)':s=48000:d=60" \
    -filter_complex "[0][1]overlay=enable='lt(mod(t,1),0.04)'[v]" -map "[v]" -map 2 \
    -c:v libx264 -g 50 -pix_fmt yuv420p -c:a aac -b:a 128k "$SYNC"
fi
echo "disk:  $(SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null "$BIN" sync "$SYNC")"
echo "dummy: $(SDL_AUDIODRIVER=dummy "$BIN" sync "$SYNC")"
