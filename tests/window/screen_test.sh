#!/usr/bin/env bash
# The screen test, in a real X server (Xvfb, started here through xvfb-run):
# 1. the test game opens its window; arrow keys sent with xdotool must move
#    the ship the right way; D makes the game write its framebuffer, which
#    must equal a capture of the window pixel for pixel; a left click stops
#    the run (ClickToStop) and the game goes on; closing the window ends it.
# 2. the demo opens its window, is steered a little and ends when closed.
# 3. without a display the runner says so and fails; a window destroyed by
#    another client, and natively a client killed (xkill), end the run with
#    its statistics and a word on what happened.
# No timing is asserted: every wait is for something to happen, with a
# generous limit.
#   screen_test.sh WORKDIR [wine] WINDOW_GAME KXRUN
# With wine, both run under Wine in a prefix of the test's own, whose desktop
# process starts on this X server. Exits 77 (skipped) only when the X server
# tools are missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$1
shift
under=()
if [ "$1" = wine ]; then
  under=(wine)
  shift
fi
game=$1
kxrun=$2

for tool in xvfb-run xdotool import compare python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "screen_test: skipped: $tool is missing (scripts/install-deps.sh installs it)"
    exit 77
  fi
done

if [ -z "${KX_SCREEN_TEST_X:-}" ]; then
  export KX_SCREEN_TEST_X=1
  exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$0" "$work" "${under[@]}" "$game" \
    "$kxrun"
fi

