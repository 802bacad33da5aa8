# The .exe in a real Wine console window on a virtual X display, with keys
# typed into the window: Ctrl+C, NumLock and a look-alike letter at the
# prompt, Shift+Y held down through it; a window the tool owns alone waits for a fresh key to close, also
# after Shift+Y held down; a hidden window of its own never waits.
. "$(dirname "$0")/common.sh"

# A display of our own; Xvfb writes its number once it is ready.
exec 5> display.txt
"$XVFB_BIN" -displayfd 5 -screen 0 1024x768x24 -nolisten tcp > xvfb.log 2>&1 &
xvfb_pid=$!
exec 5>&-
for _ in $(seq 1 50); do [ -s display.txt ] && break; sleep 0.1; done
[ -s display.txt ] || { echo "FAIL: Xvfb did not start: $(cat xvfb.log)"; exit 1; }
export DISPLAY=":$(cat display.txt)"
# A prefix of its own: a Wine server already running for the shared one,
# started without a display by another test, would make consoles without
# windows.
# The shared prefix is copied once its server has written everything out.
"${WINE64%/*}/wineserver" -w 2>/dev/null || wineserver -w
cp -a "$WINEPREFIX" prefix
export WINEPREFIX=$PWD/prefix
trap '"${WINE64%/*}/wineserver" -k 2>/dev/null; kill $xvfb_pid 2>/dev/null; rm -rf "$work"' EXIT

# Runs `wine start /wait ARGS...` in the background: a new console window;
# done.txt receives the exit status.
start_window() {
  rm -f done.txt
  ( "$WINE64" start /wait "$@"; echo "$?" > done.txt ) > /dev/null 2>&1 &
}
ended() { [ -s done.txt ]; }
wait_end() {  # seconds
  local tries=$(($1 * 4))
  while ! ended && [ "$tries" -gt 0 ]; do sleep 0.25; tries=$((tries - 1)); done
  ended
}
# Types KEY into the newest window whose title matches NAME.
type_into() {  # name key
  local window
  window=$("$XDOTOOL_BIN" search --name "$1" 2>/dev/null | tail -1)
  [ -n "$window" ] || return 1
  "$XDOTOOL_BIN" windowfocus "$window" 2>/dev/null
  "$XDOTOOL_BIN" key "$2"
}
# The prompt is in the log once the tool has flushed it; it reads the key
# right after.
wait_log() {  # text seconds
  local tries=$(($2 * 4))
  while ! grep -qF -- "$1" log.txt 2>/dev/null && [ "$tries" -gt 0 ]; do sleep 0.25; tries=$((tries - 1)); done
  grep -qF -- "$1" log.txt 2>/dev/null
}

# Ctrl+C, a look-alike of Y (Ý) and, as the control that keys do arrive,
# Shift+Y; NumLock is no answer, so the Shift+Y after it repairs. Standard
# output goes to a log so that the test can see the prompt.
for case in "ctrl+c:declined" "Yacute:declined" "Num_Lock shift+y:repaired"; do
  key=${case%%:*}
  make_volume vol.pgd 3000 damaged_block
  cp vol.pgd vol.orig
  rm -f log.txt
  start_window cmd /c "VolumeSalvager.exe vol.pgd > log.txt"
  if ! wait_log "$PROMPT_TEXT" 60; then
    fail "$key: no prompt: $(cat log.txt 2>&1)"
    continue
  fi
  sleep 0.5
  for one in $key; do
    type_into 'cmd.exe' "$one" || fail "$key: no console window"
    [ "$one" = Num_Lock ] && { sleep 1; ended && fail "NumLock answered the prompt"; }
  done
  wait_end 20 || fail "$key: the tool did not end"
  log=$(cat log.txt; echo x)
  if [ "${case#*:}" = declined ]; then
    expect_eq "$key: declines" "$ASKED"$'N\nRestore Aborted.\n|' "$(after_banner "${log%x}")"
    cmp -s vol.pgd vol.orig && pass "$key: volume unchanged" || fail "$key: volume changed"
  else
    expect_eq "$key: repairs" "$ASKED"$'Y\nRestoring..Ok.|' "$(after_banner "${log%x}")"
    { head -c 3000 vol.orig; repaired_block_of vol.orig 3000; } > vol.want
    cmp -s vol.pgd vol.want && pass "$key: block rewritten" || fail "$key: not the repair"
  fi
  expect_eq "$key: status" 0 "$(cat done.txt 2>/dev/null)"
done

# Shift+Y pressed before the prompt shows and held down through it: the
# auto-repeat is no answer, however long it goes on; released, the next key
# answers.
make_volume vol.pgd 3000 damaged_block
cp vol.pgd vol.orig
rm -f log.txt
start_window cmd /c "ping -n 3 127.0.0.1 > nul & VolumeSalvager.exe vol.pgd > log.txt"
window=""
for _ in $(seq 1 40); do
  window=$("$XDOTOOL_BIN" search --name 'cmd.exe' 2>/dev/null | tail -1)
  [ -n "$window" ] && break
  sleep 0.25
done
"$XDOTOOL_BIN" windowfocus "$window" 2>/dev/null
"$XDOTOOL_BIN" keydown shift keydown y
if wait_log "$PROMPT_TEXT" 60; then
  sleep 4
  ended && fail "held Shift+Y: answered the prompt" || pass "held Shift+Y: no answer while held"
  cmp -s vol.pgd vol.orig && pass "held Shift+Y: volume unchanged while held" ||
    fail "held Shift+Y: volume changed"
