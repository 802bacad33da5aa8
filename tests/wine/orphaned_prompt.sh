# A copy started with `start /b` from cmd.exe in a terminal, whose cmd.exe
# then exits: the terminal's shell reads the keys again, and nobody looks
# at the prompt any more. The copy declines and lets go of the console
# within seconds, so that neither a Y nor a line typed into the shell
# reaches it.
. "$(dirname "$0")/common.sh"
volume="orphan-$$"  # a name no other test's copy has

# The shell in the pane marks its prompt, so that its return can be seen.
start_command_in_pane "PS1='shell-ready\$ ' bash --norc --noprofile -i"
wait_screen 'shell-ready$' 30 || fail "no shell: $(screen)"

# Started from an interactive cmd.exe, which then exits (`exit`), or
# from `cmd /c` with `pause`, which ends with the key it reads.
for how in exit pause; do
  tmux_cmd send-keys "clear" Enter
  make_volume "$volume.pgd" 3000 damaged_block
  cp "$volume.pgd" "$volume.orig"
  if [ "$how" = exit ]; then
    tmux_cmd send-keys "'$WINE64' cmd" Enter
    wait_screen '>' 30 || fail "[$how]: no cmd prompt: $(screen)"
    tmux_cmd send-keys "start /b VolumeSalvager.exe $volume.pgd" Enter
    wait_screen "$PROMPT_TEXT" 30 || fail "[$how]: no prompt: $(screen)"
    tmux_cmd send-keys "exit" Enter
  else
    tmux_cmd send-keys "'$WINE64' cmd /c 'start /b VolumeSalvager.exe $volume.pgd & pause'" Enter
    wait_screen "$PROMPT_TEXT" 30 || fail "[$how]: no prompt: $(screen)"
    wait_screen "Press any key to continue" 30 || fail "[$how]: no pause: $(screen)"
    tmux_cmd send-keys Space
  fi
  # The shell has the terminal again; the copy declines of itself.
  if wait_screen "Restore Aborted." 15; then
    pass "[$how]: the copy declines once its shell has left"
  else
    fail "[$how]: the copy still waits: $(screen | tr '\n' ' ')"
  fi
  left=1
  for tick in $(seq 50); do
    pgrep -f "VolumeSalvager.exe $volume.pgd" > /dev/null || { left=0; break; }
    sleep 0.2
  done
  [ "$left" -eq 0 ] && pass "[$how]: the copy has ended" || fail "[$how]: the copy still runs"
  # What is typed into the shell is the shell's.
  tmux_cmd send-keys "echo typed-into-the-''shell" Enter
  wait_screen "typed-into-the-shell" 10 && pass "[$how]: the shell reads what is typed" ||
    fail "[$how]: a line typed into the shell was taken: $(screen | tr '\n' ' ')"
  tmux_cmd send-keys Y Enter
  wait_screen "Y: command not found" 10 || fail "[$how]: the shell did not read Y: $(screen | tr '\n' ' ')"
  cmp -s "$volume.pgd" "$volume.orig" && pass "[$how]: volume unchanged" || fail "[$how]: volume changed"
  for pid in $(pgrep -f "VolumeSalvager.exe $volume.pgd"); do kill -9 "$pid"; done
done

finish
