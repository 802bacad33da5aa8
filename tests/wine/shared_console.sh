# Consoles shared with other programs: two copies of the tool started
# together on one console hold one dialogue at a time, and a program that
# gives the tool a screen buffer nobody sees still gets the prompt on the
# one on display.
. "$(dirname "$0")/common.sh"
cp "$LAUNCHER_EXE" launcher.exe
count_on_screen() { screen | tr -d '\n' | grep -oF -- "$1" | wc -l; }

# Two copies, one started with `start /b`: one prompt, answered by one key;
# then the other's prompt, answered by the next.
make_volume a.pgd 3000 damaged_block
make_volume b.pgd 3000 damaged_block
cp a.pgd a.orig
cp b.pgd b.orig
start_command_in_pane "'$WINE64' cmd /c 'start /b VolumeSalvager.exe a.pgd & VolumeSalvager.exe b.pgd'"
if wait_screen "$PROMPT_TEXT" 30; then
  sleep 3
  expect_eq "two copies: one prompt at a time" 1 "$(count_on_screen "$PROMPT_TEXT")"
  tmux_cmd send-keys n
  if wait_screen "Restore Aborted." 10 && sleep 3; then
    expect_eq "two copies: n answers one, then the other asks" 2 "$(count_on_screen "$PROMPT_TEXT")"
    press_until Y "Restoring..Ok." && pass "two copies: Y answers the second" ||
      fail "two copies: second: $(screen)"
  else
    fail "two copies: n answered nothing: $(screen)"
  fi
  sleep 1
  changed=0
  declined=0
  for volume in a b; do
    { head -c 3000 $volume.orig; repaired_block_of $volume.orig 3000; } > $volume.want
    cmp -s $volume.pgd $volume.want && changed=$((changed + 1))
    cmp -s $volume.pgd $volume.orig && declined=$((declined + 1))
  done
  expect_eq "two copies: one volume repaired, one left alone" "1 1" "$changed $declined"
  expect_eq "two copies: one answer each" 1 "$(count_on_screen 'Restore Aborted.')"
else
  fail "two copies: no prompt: $(screen)"
fi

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
  { head -c 3000 vol.orig; repaired_block_of vol.orig 3000; } > vol.want
  cmp -s vol.pgd vol.want && pass "inactive buffer: repaired" || fail "inactive buffer: not the repair"
else
  fail "inactive buffer: no prompt on display: $(screen)"
fi

finish
