#!/usr/bin/env bash
# Draws the screenshots the AppStream metainfo shows (resources/desktop/screenshots/, published on the
# web site under /brindle/screenshots/) with the program's own screenshot tool:
#   bash scripts/screenshots.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
tool=$BUILD_DIR/src/app/mainwindow/brindle-screenshot
out=resources/desktop/screenshots
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clip() { # name source seconds
  ffmpeg -nostdin -v error -f lavfi -i "$2" -f lavfi -i sine=f=440 -t "$3" -c:v libx264 -c:a aac "$work/$1"
}
clip "Harbour at dawn.mp4" "testsrc2=size=1280x720:rate=25" 94
clip "Birthday party.mp4" "smptehdbars=size=1920x1080:rate=30" 252
clip "Garden tour.mp4" "mandelbrot=size=640x480:rate=25" 41
# A program folder of its own whose output folder is an installed copy's, so that the pictures show
# what users of the package see.
program=$work/program
mkdir "$program"
for f in "$BUILD_DIR"/app/*; do ln -s "$(realpath "$f")" "$program/"; done
rm -f "$program/Se001.ini" "$program/User.ini"
printf '[Setup]\r\nOutputDIR=/home/alex/Videos/Brindle/\r\n' >"$program/Se001.ini"
mkdir -p "$out"
files=("$work/Harbour at dawn.mp4" "$work/Birthday party.mp4" "$work/Garden tour.mp4")
QT_QPA_PLATFORM=offscreen "$tool" "$out/main.png" --demo --program-folder "$program" "${files[@]}"
QT_QPA_PLATFORM=offscreen "$tool" "$out/profiles.png" --picker --program-folder "$program" "${files[@]}"
QT_QPA_PLATFORM=offscreen "$tool" "$out/settings.png" --settings --program-folder "$program" "${files[@]}"
ls -l "$out"
