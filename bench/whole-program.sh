#!/usr/bin/env bash
# whole-program.sh - brindle-cli itself, as a user runs it, against the ffmpeg command that writes
# the same output and, where it can write the format, against HandBrakeCLI.
#
# Per row brindle-cli converts once with --show-options; the ffmpeg command is derived from the
# options it printed (the same encoders, rates, sizes, threads and streams), and HandBrakeCLI is
# given the same encoder, rate, size, frame rate, threads and key interval. Then, per processor
# count, all sides run held to the first N processors (taskset), one warm-up each, then PAIRS
# rounds whose order rotates; every figure is a whole process (/usr/bin/time): the ratios wall
# and processor time (user + system) ours / peer are taken round by round and their median
# printed, with the peak resident memory of each side. Outputs are checked: duration and frame
# count of each side, for a stream copy whether the packets are the same, for an encode the PSNR
# of ours against ffmpeg's paired frame by frame (by index).
#
# Usage: bench/whole-program.sh [BUILD_DIR]               (default ./build)
#   CPUS       processor counts to hold the programs to (default "10 15", capped at nproc)
#   PAIRS      counted rounds per row (default 5)
#   ROWS       which rows (default all: copy mp3a mp3b webma webmb h264b phonea phoneb 3g2a 3g2b list
#              help)
#   MEDIA_DIR  sources (default /tmp/bench-media), made by make-media.sh when missing
#   TABLE      also write the table (markdown) to this file
set -euo pipefail

BUILD_DIR=${1:-build}
CLI=$(realpath -m "$BUILD_DIR/app/brindle-cli")
CPUS=${CPUS:-"10 15"}
PAIRS=${PAIRS:-5}
ROWS=${ROWS:-"copy mp3a mp3b webma webmb h264b phonea phoneb 3g2a 3g2b list help"}
MEDIA_DIR=${MEDIA_DIR:-/tmp/bench-media}
HERE=$(cd "$(dirname "$0")" && pwd)
[[ -x $CLI ]] || { echo "build brindle-cli first: cmake --build $BUILD_DIR --target brindle-cli" >&2; exit 1; }
for tool in ffmpeg ffprobe taskset python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool not found" >&2; exit 1; }
done
[[ -s $MEDIA_DIR/a_1080p30_h264_aac.mp4 ]] || MEDIA_DIR=$MEDIA_DIR bash "$HERE/make-media.sh" >/dev/null
A=$MEDIA_DIR/a_1080p30_h264_aac.mp4
B=$MEDIA_DIR/b_720p25_mpeg4_mp3.avi
HB=$(command -v HandBrakeCLI || true)

WORK=$(mktemp -d /tmp/whole-program.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
# The program's settings and outputs live in a home of their own, so a run changes nothing of the user's.
export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config XDG_DATA_HOME=$WORK/home/.local/share
mkdir -p "$HOME"

# The row's profile (by name: the catalogue's numbers move when profiles are added) and source.
row_job() {
  case $1 in
  copy) echo "$A MP4 Video (H.264)" ;; mp3a) echo "$A MP3 Audio" ;; mp3b) echo "$B MP3 Audio" ;;
  webma) echo "$A WebM Video" ;; webmb) echo "$B WebM Video" ;; h264b) echo "$B MP4 Video (H.264)" ;;
  phonea) echo "$A Android phone 1280x720" ;; phoneb) echo "$B Android phone 1280x720" ;;
  3g2a) echo "$A 3G2 Video" ;; 3g2b) echo "$B 3G2 Video" ;;
  esac
}

# ffmpeg's words for the engine's options (one argument a line): the engine's own short forms
# spelled out; a picture filter or rate has no meaning for a copied stream.
to_ffmpeg() {
  python3 - "$1" <<'EOF'
import shlex, sys
a = shlex.split(sys.argv[1])
copy = any(a[i] == "-c:v" and a[i + 1] == "copy" for i in range(len(a) - 1))
out, i = [], 0
while i < len(a):
    o = a[i]
    v = a[i + 1] if i + 1 < len(a) else ""
    if o in ("-astrict", "-vstrict"):
        out += ["-strict:" + o[1], v]; i += 2; continue
    if o == "-vol":
        out += ["-af", "volume=%g" % (int(v) / 256)]; i += 2; continue
    if copy and o in ("-vf", "-r"):
        i += 2; continue
    out.append(o); i += 1
print("\n".join(out))
EOF
}

