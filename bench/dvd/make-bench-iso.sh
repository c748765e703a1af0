#!/usr/bin/env bash
# A PAL disc of five title sets (8, 12, 20, 60 and 15 s; the 60 s one is the main movie) as a
# folder and an ISO image, in OUT (default /tmp/bench-dvd). Made once; kept while this script
# is unchanged.
set -euo pipefail
OUT=$(realpath -m "${1:-/tmp/bench-dvd}")
STAMP=$(sha1sum "$0" | cut -c1-16)
[[ -f "$OUT/stamp" && $(cat "$OUT/stamp") == "$STAMP" ]] && exit 0
rm -rf "$OUT"
mkdir -p "$OUT/work"
cd "$OUT/work"
secs=(8 12 20 60 15)
for i in 0 1 2 3 4; do
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=720x576:rate=25" -f lavfi -i "sine=f=$((300 + 100 * i)):sample_rate=48000" \
    -t "${secs[$i]}" -target pal-dvd -aspect 16:9 -vf "noise=alls=20:allf=t" -b:v 6000k -c:a ac3 -b:a 192k \
    -threads 2 "t$i.mpg" &
done
wait
{
  echo '<dvdauthor dest="../disc"><vmgm/>'
  for i in 0 1 2 3 4; do
    echo "<titleset><titles><video format=\"pal\" aspect=\"16:9\"/><audio lang=\"en\"/><pgc><vob file=\"t$i.mpg\"/></pgc></titles></titleset>"
  done
  echo '</dvdauthor>'
} >disc.xml
VIDEO_FORMAT=PAL dvdauthor -x disc.xml >dvdauthor.log 2>&1
genisoimage -quiet -dvd-video -V BENCH_DISC -o ../disc.iso ../disc
cd "$OUT"
rm -rf work
echo "$STAMP" >stamp
