# Wine run straight from a terminal: the tool alone on a console that the
# terminal hosts (like Windows Terminal, ssh or another pseudo console). Its
# window reports itself as hidden, yet the user types through the terminal:
# the prompt waits for the key, and only a Y typed alone repairs.
. "$(dirname "$0")/common.sh"

ACCEPTED_END="$PROMPT_TEXT"'YRestoring..Ok.exit=0'
DECLINED_END="$PROMPT_TEXT"'NRestore Aborted.exit=0'

# What is typed at the prompt (literal text) and what it must do.
for case in "Y|repair" "n|decline" "Yes|decline" "YN|decline" $'Y\u0301|decline' "Y|repair"; do
  keys=${case%%|*}
  make_volume vol.pgd 3000 damaged_block
  cp vol.pgd vol.orig
  if ! asked_alone_in_pane vol.pgd; then
    fail "[$keys]: no prompt: $(screen)"
    continue
  fi
  sleep 3
  screen | grep -qF "exit=" && fail "[$keys]: ended without a key: $(screen)"
  if [ "${case#*|}" = repair ]; then
    press_until "$keys" "$ACCEPTED_END" -l && pass "[$keys]: repaired, exit 0" || fail "[$keys]: $(screen)"
    { head -c 3000 vol.orig; repaired_block_of vol.orig 3000; } > vol.want
    cmp -s vol.pgd vol.want && pass "[$keys]: block rewritten in place" || fail "[$keys]: not the repair"
  else
    press_until "$keys" "$DECLINED_END" -l && pass "[$keys]: declined, exit 0" || fail "[$keys]: $(screen)"
    cmp -s vol.pgd vol.orig && pass "[$keys]: file unchanged" || fail "[$keys]: file changed"
  fi
  screen | grep -qF "Press any key to close" && fail "[$keys]: waited to close" ||
    pass "[$keys]: no wait to close"
done

# A missing file whose name holds escape sequences (a window title, a
# colour) and a bell: the console shows them escaped, so none reaches the
# terminal; the status counts the name as typed, one per character.
name_cmd="\"\$(printf 'a\\033]2;PWNED\\007b\\033[31mc\\tRED')\""
name=$(printf 'a\033]2;PWNED\007b\033[31mc\tRED')
for try in 1 2; do  # once more if Wine showed nothing (see asked_alone_in_pane)
  start_alone_in_pane "$name_cmd"
  wait_screen "exit=" 30 && ! screen | grep -qF "$BANNER_END" || break
  echo "note: Wine showed nothing of the run, started again"
done
if wait_screen "exit=" 1; then
  shown=$(screen | tr -d '\n')
  printf '%s' "$shown" | grep -qF '"a\x1b]2;PWNED\x07b\x1b[31mc\x09RED": Open failed.' &&
    pass "escapes: shown escaped" || fail "escapes: $shown"
  expect_eq "escapes: status counts the name as typed" "exit=$((${#name} + 17))" \
    "$(printf '%s' "$shown" | grep -o 'exit=[0-9]*')"
  title=$(tmux_cmd display-message -p '#{pane_title}')
  [[ "$title" == *PWNED* ]] && fail "escapes: the pane's title was set: $title" ||
    pass "escapes: the pane's title is untouched"
  [ -z "$(tmux_cmd capture-pane -p -e | grep -F $'\033[31m')" ] && pass "escapes: no colour reached the pane" ||
    fail "escapes: a colour reached the pane"
else
  fail "escapes: did not end: $(screen)"
fi
# A file receives the name as typed.
run_tool "$name"
expect_eq "escapes: standard output in a file gets the name as typed" "\"$name\": Open failed."$'\n|' \
  "$(after_banner "$out")"

finish
