#!/usr/bin/env bash
# Reruns the fault cases of the conversion issue against a built brindle-cli: broken and odd
# sources, stop signals mid-batch, merges into every joinable container of the catalogue, and a
# long batch with few file descriptors. It makes every file it needs itself.
#   bench/faults/rerun.sh [BUILD_DIR]      (default: build)
set -u
build=${1:-build}
cli_src="$build/app/brindle-cli"
[ -x "$cli_src" ] || { echo "no $cli_src" >&2; exit 2; }
work=$(mktemp -d /tmp/brindle-faults.XXXXXX)
trap 'rm -rf "$work"' EXIT
prog="$work/prog"
mkdir -p "$prog" "$work/src"
cp "$cli_src" "$prog/"
cp "$(dirname "$cli_src")/format.dat" "$prog/"
cli() { (cd "$prog" && ./brindle-cli "$@"); }
ff() { ffmpeg -v error -y "$@"; }
s="$work/src"

# ---- sources --------------------------------------------------------------------------------
ff -f lavfi -i testsrc=size=320x240:rate=25:duration=3 -f lavfi -i sine=duration=3 -c:v libx264 -preset veryfast \
   -c:a aac -shortest -movflags +faststart "$s/good.mp4"
ff -f lavfi -i testsrc=size=320x240:rate=30:duration=2 -c:v libx264 -preset veryfast "$s/rate30.mp4"
ff -f lavfi -i sine=duration=3 -c:a pcm_s16le "$s/good.wav"
ff -f lavfi -i sine=duration=2 -c:a libmp3lame "$s/tone.mp3"
size=$(stat -c %s "$s/good.mp4")
head -c $((size / 5)) "$s/good.mp4" >"$s/truncated.mp4"
head -c 44 "$s/good.wav" >"$s/header-only.wav"
python3 - "$s" <<'PY'
import os, random, sys
d = sys.argv[1]
data = bytearray(open(os.path.join(d, "good.mp4"), "rb").read())
random.seed(7)
for i in range(200):
    p = random.randrange(len(data) // 4, len(data))
    data[p] ^= 0xFF
open(os.path.join(d, "flipped.mp4"), "wb").write(data)
z = bytearray(open(os.path.join(d, "good.mp4"), "rb").read())
z[len(z) // 3: len(z) // 3 + 4096] = bytes(4096)
open(os.path.join(d, "zeroed.mp4"), "wb").write(z)
open(os.path.join(d, "text.mp4"), "w").write("not a video\n")
PY
mkdir -p "$s/folder.mp4"
mkfifo "$s/fifo.mp4"
cp "$s/good.mp4" "$s/$(printf 'line\nbreak.mp4')"
cp "$s/good.mp4" "$s/$(printf '%0250d' 0 | tr 0 n).mp4"

printf '%-34s %6s  %s\n' "case" "status" "what was said (first line)"
report() { printf '%-34s %6s  %s\n' "$1" "$2" "$(echo "$3" | grep -v '^\[' | grep -v '^Profile' | head -1 | cut -c1-110)"; }

out="$work/out"
for f in good.mp4 truncated.mp4 header-only.wav flipped.mp4 zeroed.mp4 text.mp4 folder.mp4 fifo.mp4 /dev/null \
         missing.mp4 "$(printf 'line\nbreak.mp4')" "$(printf '%0250d' 0 | tr 0 n).mp4"; do
    path="$s/$f"; [ "$f" = /dev/null ] && path=/dev/null
    msg=$(cli --profile 1 --output "$out" "$path" 2>&1 >/dev/null); st=$?
    report "$(printf '%s' "$f" | tr '\n' '?' | cut -c1-30)" "$st" "$msg"
done
msg=$(cli --profile 1 --output "$out" "$s/folder.mp4" "$s/good.mp4" 2>&1 >/dev/null); st=$?
report "folder beside a good file" "$st" "$msg"
msg=$(cd "$s" && "$prog/brindle-cli" --profile 1 --output "$out/dup" good.mp4 ./good.mp4 folder.mp4/../good.mp4 2>&1 >/dev/null); st=$?
report "x ./x dir/../x" "$st" "$(echo "$msg" | grep -v 'is a folder')"
cli --profile 0 --output "$out/r30" "$s/rate30.mp4" >/dev/null 2>&1
report "30 fps, MP4 H.264 (-1 rate)" "$?" "$(ffprobe -v error -select_streams v -count_frames -show_entries stream=nb_read_frames,r_frame_rate -of csv=p=0 "$out"/r30/*)"

# ---- signals ----------------------------------------------------------------------------------
ff -f lavfi -i testsrc=size=640x480:rate=25:duration=40 -f lavfi -i sine=duration=40 -c:v libx264 -preset veryfast \
   -c:a aac -shortest "$s/long.mp4"
ff -f lavfi -i testsrc=size=160x120:rate=25:duration=1 -f lavfi -i sine=duration=1 -c:v mpeg4 -c:a aac -shortest "$s/quick.avi"
printf '[Setup]\r\nSound=1\r\n' >"$prog/Se001.ini"
for sig in INT TERM HUP KILL; do
    o="$work/sig$sig"
    (cd "$prog" && exec ./brindle-cli --profile 1 --batch 1 --output "$o" "$s/quick.avi" "$s/long.mp4" >"$work/sig.out" 2>&1) &
    pid=$!
    for _ in $(seq 1 600); do grep -q "done  quick.avi" "$work/sig.out" 2>/dev/null && break; sleep 0.05; done
    sleep 0.5
    kill -$sig $pid; wait $pid; st=$?
    left=$(cd "$o" && for f in *; do printf '%s(%s) ' "$f" "$(stat -c %s "$f")"; done)
    report "SIG$sig after the first task" "$st" "left: $left"
done
rm -f "$prog/Se001.ini"

# ---- merges -------------------------------------------------------------------------------------
ff -f lavfi -i testsrc=size=320x240:rate=25:duration=1 -f lavfi -i sine=duration=1 -c:v libx264 -preset veryfast \
   -c:a aac -shortest "$s/m1.mp4"
cp "$s/m1.mp4" "$s/m2.mp4"
ff -f lavfi -i sine=duration=1 -c:a libmp3lame "$s/a1.mp3"
cp "$s/a1.mp3" "$s/a2.mp3"
joined=0; failed=0; total=0
while IFS=$'\t' read -r index page name; do
    srcs=("$s/m1.mp4" "$s/m2.mp4"); [ "$page" = Audio ] && srcs=("$s/a1.mp3" "$s/a2.mp3")
    o="$work/merge$index"
    msg=$(cli --merge --profile "$index" --output "$o" "${srcs[@]}" 2>&1 >/dev/null); st=$?
    total=$((total + 1))
    n=$(ls "$o" 2>/dev/null | wc -l)
    if [ $st -eq 0 ] && [ "$n" -eq 1 ]; then joined=$((joined + 1)); else
        failed=$((failed + 1)); report "merge $index $name" "$st" "$(echo "$msg" | grep -i 'merge failed\|error' | head -1) [files: $n]"; fi
done < <(cli --list-profiles | sort -t$'\t' -k3 -u)
echo "merges: $joined of $total profiles joined into one file; $failed did not"
msg=$(cli --merge --profile 0 --output "$work/mixed" "$s/m1.mp4" "$s/a1.mp3" 2>&1 >/dev/null); st=$?
report "merge video + audio-only (MP4)" "$st" "$(echo "$msg" | grep -i 'merge failed' | head -1) [files: $(ls "$work/mixed" | wc -l)]"

# ---- descriptors ----------------------------------------------------------------------------------
mkdir -p "$work/many"
ff -f lavfi -i sine=duration=0.3 -ac 1 -c:a libmp3lame -b:a 32k "$work/tick.mp3"
for i in $(seq 1 300); do cp "$work/tick.mp3" "$work/many/t$i.mp3"; done
(cd "$prog" && ulimit -n 128 && ./brindle-cli --profile 23 --output "$work/manyout" "$work"/many/*.mp3 >/dev/null 2>"$work/many.err"); st=$?
report "300 tasks, ulimit -n 128" "$st" "converted $(ls "$work/manyout" | wc -l) of 300; $(grep -c 'Too many open files' "$work/many.err") refused for descriptors"
