# Started from Explorer (double-click, drag-and-drop, a shortcut) the tool
# has a console window of its own, which closes when it exits; it waits for
# a key then, so that the outcome can be read (console_window.sh shows it in
# a real window). It waits only where the window can be seen: Wine run from
# a terminal (a tmux pane) hosts the console in the terminal, with a hidden
# window; the tool asks there (alone_on_terminal.sh) but never waits to
# close, as the terminal stays. From cmd.exe nothing waits either.
. "$(dirname "$0")/common.sh"

CLOSE_PROMPT='Press any key to close this window.'

# Alone on a console whose window nobody sees: no wait, no hint.
make_volume sound.pgd 3000 sound_block
for case in "|exit=41" "sound.pgd|exit=0"; do
  IFS='|' read -r volume ended <<< "$case"
  start_alone_in_pane "$volume"
  if wait_screen "$ended" 30; then
    screen | grep -qF "$CLOSE_PROMPT" && fail "alone, no window seen [$volume]: close prompt shown" ||
      pass "alone, no window seen [$volume]: ends at once, $ended"
  else
    fail "alone, no window seen [$volume]: $(screen)"
  fi
done

# From cmd.exe the console is shared: no wait, no hint.
start_in_pane ""
if wait_screen "exit=41" 30; then
  screen | grep -qF "$CLOSE_PROMPT" && fail "from cmd.exe: close prompt shown" ||
    pass "from cmd.exe: ends at once"
else
  fail "from cmd.exe: $(screen)"
fi

# Standard output in a file: the prompt and the answer still reach the
# console, and the file holds exactly the tool's usual output.
for answer in Y n; do
  make_volume vol.pgd 3000 damaged_block
  start_in_pane "vol.pgd > log.txt"
  if ! wait_screen "$PROMPT_TEXT" 30; then
    fail "output to a file, $answer: no prompt on the console: $(screen)"
    continue
  fi
  if [ "$answer" = Y ]; then
    letter=Y
    logged="$ASKED"$'Y\nRestoring..Ok.|'
  else
    letter=N
    logged="$ASKED"$'N\nRestore Aborted.\n|'
  fi
  press_until "$answer" "${PROMPT_TEXT}${letter}" &&
    pass "output to a file, $answer: prompt and answer on the console" ||
    fail "output to a file, $answer: $(screen)"
  wait_screen "exit=0" 10 || fail "output to a file, $answer: did not end: $(screen)"
  log=$(cat log.txt; echo x)
  expect_eq "output to a file, $answer: the file's bytes" "$logged" "$(after_banner "${log%x}")"
done

finish