else
  fail "held Shift+Y: no prompt: $(cat log.txt 2>&1)"
fi
"$XDOTOOL_BIN" keyup y keyup shift
sleep 0.5
type_into 'cmd.exe' n || fail "held Shift+Y: no console window"
wait_end 20 || fail "held Shift+Y: the tool did not end"
log=$(cat log.txt; echo x)
expect_eq "held Shift+Y: released, n declines" "$ASKED"$'N\nRestore Aborted.\n|' "$(after_banner "${log%x}")"
cmp -s vol.pgd vol.orig && pass "held Shift+Y: volume unchanged" || fail "held Shift+Y: volume changed"

# A volume dropped onto the .exe: a window of its own, which stays open
# until a key is pressed; the status is the outcome's.
make_volume sound.pgd 3000 sound_block
start_window VolumeSalvager.exe "Z:${PWD//\//\\}\\sound.pgd"
sleep 3
if ended; then
  fail "own window: closed without waiting for a key"
else
  pass "own window: waits for a key"
  for _ in 1 2 3 4 5; do
    type_into 'VolumeSalvager' x
    wait_end 3 && break
  done
  ended && pass "own window: a key closes it" || fail "own window: still open"
  expect_eq "own window: status" 0 "$(cat done.txt 2>/dev/null)"
fi

# A double-click (no volume) and two files dropped at once: usage, the
# drop hint (one volume file at a time), and a wait for a key.
grep -qaF "one volume file at a time" VolumeSalvager.exe && pass "drop hint: one file at a time" ||
  fail "drop hint does not say one file at a time"
make_volume a.pgd 3000 sound_block
for volumes in "" "a.pgd a.pgd"; do
  start_window VolumeSalvager.exe $volumes
  sleep 3
  if ended; then
    fail "[$volumes]: closed without waiting for a key"
    continue
  fi
  for _ in 1 2 3 4 5; do
    type_into 'VolumeSalvager' x
    wait_end 3 && break
  done
  expect_eq "[$volumes]: usage, a wait, then status" 41 "$(cat done.txt 2>/dev/null)"
done

# Shift+Y held down at the prompt of a window of its own: it repairs, and
# the window still waits for a fresh key press, so the outcome stays on
# screen; releasing the keys is no key press either.
make_volume held.pgd 3000 damaged_block
cp held.pgd held.orig
start_window VolumeSalvager.exe held.pgd
sleep 4
window=$("$XDOTOOL_BIN" search --name 'VolumeSalvager' 2>/dev/null | tail -1)
"$XDOTOOL_BIN" windowfocus "$window" 2>/dev/null
"$XDOTOOL_BIN" keydown shift keydown y
sleep 2
"$XDOTOOL_BIN" keyup y keyup shift
sleep 2
{ head -c 3000 held.orig; repaired_block_of held.orig 3000; } > held.want
cmp -s held.pgd held.want && pass "Shift+Y held: repaired" || fail "Shift+Y held: not the repair"
ended && fail "Shift+Y held: the window closed without a fresh key" ||
  pass "Shift+Y held: the window waits for a fresh key"
for _ in 1 2 3 4 5; do
  type_into 'VolumeSalvager' x
  wait_end 3 && break
done
expect_eq "Shift+Y held: a fresh key closes it, status" 0 "$(cat done.txt 2>/dev/null)"

# A hidden console of its own, made by a launcher: nobody can see it or type
# into it, so the tool never waits, at the prompt or before closing. Wine
# gives it the same window class as a console hosted by a terminal; it has
# a font to draw with, which a terminal's console has not.
cp "$LAUNCHER_EXE" launcher.exe
make_volume broken.pgd 3000 damaged_block
cp broken.pgd broken.orig
for case in "|41" "a.pgd|0" "broken.pgd|0"; do
  IFS='|' read -r volume want <<< "$case"
  started=$SECONDS
  timeout 60 "$WINE64" ./launcher.exe hidden VolumeSalvager.exe $volume < /dev/null > launched.txt 2>&1
  expect_eq "hidden window [$volume]: status" "exit=$want" "$(tr -d '\r' < launched.txt | tail -1)"
  [ $((SECONDS - started)) -lt 15 ] && pass "hidden window [$volume]: ended at once" ||
    fail "hidden window [$volume]: took $((SECONDS - started))s"
done
# The same console shared with cmd.exe, as a scheduler or a front end runs
# a command line: still nobody to answer, no wait.
for volume in a.pgd broken.pgd; do
  started=$SECONDS
  timeout 60 "$WINE64" ./launcher.exe hidden cmd /c VolumeSalvager.exe $volume < /dev/null > launched.txt 2>&1
  expect_eq "hidden window, from cmd.exe [$volume]: status" "exit=0" "$(tr -d '\r' < launched.txt | tail -1)"
  [ $((SECONDS - started)) -lt 15 ] && pass "hidden window, from cmd.exe [$volume]: ended at once" ||
    fail "hidden window, from cmd.exe [$volume]: took $((SECONDS - started))s"
done
cmp -s broken.pgd broken.orig && pass "hidden window: declined volume unchanged" ||
  fail "hidden window: volume changed"

finish
