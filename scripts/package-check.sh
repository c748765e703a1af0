#!/usr/bin/env bash
# Checks the Debian package as the system and a user would meet it: bash scripts/package-check.sh
# [BUILD_DIR]. Makes the package (scripts/package.sh), checks it with the desktop's and Debian's own
# tools, unpacks it into a temporary root and runs the installed brindle-cli there as an
# unprivileged user whose home and XDG folders are temporary: it converts a clip, lists the
# profiles, reads a DVD image and converts one of its titles, completes a profile name in bash and zsh,
# and must write nothing outside that user's folders. Needs root (to become that user).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=$(realpath -m "${1:-${BUILD_DIR:-build}}")
start=$SECONDS
fail() {
  echo "package check: $*" >&2
  exit 1
}
# A step that fails without a word of its own (a validator whose report goes to /dev/null) still
# says which it was.
trap 'echo "package check: failed at line $LINENO: $BASH_COMMAND" >&2' ERR
[[ $(id -u) -eq 0 ]] || fail "run as root: the installed program is run as another, unprivileged user"

deb=$(bash scripts/package.sh "$BUILD_DIR")
echo "package: $deb"

# The package as Debian sees it: errors fail, warnings are shown (README explains those left).
lintian --fail-on error --tag-display-limit 0 "$deb" 2> >(grep -v 'running with root privileges' >&2)

work=$(mktemp -d -t brindle-package-check.XXXXXX)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
root=$work/root
dpkg -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/brindle.desktop"
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml >/dev/null
for page in brindle brindle-cli; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [[ -z $warnings ]] || fail "manual page $page: $warnings"
done
bash -n "$root/usr/share/bash-completion/completions/brindle-cli"
zsh -n "$root/usr/share/zsh/vendor-completions/_brindle-cli"
for size in 16 22 24 32 48 64 128 256; do
  [[ -s $root/usr/share/icons/hicolor/${size}x$size/apps/brindle.png ]] || fail "no ${size}px icon"
done

# Sources, readable by the user.
media=$work/media
mkdir "$media"
ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=f=440 -t 3 \
  -c:v libx264 -c:a aac "$media/clip one.mp4"
bash tests/dvd/make-discs.sh "$BUILD_DIR/dvd-discs"
cp "$BUILD_DIR/dvd-discs/whole.iso" "$media/"
chmod -R a+rX "$media"

# A user of its own (an id no account uses, so whatever it owns afterwards, this run made) with
# everything it may write in one folder.
uid=64123
user=$work/user
mkdir -p "$user/home" "$user/config" "$user/cache" "$user/data" "$user/run"
chown -R "$uid:$uid" "$user"
chmod 700 "$user/run"
touch "$work/marker"
as_user() ( # in the user's home: the checkout's folder may be closed to it
  cd "$user/home" && setpriv --reuid=$uid --regid=$uid --clear-groups --no-new-privs -- env -i PATH="$root/usr/bin:/usr/bin:/bin" \
    HOME="$user/home" XDG_CONFIG_HOME="$user/config" XDG_CACHE_HOME="$user/cache" XDG_DATA_HOME="$user/data" \
    XDG_RUNTIME_DIR="$user/run" LC_ALL=C.UTF-8 "$@"
)

as_user brindle-cli --version | head -1 | grep -q '^brindle-cli (Quillmoor Brindle) ' || fail "--version"
profiles=$(as_user brindle-cli --list-profiles)
[[ $(head -1 <<<"$profiles") == $'0\tVideo\tMP4 Video (H.264)' ]] || fail "--list-profiles: $(head -1 <<<"$profiles")"
(($(wc -l <<<"$profiles") > 100)) || fail "--list-profiles lists $(wc -l <<<"$profiles") profiles"

# A clip into the default output folder, the videos folder's Brindle.
as_user brindle-cli --profile "MP4 Video (MPEG-4)" "$media/clip one.mp4" >"$work/convert.txt" 2>&1 ||
  fail "converting a clip ended with $?: $(cat "$work/convert.txt")"
outputs=("$user/home/Videos/Brindle"/*.mp4)
[[ -f ${outputs[0]} ]] || fail "no output in ~/Videos/Brindle: $(cat "$work/convert.txt")"
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "${outputs[0]}")
awk -v d="$duration" 'BEGIN { exit !(d > 2.8 && d < 3.3) }' || fail "the output lasts $duration s"
grep -q "^Default=1" "$user/config/brindle/Se001.ini" || fail "the chosen profile was not stored"

# A DVD image: its titles, then one of them converted.
titles=$(as_user brindle-cli --dvd "$media/whole.iso" 2>&1) || fail "listing the DVD titles ended with $?: $titles"
grep -q $'^1\t00:00:' <<<"$titles" || fail "DVD titles: $titles"
as_user brindle-cli --dvd "$media/whole.iso" --title 1 --profile "MP3 Audio" >"$work/dvd.txt" 2>&1 ||
  fail "converting a DVD title ended with $?: $(cat "$work/dvd.txt")"
compgen -G "$user/home/Videos/Brindle/*.mp3" >/dev/null || fail "no title converted: $(cat "$work/dvd.txt")"

# Tab completion of a profile name, as bash offers it with the installed files.
completion=$(as_user bash -c 'source /usr/share/bash-completion/bash_completion
  source "$1/usr/share/bash-completion/completions/brindle-cli"
  COMP_WORDS=(brindle-cli --profile "MKV\ V"); COMP_CWORD=2; COMP_LINE="${COMP_WORDS[*]}"; COMP_POINT=${#COMP_LINE}
  _brindle_cli brindle-cli "MKV\ V" --profile; printf "%s\n" "${COMPREPLY[@]}"' _ "$root") ||
  fail "bash completion ended with $?: $completion"
grep -qx 'MKV Video (H.264)' <<<"$completion" || fail "bash completion gave: $completion"
# And in zsh, typed into an interactive shell on a pseudo-terminal.
completion=$(as_user timeout 30 zsh -f -c 'zmodload zsh/zpty
  zpty z zsh -f -i
  zpty -w z "PS1=; fpath=($1/usr/share/zsh/vendor-completions \$fpath); autoload -Uz compinit; compinit -u -D; print READY"
  zpty -r z line "*READY*"; zpty -r z line "*READY*"
  zpty -w -n z "brindle-cli --profile MKV\\ Video\\ \\(H.2"$'"'"'\t'"'"'
  zpty -r z line "*\\)*" && print -r -- "$line"' _ "$root" 2>&1 | tr -d '\r') ||
  fail "zsh completion ended with $?: $completion"
grep -qF 'MKV\ Video\ \(H.264\)' <<<"$completion" || fail "zsh completion gave: $completion"

# Nothing written outside the user's folders (its home holds the output folder), and nothing
# changed in the installed tree.
stray=$(find / /tmp /var/tmp /dev/shm -xdev \( -path /proc -o -path "$user" \) -prune -o -uid $uid \
  -newer "$work/marker" -print 2>/dev/null | sort -u)
[[ -z $stray ]] || fail "written outside the user's folders: $stray"
changed=$(find "$root" -newer "$work/marker")
[[ -z $changed ]] || fail "the installed tree changed: $changed"
echo "package check passed in $((SECONDS - start)) s; the user's files:"
(cd "$user" && find . -type f | sort)