opt_value() { # $1 options, $2 option: its value
  python3 -c 'import shlex,sys; a=shlex.split(sys.argv[1]); print(next((a[i+1] for i in range(len(a)-1) if a[i]==sys.argv[2]), ""))' "$1" "$2"
}

# One timed run: wall user sys maxrss(KB) into $WORK/t.$2; $1 = name of the command array.
timed() {
  local -n cmd=$1
  /usr/bin/time -f "%e %U %S %M" -o "$WORK/t.$2" taskset -c "$MASK" "${cmd[@]}" >/dev/null 2>"$WORK/err.$2" ||
    { echo "  $2 failed:" >&2; tail -3 "$WORK/err.$2" >&2; return 1; }
}

median() { sort -g | awk '{v[NR]=$1} END {if (NR%2) print v[(NR+1)/2]; else printf "%.3f\n", (v[NR/2]+v[NR/2+1])/2}'; }

frames() { ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets -of csv=p=0 "$1" 2>/dev/null || true; }
duration() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1" 2>/dev/null | awk '{printf "%.2f", $1}'; }
# PSNR of $1 against $2, frame i against frame i.
paired_psnr() {
  ffmpeg -nostdin -hide_banner -v info -i "$1" -i "$2" -lavfi "[0:v]setpts=N[a];[1:v]setpts=N[b];[a][b]psnr=shortest=1" \
    -f null - 2>&1 |
    grep -o 'average:[0-9.inf]*' | cut -d: -f2 || true
}
same_packets() { # every stream's packets of $1 and $2
  cmp -s <(ffmpeg -nostdin -v error -i "$1" -map 0 -c copy -f framemd5 - | grep -v '^#') \
    <(ffmpeg -nostdin -v error -i "$2" -map 0 -c copy -f framemd5 - | grep -v '^#') && echo same || echo differ
}

fmt() { awk -v x="$1" 'BEGIN {printf "%.3f", x}'; }

LINES=()
add_line() { LINES+=("$1"); echo "$1"; }
add_line "| row | processors | ours / ffmpeg wall | ours / ffmpeg cpu | ours / HandBrakeCLI wall | ours / HandBrakeCLI cpu | peak MB ours / ffmpeg / HandBrake | check |"
add_line "|---|---|---|---|---|---|---|---|"

