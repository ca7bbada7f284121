#!/usr/bin/env bash
# A windowed session under a virtual display, played with real X input events
# (xdotool): the mouse through the menu, the test ads' close button, in the
# first level the gas pedal held with the mouse while a key steers, the arrow
# keys, Escape for the pause panel, the window unmapped and mapped again
# (background, foreground), home through the pause panel, and in the ox-cart
# level its press-and-hold buttons (held, slid off, held by the Left key,
# held into the pause panel), all recorded with --record. The recording is then replayed headless from an
# empty data directory: it must pass its own checks (the scene and every
# stored value at the end) and write the same scene, store, analytics and ad
# records as the session, frame for frame.
#
#   xvfb-run -a -s "-screen 0 1600x900x24" record_replay.sh FARM UI_LOCATOR CONTENT WORK
set -euo pipefail
FARM=$1 LOCATOR=$2 CONTENT=$3 WORK=$4
rm -rf "$WORK"
mkdir -p "$WORK"
cd "$WORK"

fail() {
  echo "FAILED: $*" >&2
  [ -f rec.scn ] && { echo "--- the recording" >&2; cat rec.scn >&2; }
  exit 1
}

# ---- where the controls are, from headless runs to the same panels
cat > menu.scn <<'EOF'
set LevelsUnlockedCottonMode 4
waitfor scene MainMenu 30
waitfor traced ad "app-open closed" 10
EOF
cat > garage.scn <<'EOF'
set LevelsUnlockedCottonMode 4
waitfor scene MainMenu 30
waitfor traced ad "app-open closed" 10
press @MainMenuManager.playButton
waitfor shown @MainMenuManager.vehicleSelectionPanel 5
EOF
cat > modes.scn <<'EOF'
set LevelsUnlockedCottonMode 4
waitfor scene MainMenu 30
waitfor traced ad "app-open closed" 10
press @MainMenuManager.playButton
waitfor shown @MainMenuManager.vehicleSelectionPanel 5
press @MainMenuManager.playButtonVehicleSelection
waitfor shown @MainMenuManager.modeSelectionPanel 5
waitfor traced ad "interstitial closed" 10
EOF
{ cat modes.scn; printf 'press name:mode_cotton\nwaitfor shown @MainMenuManager.levelSelectionPanel 5\n'; } > levels.scn
{ cat levels.scn; printf 'press name:level0\nwaitfor scene GamePlay 60\nwait 1\nwaitfor shown @GameManager.vehicleCanvas 20\nmark paused\npress @GameManager.pauseButtonGamePlay\nwaitfor traced ad "interstitial closed" 10\n'; } > paused.scn
{ cat levels.scn; printf 'press name:level4\nwaitfor scene GamePlay 60\nwait 1\nwaitfor shown @GameManager.vehicleCanvas 20\n'; } > cart.scn
at() {  # at STATE NAME: "X Y" of the control NAME (the last part of its path)
  "$LOCATOR" "$CONTENT" "$1.scn" | awk -v n="$2" '{ k = split($1, p, "/"); if (p[k] == n) { print $2, $3; exit } }'
}
PLAY=$(at menu play_button); ADCLOSE=$(at menu ad-close); GARAGE_PLAY=$(at garage garage_play)
COTTON=$(at modes mode_cotton); LEVEL0=$(at levels level0); LEVEL4=$(at levels level4)
RESUME=$(at paused resume_button); HOME=$(at paused home_pause)
FORWARD=$(at cart cart_buttons_forward); RIGHT=$(at cart cart_buttons_right)
for p in PLAY ADCLOSE GARAGE_PLAY COTTON LEVEL0 LEVEL4 RESUME HOME FORWARD RIGHT; do
  [ -n "${!p}" ] || fail "no position for $p"
done
GAS="1175 592"  # the gas pedal of the on-screen driving controls, bottom right

# ---- a session that starts with coins and cash saved by an earlier one
printf 'set Coins 5000\nset Cash 300\nset LevelsUnlockedCottonMode 4\nwait 0.1\n' > saved.scn
"$FARM" --scenario saved.scn --data-dir win > /dev/null 2>&1 || fail "cannot prepare the saved values"

"$FARM" --record rec.scn --trace win.jsonl --data-dir win > farm.out 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
count() {
  local n
  n=$(grep -c -- "$1" win.jsonl 2>/dev/null) || true
  echo "${n:-0}"
}
# wait_for TEXT N: until the trace holds N records with TEXT (30 s at most)
wait_for() {
  for _ in $(seq 300); do
    [ "$(count "$1")" -ge "$2" ] && return 0
    if ! kill -0 $pid 2>/dev/null; then
      if grep -q "cannot open a window" farm.out; then
        echo "SKIPPED: $(grep "cannot open a window" farm.out)"
        exit 0
      fi
      cat farm.out >&2
      fail "the game ended while waiting for '$1'"
    fi
    sleep 0.1
  done
  fail "no '$1' in the trace after 30 s"
}
wait_for '"name":"MainMenu"' 1
wid=$(xdotool search --sync --pid $pid | head -1)
[ -n "$wid" ] || fail "no window"
click() { xdotool mousemove --window "$wid" $1 click 1; sleep 0.2; }
# Until no full-screen ad covers the game: the player closes each one.
closed=0
settle() {
  local shown gone
  for _ in $(seq 300); do
    shown=$(($(count '"text":"interstitial show"') + $(count '"text":"app-open show"')))
    gone=$(($(count '"text":"interstitial closed"') + $(count '"text":"app-open closed"')))
    if [ "$shown" -eq "$gone" ]; then
      sleep 0.2
      return 0
    fi
    if [ "$shown" -gt "$closed" ]; then
      sleep 0.3
      click "$ADCLOSE"
      closed=$shown
    fi
    sleep 0.1
  done
  fail "a full-screen ad stayed up for 30 s"
}

