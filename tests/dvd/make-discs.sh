#!/usr/bin/env bash
# Builds the test discs once into OUT (kept between runs while this script is unchanged):
#   pal/     PAL folder, label BRINDLE_PAL, and pal.iso of it:
#            VTS_01 720x576 16:9, AC-3 "en" + MP2 "de", subpictures "fr" + "es" (spumux), a menu
#            VOB over 4 MiB
#            VTS_02 704x576 4:3, LPCM "ja", 31 chains, the longest one in the middle
#            VTS_03 352x576 16:9 under 4 MiB (not a title)
#   ntsc/    NTSC folder, label BRINDLE_NTSC, and ntsc.iso of it:
#            VTS_01 720x480 4:3, AC-3 "fr", two titles (chains) whose title VOB is cut into three
#            part files at sector boundaries, the longer title starting inside part 2
#   whole/   PAL folder, label BRINDLE_WHOLE, and whole.iso of it, all 352x288:
#            VTS_01 three chains of 4, 8 and 12 s (tones of 500, 700, 900 Hz), each restarting the
#            clock, the longest last
#            VTS_02 one 16 s title cut into parts of about 6, 6 and 3 MB (the last under 4 MiB)
set -euo pipefail
OUT=$(realpath -m "$1")
SELF=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
STAMP=$(sha1sum "$SELF" | cut -c1-16)
if [[ -f "$OUT/stamp" && $(cat "$OUT/stamp") == "$STAMP" ]]; then
  exit 0
fi
rm -rf "$OUT"
mkdir -p "$OUT/work"
cd "$OUT/work"

enc() { # name size rate seconds aspect target input-args... -- output-args...
  local name=$1 size=$2 rate=$3 secs=$4 aspect=$5 target=$6
  shift 6
  local in=()
  while [[ $1 != -- ]]; do in+=("$1"); shift; done
  shift
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=$size:rate=$rate" "${in[@]}" -t "$secs" \
    -target "$target" -s "$size" -aspect "$aspect" -vf "noise=alls=40:allf=t" \
    -b:v ${RATE:-8000k} -minrate ${RATE:-8000k} -maxrate ${RATE:-8000k} -bufsize 1835k -threads 2 "$@" "$name"
}
sine() { echo -f lavfi -i "sine=f=$1:sample_rate=48000"; }

# PAL pieces (made side by side; each is small).
enc pal1.mpg 720x576 25 6 16:9 pal-dvd $(sine 440) $(sine 660) -- -map 0:v -map 1:a -map 2:a \
  -c:a:0 ac3 -c:a:1 mp2 -b:a 192k &
enc menu.mpg 720x576 25 5 16:9 pal-dvd $(sine 330) -- -c:a ac3 &
enc short.mpg 704x576 25 0.4 4:3 pal-dvd $(sine 550) -- -c:a pcm_s16be &
enc long.mpg 704x576 25 6 4:3 pal-dvd $(sine 550) -- -c:a pcm_s16be &
enc tiny.mpg 352x576 25 1 16:9 pal-dvd $(sine 770) -- -c:a ac3 &
# NTSC pieces.
enc ntscA.mpg 720x480 30000/1001 5 4:3 ntsc-dvd $(sine 440) -- -c:a ac3 &
enc ntscB.mpg 720x480 30000/1001 10 4:3 ntsc-dvd $(sine 880) -- -c:a ac3 &
# Pieces of the whole-title disc.
for s in 4 8 12; do
  enc chain$s.mpg 352x288 25 $s 4:3 pal-dvd $(sine $((300 + 50 * s))) -- -c:a ac3 &
done
RATE=7300k enc parts.mpg 352x288 25 16 4:3 pal-dvd $(sine 660) -- -c:a ac3 &
wait

# Two subpicture streams on the wide title, a box near the bottom of the picture.
ffmpeg -nostdin -v error -y -f lavfi -i "color=c=black:s=720x576,format=rgb24" \
  -vf "drawbox=x=200:y=480:w=320:h=40:color=white:t=fill" -frames:v 1 sub.png
for s in 0 1; do
  echo "<subpictures format=\"PAL\"><stream><spu start=\"00:00:0$((s + 1)).00\" end=\"00:00:0$((s + 3)).00\"" \
    "image=\"sub.png\" transparent=\"000000\" force=\"yes\"/></stream></subpictures>" >spu$s.xml
done
spumux -s 0 spu0.xml <pal1.mpg 2>spumux0.log | spumux -s 1 spu1.xml >pal1s.mpg 2>spumux1.log
mv pal1s.mpg pal1.mpg