rm -rf "$work"
mkdir -p "$work"
pid=
cleanup() {
  if [ -n "$pid" ]; then kill -9 "$pid" 2>/dev/null || true; fi
  if [ ${#under[@]} -gt 0 ]; then wineserver -k >/dev/null 2>&1 || true; fi
}
trap cleanup EXIT

if [ ${#under[@]} -gt 0 ]; then
  # A desktop process started without a display (as for the other tests'
  # prefix) would show no window, so this prefix is the test's own.
  export WINEDEBUG=-all WINEPREFIX=$work/../screen_test_wine
  mkdir -p "$WINEPREFIX"
  wineserver -k >/dev/null 2>&1 || true
  wineboot -i >/dev/null 2>&1 || true
fi

log=
fail() {
  echo "screen_test: FAIL: $*"
  if [ -n "$log" ]; then
    echo "--- output of the program:"
    cat "$log" "$log.err" 2>/dev/null || true
  fi
  exit 1
}

# The program's output so far, without the carriage returns of Windows.
output() { tr -d '\r' <"$log"; }

# Waits until a line of the output matches, while the program runs.
wait_for() {  # pattern seconds
  local deadline=$((SECONDS + $2))
  until output | grep -q -- "$1"; do
    [ $SECONDS -lt $deadline ] || return 1
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.2
  done
}

# The X window of a title, once it has appeared, while the program runs.
find_window() {  # title seconds
  local deadline=$((SECONDS + $2)) id
  while [ $SECONDS -lt $deadline ] && kill -0 "$pid" 2>/dev/null; do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.5
  done
  return 1
}

# Starts a program and waits for its window. One whose window has not come
# after a minute is started again, twice at most; one that has ended fails.
launch() {  # title log command...
  local title=$1 attempt
  log=$2
  shift 2
  for attempt in 1 2 3; do
    "$@" >"$log" 2>"$log.err" &
    pid=$!
    if window=$(find_window "$title" 60); then return 0; fi
    kill -0 "$pid" 2>/dev/null || fail "$title ended before it showed a window"
    echo "screen_test: no window of $title after a minute (attempt $attempt)"
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  fail "$title showed no window"
}

# Waits for the program to end and checks its exit status (0 unless told).
finish() {  # what [status]
  local status=0 deadline=$((SECONDS + 60))
  while kill -0 "$pid" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || fail "$1 did not end"
    sleep 0.2
  done
  wait "$pid" || status=$?
  pid=
  [ $status = "${2:-0}" ] || fail "$1 ended with status $status"
}

focus() {  # window
  xdotool mousemove --window "$1" 40 40 windowfocus "$1" >/dev/null 2>&1 || true
}

moves() { output | grep -c '^player' || true; }

# The ship's last position, as "x y".
position() {
  local line
  line=$(output | grep '^player' | tail -1)
  [[ $line =~ ^player\ (-?[0-9]+)\ (-?[0-9]+)$ ]] || fail "no position in '$line'"
  echo "${BASH_REMATCH[1]} ${BASH_REMATCH[2]}"
}

# Waits until the ship has been still for a second.
settle() {
  local count
  count=$(moves)
  for _ in $(seq 60); do
    sleep 1
    [ "$(moves)" = "$count" ] && return 0
    count=$(moves)
  done
  fail "the ship never stopped"
}

# Holds a key down until the ship has moved a few steps, then lets it go
# and checks the way it went.
steer() {  # window key dx dy
  local before x0 y0 x1 y1 deadline
  before=$(moves)
  read -r x0 y0 <<<"$(position)"
  deadline=$((SECONDS + 30))
  xdotool keydown "$2"
  until [ "$(moves)" -ge $((before + 5)) ]; do
    if [ $SECONDS -ge $deadline ]; then
      xdotool keyup "$2"
      fail "$2 did not move the ship"
    fi
    sleep 0.5
    focus "$1"
  done
  xdotool keyup "$2"
  settle
  read -r x1 y1 <<<"$(position)"
  local sx=$(((x1 > x0) - (x1 < x0))) sy=$(((y1 > y0) - (y1 < y0)))
  [ "$sx $sy" = "$3 $4" ] || fail "$2 moved the ship from $x0,$y0 to $x1,$y1"
  echo "screen_test: $2 moved the ship from $x0,$y0 to $x1,$y1"
}

# Compares the window on the screen with the framebuffer the game wrote, a
# few times over while the last frame may still be on its way to the screen.
compare_capture() {  # x y width height
  local different=
  for _ in 1 2 3 4 5; do
    sleep 1
    import -window root -crop "$3x$4+$1+$2" +repage "$work/capture.ppm"
    different=$(compare -metric AE "$work/framebuffer.ppm" "$work/capture.ppm" \
      "$work/difference.png" 2>&1 || true)
    if [ "$different" = 0 ]; then
      echo "screen_test: the window shows the framebuffer, all $(($3 * $4)) pixels equal"
      return 0
    fi
  done
  fail "the window differs from the framebuffer in $different pixels (see $work/difference.png)"
}

# 1. The test game.
launch window_game "$work/game.log" "${under[@]}" "$game" "$work/framebuffer.ppm"
wait_for '^shown at' 60 || fail "the game did not say where its window is"
shown=$(output | grep '^shown at' | head -1)
[[ $shown =~ ^shown\ at\ (-?[0-9]+)\ (-?[0-9]+)\ ([0-9]+)\ ([0-9]+)$ ]] ||
  fail "no place in '$shown'"
read -r left top width height <<<"${BASH_REMATCH[*]:1}"
focus "$window"
wait_for '^player' 30 || fail "the game did not start"

steer "$window" Right 1 0
steer "$window" Down 0 1
steer "$window" Left -1 0
steer "$window" Up 0 -1

xdotool keydown d
wait_for '^dumped' 30 || fail "D did not make the game write its framebuffer"
xdotool keyup d
# The pointer away from the window, so that no cursor can cover a pixel.
xdotool mousemove 1020 760
compare_capture "$left" "$top" "$width" "$height"

xdotool mousemove --window "$window" 40 40 mousedown 1
wait_for '^stopped' 30 || { xdotool mouseup 1; fail "a left click did not stop the run"; }
xdotool mouseup 1
echo "screen_test: a left click stopped the run"
steer "$window" Right 1 0

python3 "$here/close_window.py" "$window"
wait_for '^closed' 30 || fail "closing the window did not end the game"
finish "the game"
echo "screen_test: closing the window ended the game"

# 2. The demo.
launch "KXSpriteSurface600 demo" "$work/demo.log" "${under[@]}" "$kxrun" --game demo --window --out "$work/demo"
focus "$window"
xdotool keydown Right
sleep 1
xdotool keyup Right
python3 "$here/close_window.py" "$window"
finish "the demo"
output | grep -q '^frames: [1-9]' || fail "the demo played no frame"
echo "screen_test: the demo played $(output | sed -n 's/^frames: \([0-9]*\).*/\1/p') frames" \
  "and ended when its window was closed"

# 3. Without a display.
log=$work/nodisplay.log
status=0
env -u DISPLAY "${under[@]}" "$kxrun" --game demo --window --frames 2 --out "$work/nodisplay" \
  >"$log" 2>"$log.err" || status=$?
[ $status != 0 ] || fail "without a display the runner ended with status 0"
tr -d '\r' <"$log.err" | grep -q 'no display: set DISPLAY or run under xvfb-run' ||
  fail "without a display the runner did not say so"
echo "screen_test: without a display the runner says so and ends with status $status"

# A window that another client destroys, or natively whose client is killed
# (under Wine the X connection's loss ends the process inside Wine's X
# driver, before the program can speak).
ways=(destroy)
if [ ${#under[@]} = 0 ]; then ways+=(kill); fi
for way in "${ways[@]}"; do
  launch "KXSpriteSurface600 demo" "$work/lost-$way.log" "${under[@]}" "$kxrun" --game demo --window \
    --out "$work/lost-$way"
  wait_for '^game: demo' 30 || fail "the demo did not start"
  sleep 1
  if [ "$way" = destroy ]; then
    python3 "$here/close_window.py" "$window" --destroy
  else
    xdotool windowkill "$window"
  fi
  finish "the demo whose window was taken away ($way)" 1
  output | grep -q '^frames: [1-9]' || fail "no statistics after the window was taken away ($way)"
  tr -d '\r' <"$log.err" | grep -q '^kxrun: the window was lost: ' ||
    fail "no word of the window's loss ($way)"
  echo "screen_test: $(tr -d '\r' <"$log.err" | grep '^kxrun: the window was lost')," \
    "after $(output | sed -n 's/^frames: \([0-9]*\).*/\1/p') frames"
done
