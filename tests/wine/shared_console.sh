# Consoles shared with other programs: two copies of the tool on one
# console hold one dialogue at a time, and a program that
# gives the tool a screen buffer nobody sees still gets the prompt on the
# one on display.
. "$(dirname "$0")/common.sh"
cp "$LAUNCHER_EXE" launcher.exe
count_on_screen() { screen | tr -d '\n' | grep -oF -- "$1" | wc -l; }

# Two copies on one console: the first started with `start /b`, the second
# two seconds later, once the first asks. The second asks only when the
# first has had its answer, or has gone: killed at its prompt, it leaves its
# turn behind.
two_copies_in_pane() {
  make_volume a.pgd 3000 damaged_block
  make_volume b.pgd 3000 damaged_block
  cp a.pgd a.orig
  cp b.pgd b.orig
  start_command_in_pane "'$WINE64' cmd /c 'start /b VolumeSalvager.exe a.pgd & ping -n 3 127.0.0.1 > nul & VolumeSalvager.exe b.pgd'"
}
repaired() {  # volume
  { head -c 3000 "$1.orig"; repaired_block_of "$1.orig" 3000; } > "$1.want"
  cmp -s "$1.pgd" "$1.want"
}
for first in answered killed; do
  two_copies_in_pane
  if ! wait_screen "$PROMPT_TEXT" 30; then
    fail "two copies, first $first: no prompt: $(screen)"
    continue
  fi
  sleep 5  # the second has started and is waiting
  expect_eq "two copies, first $first: one prompt at a time" 1 "$(count_on_screen "$PROMPT_TEXT")"
  if [ "$first" = answered ]; then
    tmux_cmd send-keys n
    wait_screen "Restore Aborted." 10 || fail "two copies, first $first: n answered nothing: $(screen)"
  else
    pkill -9 -f -x '.*VolumeSalvager.exe a.pgd'
  fi
  sleep 3
  expect_eq "two copies, first $first: then the second asks" 2 "$(count_on_screen "$PROMPT_TEXT")"
  press_until Y "Restoring..Ok." && pass "two copies, first $first: Y answers the second" ||
    fail "two copies, first $first: second: $(screen)"
  sleep 1
  cmp -s a.pgd a.orig && pass "two copies, first $first: first volume unchanged" ||
    fail "two copies, first $first: first volume changed"
  repaired b && pass "two copies, first $first: second volume repaired" ||
    fail "two copies, first $first: second volume is not the repair"
done

# Standard output on a screen buffer that is not shown: the prompt and the
# answer are shown on the one on display, and the key answers.
make_volume vol.pgd 3000 damaged_block
cp vol.pgd vol.orig
start_command_in_pane "'$WINE64' ./launcher.exe inactive_buffer VolumeSalvager.exe vol.pgd"
if wait_screen "$PROMPT_TEXT" 30; then
  pass "inactive buffer: the prompt is on display"
  sleep 0.5
  press_until Y "${PROMPT_TEXT}Y" && pass "inactive buffer: the answer is on display" ||
    fail "inactive buffer: $(screen)"
  wait_screen "exit=0" 10 && pass "inactive buffer: exit 0" || fail "inactive buffer: $(screen)"
  repaired vol && pass "inactive buffer: repaired" || fail "inactive buffer: not the repair"
else
  fail "inactive buffer: no prompt on display: $(screen)"
fi

finish