{
  echo '<dvdauthor dest="../pal"><vmgm/>'
  echo '<titleset><menus><video format="pal" aspect="16:9"/><pgc><vob file="menu.mpg"/></pgc></menus>'
  echo '<titles><video format="pal" aspect="16:9"/><audio lang="en"/><audio lang="de"/>'
  echo '<subpicture lang="fr"/><subpicture lang="es"/>'
  echo '<pgc><vob file="pal1.mpg"/></pgc></titles></titleset>'
  echo '<titleset><titles><video format="pal" aspect="4:3"/><audio lang="ja"/>'
  for i in $(seq 1 31); do
    if [[ $i == 16 ]]; then echo '<pgc><vob file="long.mpg"/></pgc>'; else echo '<pgc><vob file="short.mpg"/></pgc>'; fi
  done
  echo '</titles></titleset>'
  echo '<titleset><titles><video format="pal" aspect="16:9"/><audio lang="it"/>'
  echo '<pgc><vob file="tiny.mpg"/></pgc></titles></titleset>'
  echo '</dvdauthor>'
} >pal.xml
{
  echo '<dvdauthor dest="../ntsc"><vmgm/>'
  echo '<titleset><titles><video format="ntsc" aspect="4:3"/><audio lang="fr"/>'
  echo '<pgc><vob file="ntscA.mpg"/></pgc><pgc><vob file="ntscB.mpg"/></pgc>'
  echo '</titles></titleset></dvdauthor>'
} >ntsc.xml
{
  echo '<dvdauthor dest="../whole"><vmgm/>'
  echo '<titleset><titles><video format="pal" aspect="4:3"/><audio lang="en"/>'
  echo '<pgc><vob file="chain4.mpg"/></pgc><pgc><vob file="chain8.mpg"/></pgc><pgc><vob file="chain12.mpg"/></pgc>'
  echo '</titles></titleset>'
  echo '<titleset><titles><video format="pal" aspect="4:3"/><audio lang="en"/>'
  echo '<pgc><vob file="parts.mpg"/></pgc></titles></titleset>'
  echo '</dvdauthor>'
} >whole.xml
VIDEO_FORMAT=PAL dvdauthor -x pal.xml >dvdauthor-pal.log 2>&1
VIDEO_FORMAT=PAL dvdauthor -x whole.xml >dvdauthor-whole.log 2>&1
VIDEO_FORMAT=NTSC dvdauthor -x ntsc.xml >dvdauthor-ntsc.log 2>&1

# Cut the NTSC title VOB into three parts; part 1 ends 100 sectors before the second title.
vob=../ntsc/VIDEO_TS/VTS_01_1.VOB
total=$(($(stat -c %s "$vob") / 2048))
first=$(($(stat -c %s ntscA.mpg) / 2048 - 100))
second=$(((total - first) / 2))
dd if="$vob" of=p1 bs=2048 count=$first status=none
dd if="$vob" of=p2 bs=2048 skip=$first count=$second status=none
dd if="$vob" of=p3 bs=2048 skip=$((first + second)) status=none
mv p1 ../ntsc/VIDEO_TS/VTS_01_1.VOB
mv p2 ../ntsc/VIDEO_TS/VTS_01_2.VOB
mv p3 ../ntsc/VIDEO_TS/VTS_01_3.VOB

# Cut the 16 s title into three parts, the last of 1465 sectors (3,000,320 bytes).
vob=../whole/VIDEO_TS/VTS_02_1.VOB
total=$(($(stat -c %s "$vob") / 2048))
last=1465
first=$(((total - last) / 2))
dd if="$vob" of=p1 bs=2048 count=$first status=none
dd if="$vob" of=p2 bs=2048 skip=$first count=$((total - last - first)) status=none
dd if="$vob" of=p3 bs=2048 skip=$((total - last)) status=none
mv p1 ../whole/VIDEO_TS/VTS_02_1.VOB
mv p2 ../whole/VIDEO_TS/VTS_02_2.VOB
mv p3 ../whole/VIDEO_TS/VTS_02_3.VOB

genisoimage -quiet -dvd-video -V BRINDLE_PAL -o ../pal.iso ../pal
genisoimage -quiet -dvd-video -V BRINDLE_NTSC -o ../ntsc.iso ../ntsc
genisoimage -quiet -dvd-video -V BRINDLE_WHOLE -o ../whole.iso ../whole
cd "$OUT"
rm -rf work
echo "$STAMP" >stamp
