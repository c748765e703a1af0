#!/usr/bin/env bash
# Runs a command on a virtual X server of its own (a free display Xvfb picks), under a small
# window manager, and stops both afterwards. Everything is bounded in time; a start that fails
# (a busy machine, a display taken meanwhile) is tried again twice.
set -u
tmp=$(mktemp -d)
xvfb= wm=
stop_x() {
  [[ -n $wm ]] && kill "$wm" 2>/dev/null
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  xvfb= wm=
}
trap 'stop_x; rm -rf "$tmp"' EXIT

# Polls `check` every 0.1 s for at most 10 s.
within_10s() {
  for _ in $(seq 100); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

start_x() {
  : >"$tmp/display"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
  xvfb=$!
  within_10s test -s "$tmp/display" || return 1
  export DISPLAY=":$(tr -d '\n' <"$tmp/display")"
  within_10s xprop -root -len 0 _NET_SUPPORTED >/dev/null 2>&1 || return 1
  openbox --sm-disable >"$tmp/wm.log" 2>&1 &
  wm=$!
  within_10s wm_up || return 1
  # Both still running: the display is ours, and the manager on it is ours.
  kill -0 "$xvfb" 2>/dev/null && kill -0 "$wm" 2>/dev/null
}

for try in 1 2 3; do
  start_x && break
  echo "try $try: no X server with a window manager on ${DISPLAY:-?}:" >&2
  cat "$tmp/xvfb.log" "$tmp/wm.log" >&2 2>/dev/null
  stop_x
  [[ $try == 3 ]] && exit 1
done

QT_QPA_PLATFORM=xcb timeout --kill-after=10 240 "$@"
