#!/usr/bin/env bash
# Runs a command on a virtual X server of its own (a free display Xvfb picks), under a small
# window manager, and stops both afterwards. Everything is bounded in time.
set -u
tmp=$(mktemp -d)
xvfb= wm=
cleanup() {
  [[ -n $wm ]] && kill "$wm" 2>/dev/null
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
  [[ -s $tmp/display ]] && break
  sleep 0.1
done
[[ -s $tmp/display ]] || { echo "Xvfb did not start:" >&2; cat "$tmp/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(tr -d '\n' <"$tmp/display")"

openbox --sm-disable >"$tmp/wm.log" 2>&1 &
wm=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' ||
  { echo "the window manager did not start:" >&2; cat "$tmp/wm.log" >&2; exit 1; }

QT_QPA_PLATFORM=xcb timeout --kill-after=10 240 "$@"
