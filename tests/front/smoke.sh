#!/usr/bin/env bash
# Smoke test of the real desktop app: starts it under a virtual X server, holds an
# arrow key, takes two screenshots and checks that both views are drawn (not flat)
# and that the picture moves, zooms to 2x and checks the window grew and the views
# are drawn at their new places, opens the inspector at 1x and checks its table,
# then quits with Ctrl+Q, discards the unsaved changes it is asked about and expects
# a clean exit. Last, a measuring run neither reads nor changes the user's settings.
# Usage: smoke.sh PATH-TO-ZELVO
set -euo pipefail
app=$1
if [ -z "${ZELVO_SMOKE_DISPLAY:-}" ]; then
  exec env ZELVO_SMOKE_DISPLAY=1 xvfb-run -a -s "-screen 0 1700x1400x24" "$0" "$@"
fi
export QT_QPA_PLATFORM=xcb
work=$(mktemp -d)
export XDG_CONFIG_HOME=$work/config  # no settings of an earlier run
"$app" >"$work/log" 2>&1 &
pid=$!
cleanup() {
  kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "smoke: $*" >&2
  cat "$work/log" >&2 || true
  exit 1
}

wid=$(timeout 30 xdotool search --sync --onlyvisible --name '^Zelvo$' | head -1) || fail "no window"
[ -n "$wid" ] || fail "no window"
xdotool windowfocus --sync "$wid" 2>/dev/null || true
sleep 1
xdotool keydown Up
sleep 0.5
import -window "$wid" "$work/one.png"
sleep 0.7
xdotool keyup Up
import -window "$wid" "$work/two.png"

# Regions well inside each view: the terrain view (512 x 512) fills the left of the
# window under the menu bar, the map view (256 x 256) stands to its right.
spread() { convert "$1" -crop "$2" +repage -format '%[fx:standard_deviation]' info:; }
for shot in one two; do
  terrain=$(spread "$work/$shot.png" 200x200+160+180)
  map=$(spread "$work/$shot.png" 150x150+580+80)
  awk -v t="$terrain" -v m="$map" 'BEGIN { exit !(t > 0.02 && m > 0.02) }' ||
    fail "$shot: a view is blank (terrain spread $terrain, map spread $map)"
done
changed=$(compare -metric AE "$work/one.png" "$work/two.png" null: 2>&1 || true)
[ "${changed%% *}" != "0" ] || fail "the picture did not change between the screenshots"

# Zoom 2x: the views are twice as large, the terrain view 1024 pixels across.
xdotool key ctrl+alt+2
sleep 1
width=$(xdotool getwindowgeometry --shell "$wid" | sed -n 's/^WIDTH=//p')
[ "$width" -ge $((2 * (512 + 256))) ] || fail "zoom 2: the window is $width pixels wide"
import -window "$wid" "$work/zoom.png"
terrain=$(spread "$work/zoom.png" 300x300+700+600)
map=$(spread "$work/zoom.png" 300x300+1150+200)
awk -v t="$terrain" -v m="$map" 'BEGIN { exit !(t > 0.02 && m > 0.02) }' ||
  fail "zoom 2: a view is blank where it should stand (terrain spread $terrain, map spread $map)"

# Back to 1x with the inspector: its dock stands right of the views and the window
# grows to hold it; the selection ring and the table show.
xdotool key ctrl+alt+1
sleep 0.5
xdotool key ctrl+shift+i
sleep 1
inspected=$(xdotool getwindowgeometry --shell "$wid" | sed -n 's/^WIDTH=//p')
[ "$inspected" -ge 900 ] || fail "inspector: the window is $inspected pixels wide"
import -window "$wid" "$work/inspector.png"
table=$(spread "$work/inspector.png" 200x200+$((512 + 6 + 256 + 40))+150)
awk -v t="$table" 'BEGIN { exit !(t > 0.02) }' || fail "inspector: the table is blank (spread $table)"

# The world ran since it started, so quitting asks about the unsaved changes first.
xdotool key ctrl+q
question=$(timeout 10 xdotool search --sync --onlyvisible --name '^Unsaved Changes$' | head -1) ||
  fail "Ctrl+Q did not ask about the unsaved changes"
xdotool windowfocus --sync "$question" 2>/dev/null || true
sleep 0.3
xdotool key alt+d
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "Ctrl+Q did not quit"
wait "$pid" || fail "exit status $?"
# A measuring run at the fastest speed, then one at the default, with settings that
# ask for 4x: the first leaves them as they were, the second runs at 1x all the same.
printf '[General]\nspeed=4\n' >"$work/config/Zelvo/Zelvo.conf"
cp "$work/config/Zelvo/Zelvo.conf" "$work/settings-before"
fastest=$("$app" --measure 1 --fastest 2>>"$work/log") || fail "--measure --fastest: exit status $?"
plain=$("$app" --measure 1 2>>"$work/log") || fail "--measure: exit status $?"
grep -q ' speed=0$' <<<"$fastest" || fail "--measure --fastest: $fastest"
grep -q ' speed=1$' <<<"$plain" || fail "--measure read the user's speed: $plain"
cmp -s "$work/settings-before" "$work/config/Zelvo/Zelvo.conf" || fail "--measure changed the user's settings"

echo "smoke: both views drawn, $changed pixels changed, zoom 2 window $width pixels wide, with the inspector $inspected"