NPROC=$(nproc)
for n in $CPUS; do
  ((n > NPROC)) && n=$NPROC
  MASK=0-$((n - 1))
  for row in $ROWS; do
    HAS_HB=0 CHECK=""
    case $row in
    list)
      OURS=("$CLI" --list-profiles) FFM=(ffmpeg -hide_banner -encoders) ;;
    help)
      OURS=("$CLI" --help) FFM=(ffmpeg -hide_banner -h) ;;
    *)
      read -r src profile < <(row_job "$row")
      rm -rf "$WORK/ours" && mkdir -p "$WORK/ours"
      # The options the program builds under this processor count.
      taskset -c "$MASK" "$CLI" --show-options --profile "$profile" --output "$WORK/ours" "$src" >/dev/null 2>"$WORK/show"
      opts=$(sed -n 's/^Output options://p' "$WORK/show")
      ourfile=$(sed -n 's/^Output: //p' "$WORK/show")
      ext=${ourfile##*.}
      mapfile -t ffopts < <(to_ffmpeg "$opts")
      # The engine's -threads is the decoder's too, as ffmpeg's is when given before the input.
      inthreads=$(opt_value "$opts" -threads)
      FFOUT=$WORK/ffmpeg.$ext
      FFM=(ffmpeg -nostdin -hide_banner -loglevel error -y ${inthreads:+-threads "$inthreads"} -i "$src" "${ffopts[@]}" "$FFOUT")
      OURS=(sh -c 'rm -rf "$1" && exec "$2" --profile "$3" --output "$1" "$4"' sh "$WORK/ours" "$CLI" "$profile" "$src")
      venc=$(opt_value "$opts" -c:v)
      if [[ -n $HB && ( $venc == libx264 || $venc == libvpx ) ]]; then
        HAS_HB=1
        size=$(opt_value "$opts" -vf | sed -n 's/.*scale=\([0-9]*\):\([0-9]*\).*/\1 \2/p')
        read -r w h <<<"$size"
        rate=$(opt_value "$opts" -b:v) rate=${rate%k}
        fps=$(opt_value "$opts" -r)
        arate=$(opt_value "$opts" -b:a) arate=${arate%k}
        sr=$(opt_value "$opts" -ar)
        if [[ $venc == libx264 ]]; then
          threads=$(opt_value "$opts" -threads)
          # x264's key interval as ffmpeg leaves it (250), its threads as ours.
          HBV=(-f av_mp4 -e x264 --encoder-preset medium -x "keyint=250:threads=${threads:-$n}" -E av_aac)
          HBOUT=$WORK/hb.mp4
        else
          threads=$(opt_value "$opts" -threads:v)
          HBV=(-f av_webm -e VP8 --encopts "g=128:threads=${threads:-$n}" -E vorbis)
          HBOUT=$WORK/hb.webm
        fi
        HBC=("$HB" --crop 0:0:0:0 -i "$src" -o "$HBOUT" "${HBV[@]}" -b "$rate" -w "$w" -l "$h" --non-anamorphic
          -r "$fps" --cfr -B "$arate" -R "$(awk -v r="$sr" 'BEGIN {print r / 1000}')" -6 stereo)
      fi
      ;;
    esac
    SIDES=(ours ffm)
    ((HAS_HB)) && SIDES+=(hb)
    declare -A WALL=() CPU=() RSS=()
    run_side() { # $1 side, $2 counted (1) or warm-up (0)
      case $1 in ours) timed OURS ours ;; ffm) timed FFM ffm ;; hb) timed HBC hb ;; esac
      read -r w u s m <"$WORK/t.$1"
      if (($2)); then
        WALL[$1]+="$w " CPU[$1]+="$(awk -v u="$u" -v s="$s" 'BEGIN {print u + s}') " RSS[$1]+="$m "
      fi
    }
    for s in "${SIDES[@]}"; do run_side "$s" 0; done
    : >"$WORK/r.wall.ffm" && : >"$WORK/r.cpu.ffm" && : >"$WORK/r.wall.hb" && : >"$WORK/r.cpu.hb"
    for ((p = 0; p < PAIRS; p++)); do
      order=("${SIDES[@]:p%${#SIDES[@]}}" "${SIDES[@]:0:p%${#SIDES[@]}}")
      for s in "${order[@]}"; do run_side "$s" 1; done
    done
    ratios() { # $1 figure array name, $2 peer: the round-by-round ratios' median
      local -n fig=$1
      paste <(tr ' ' '\n' <<<"${fig[ours]}") <(tr ' ' '\n' <<<"${fig[$2]}") |
        awk 'NF == 2 && $2 > 0 {printf "%.4f\n", $1 / $2}' | median
    }
    maxof() { tr ' ' '\n' <<<"$1" | sort -g | tail -1 | awk '{printf "%.0f", $1 / 1024}'; }
    wf=$(fmt "$(ratios WALL ffm)") cf=$(fmt "$(ratios CPU ffm)")
    wh=– ch=– mh=–
    if ((HAS_HB)); then wh=$(fmt "$(ratios WALL hb)") ch=$(fmt "$(ratios CPU hb)") mh=$(maxof "${RSS[hb]}"); fi
    case $row in
    list | help) CHECK="–" ;;
    *)
      ours_file=$(find "$WORK/ours" -type f | head -1)
      CHECK="$(duration "$ours_file") s / $(duration "$FFOUT") s"
      [[ -n $venc ]] && CHECK+=", $(frames "$ours_file") / $(frames "$FFOUT") frames"
      if [[ $venc == copy || -z $venc ]]; then
        CHECK+=", packets $(same_packets "$ours_file" "$FFOUT")"
      else
        CHECK+=", PSNR ours vs ffmpeg by index $(paired_psnr "$ours_file" "$FFOUT") dB"
      fi
      if ((HAS_HB)); then
        CHECK+="; HandBrake $(duration "$HBOUT") s, $(frames "$HBOUT") frames"
      fi
      ;;
    esac
    add_line "| $row | $n | $wf | $cf | $wh | $ch | $(maxof "${RSS[ours]}") / $(maxof "${RSS[ffm]}") / $mh | $CHECK |"
    unset WALL CPU RSS
  done
done
echo
echo "processors $(nproc), load $(cut -d' ' -f1-3 /proc/loadavg), $PAIRS rounds per row"
if [[ -n ${TABLE:-} ]]; then printf '%s\n' "${LINES[@]}" >"$TABLE"; fi