wait_for 'app-open show' 1
settle                                    # the player closes the ad
click "$PLAY"
sleep 0.5
small='"text":"banner show 320x50"'  # the menu's own banner comes back with a panel
shown=$(count "$small")
click "$GARAGE_PLAY"
wait_for 'interstitial show' 1
settle
wait_for "$small" $((shown + 1))         # the mode panel is up
sleep 0.2
click "$COTTON"
sleep 0.5
click "$LEVEL0"                           # its interstitial runs to the end
wait_for '"name":"GamePlay"' 1
wait_for 'level_start0' 1
sleep 0.2
xdotool mousemove --window "$wid" $GAS mousedown 1
sleep 0.5
xdotool keydown Left; sleep 0.3; xdotool keyup Left
sleep 0.2
xdotool mouseup 1
xdotool keydown Up; sleep 0.4; xdotool keydown Right; sleep 0.3; xdotool keyup Right Up
sleep 0.2
xdotool windowunmap --sync "$wid"; sleep 0.3; xdotool windowmap --sync "$wid"
xdotool windowfocus --sync "$wid"         # no window manager gives it back the keyboard
sleep 0.5
settle                                    # the app-open ad of the return
xdotool key Escape                        # the pause panel (and maybe an interstitial)
wait_for 'level_pause0' 1
settle
click "$HOME"
wait_for '"name":"MainMenu"' 2
settle
click "$PLAY"
sleep 0.5
shown=$(count "$small")
click "$GARAGE_PLAY"
settle
wait_for "$small" $((shown + 1))
sleep 0.2
click "$COTTON"
sleep 0.5
click "$LEVEL4"
wait_for '"name":"GamePlay"' 2
wait_for 'level_start4' 1
sleep 0.2
xdotool mousemove --window "$wid" $FORWARD mousedown 1; sleep 0.5; xdotool mouseup 1
xdotool mousemove --window "$wid" $RIGHT mousedown 1; sleep 0.3
xdotool mousemove --window "$wid" 640 300; sleep 0.2; xdotool mouseup 1   # slid off
xdotool keydown Left; sleep 0.3; xdotool keyup Left                       # a key holds the cart's left button
xdotool mousemove --window "$wid" $FORWARD mousedown 1; sleep 0.3
xdotool key Escape; sleep 0.3; xdotool mouseup 1                          # held into the pause
wait_for 'level_pause4' 1
settle
click "$RESUME"
wait_for 'level_resume4' 1
sleep 0.3
kill -TERM $pid                           # the player closes the game
wait $pid || fail "the session exited with $?"
trap - EXIT

# ---- what the recording holds
for line in '^seed [0-9]' '^set Coins 5000$' '^set Cash 300$' '^wait [0-9.]*  # frame ' '^press path:' \
            '^ads close$' '^controls path:' '^app background$' '^app foreground$' '^expect scene ' \
            '^expect store SelectedMode 0$' '^down path:.*/cart_buttons_forward$' '^up path:.*/cart_buttons_right$' \
            '^down path:.*/cart_buttons_left$' '^up path:.*/cart_buttons_left$'; do
  grep -q -- "$line" rec.scn || fail "the recording has no line matching '$line'"
done
grep -q '^controls path:[^ ]* 1 ' rec.scn || fail "the gas pedal held with the mouse is not in the recording"
grep -q '^controls path:.* 1 [-0-9.]*$' rec.scn || fail "the Up key is not in the recording"

# ---- the replay
"$FARM" --scenario rec.scn --data-dir replay --trace replay.jsonl > replay.out 2>&1 || {
  cat replay.out >&2
  fail "the replay exited with $?"
}
tail -1 replay.out | grep -q ' passed, 0 failed$' || fail "the replay's checks: $(tail -1 replay.out)"
# The set-up lines' own writes (frame 0) restore what the session started from.
kinds='"kind":"(scene|store|analytics|ad)"'
grep -E "$kinds" win.jsonl | grep -v '"frame":0,"kind":"store"' > win.kinds
grep -E "$kinds" replay.jsonl | grep -v '"frame":0,"kind":"store"' > replay.kinds
diff win.kinds replay.kinds > kinds.diff || { cat kinds.diff >&2; fail "the replay's records differ from the session's"; }
echo "replayed $(grep -c . rec.scn) recorded lines to the same $(grep -c . win.kinds) scene, store, analytics and ad records"
