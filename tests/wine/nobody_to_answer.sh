# Wine started straight from a terminal draws its console on the terminal
# and takes the console's keys from its own standard input. With standard
# input elsewhere (a file, a pipe, a `while read` loop) no key typed in the
# terminal can reach the tool: it declines at once, says why on standard
# error (its input is elsewhere), and never waits for a key nobody can
# type. And a copy killed at its prompt leaves the console raw: the next
# copy gives it back usable.
. "$(dirname "$0")/common.sh"
cp "$LAUNCHER_EXE" launcher.exe
DECLINED_END="$PROMPT_TEXT"'NRestore Aborted.'

# What runs in the pane, standard input somewhere else each time; the
# tool's standard error goes to err.txt. Each is a shell of its own, so that
# the pane's Wine settings reach every command of a pipeline.
cases=(
  "bash -c '$WINE64 ./VolumeSalvager.exe vol.pgd < /dev/null 2> err.txt'"
  "bash -c 'echo vol.pgd | xargs -n1 $WINE64 ./VolumeSalvager.exe 2> err.txt'"
  "bash -c '(sleep 3; printf Y) | $WINE64 ./VolumeSalvager.exe vol.pgd 2> err.txt'"
  "bash -c 'printf \"vol.pgd\\\\n\" | while read -r v; do $WINE64 ./VolumeSalvager.exe \$v 2> err.txt; done'"
  # Already in cmd: the advice is about the input, not about cmd.
  "'$WINE64' cmd /c 'VolumeSalvager.exe vol.pgd < nul 2> err.txt'"
)
for command in "${cases[@]}"; do
  for try in 1 2; do
    make_volume vol.pgd 3000 damaged_block
    cp vol.pgd vol.orig
    rm -f err.txt
    start_command_in_pane "$command"
    wait_screen "exit=" 30
    # Wine now and then shows nothing of a run started straight from a
    # terminal (common.sh): such a run is started once more.
    if screen | grep -qF "$BANNER_END" || [ "$try" -eq 2 ]; then break; fi
    echo "note: Wine showed nothing of the run, started again: $(screen | tr '\n' ' ')"
  done
  screen | tr -d '\n' | grep -qF "${DECLINED_END}exit=0" && pass "[$command]: declined at once, exit 0" ||
    fail "[$command]: $(screen)"
  expect_eq "[$command]: standard error says why" "$INPUT_ELSEWHERE_ADVICE" "$(tr -d '\r' < err.txt 2> /dev/null)"
  cmp -s vol.pgd vol.orig && pass "[$command]: volume unchanged" || fail "[$command]: volume changed"
done

# The same terminal with standard input on it: the prompt waits for a key,
# and nothing goes to standard error.
make_volume vol.pgd 3000 damaged_block
cp vol.pgd vol.orig
rm -f err.txt
start_command_in_pane "'$WINE64' ./VolumeSalvager.exe vol.pgd 2> err.txt"
if wait_screen "$PROMPT_TEXT" 30; then
  sleep 3
  screen | grep -qF "exit=" && fail "input on the terminal: ended without a key: $(screen)" ||
    pass "input on the terminal: waits for the key"
  press_until n "${DECLINED_END}exit=0" && pass "input on the terminal: n declines" ||
    fail "input on the terminal: $(screen)"
  expect_eq "input on the terminal: nothing on standard error" "" "$(cat err.txt)"
else
  fail "input on the terminal: no prompt: $(screen)"
fi

# A copy killed at its prompt leaves the console in its raw mode, and its
# turn abandoned. The next copy on the console takes the turn, and at its
# end gives the console line input, echo and Ctrl+C processing back.
make_volume a.pgd 3000 damaged_block
make_volume b.pgd 3000 damaged_block
start_command_in_pane "'$WINE64' cmd /c 'start /b VolumeSalvager.exe a.pgd & ping -n 3 127.0.0.1 > nul & VolumeSalvager.exe b.pgd & launcher.exe console_mode'"
if wait_screen "$PROMPT_TEXT" 30; then
  pkill -9 -f -x '.*VolumeSalvager.exe a.pgd'
  sleep 3
  press_until n "Restore Aborted." && pass "killed copy: the next one asks, n declines" ||
    fail "killed copy: $(screen)"
  if wait_screen "input mode=0x" 15; then
    mode=$(screen | grep -oE 'input mode=0x[0-9a-f]+' | tail -1)
    mode=$((${mode#input mode=}))
    expect_eq "killed copy: line input, echo and Ctrl+C processing given back" 7 $((mode & 7))
  else
    fail "killed copy: no mode shown: $(screen)"
  fi
else
  fail "killed copy: no prompt: $(screen)"
fi

finish
