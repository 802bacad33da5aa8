# VolumeSalvager.exe under Wine, answered at the console in a tmux pane.
. "$(dirname "$0")/common.sh"

ACCEPTED_END="$PROMPT_TEXT"'YRestoring..Ok.exit=0'
DECLINED_END="$PROMPT_TEXT"'NRestore Aborted.exit=0'
ASKED_FLAT="This is broken PGP volume.$PROMPT_TEXT"  # as the screen shows it, lines joined

# Keys and what they must do to a volume of 3000 bytes and a damaged block.
for case in "Y:repair" "y:decline" "Up:decline" "Escape:decline"; do
  key=${case%%:*}
  make_volume vol.pgd 3000 damaged_block
  cp vol.pgd vol.orig
  start_in_pane vol.pgd
  if ! wait_screen "$PROMPT_TEXT" 30; then
    fail "$key: no prompt: $(screen)"
    continue
  fi
  if [ "${case#*:}" = repair ]; then
    if press_until "$key" "$ACCEPTED_END"; then pass "$key: repaired, exit 0"; else fail "$key: $(screen)"; fi
    { head -c 3000 vol.orig; repaired_block_of vol.orig 3000; } > vol.want
    cmp -s vol.pgd vol.want && pass "$key: block rewritten in place" || fail "$key: file is not the repair"
  else
    if press_until "$key" "$DECLINED_END"; then pass "$key: declined, exit 0"; else fail "$key: $(screen)"; fi
    cmp -s vol.pgd vol.orig && pass "$key: file unchanged" || fail "$key: file changed"
  fi
done

# Y pressed again and again from before the prompt until the end: the
# console is ready for the key before the prompt shows, so no key is echoed
# into the prompt or after it, one Y answers, and the block is repaired.
make_volume vol.pgd 3000 damaged_block
cp vol.pgd vol.orig
start_in_pane vol.pgd
if wait_screen "$BANNER_END" 30; then
  ( for _ in $(seq 1 1200); do tmux_cmd send-keys Y 2>/dev/null; sleep 0.05; done ) &
  presser=$!
  wait_screen "exit=" 60
  kill "$presser" 2>/dev/null
  wait "$presser" 2>/dev/null
  screen | tr -d '\n' | grep -qF "$ASKED_FLAT"'YRestoring..Ok.exit=0' &&
    pass "Y pressed over and over: one Y after a whole prompt" ||
    fail "Y pressed over and over: $(screen)"
  { head -c 3000 vol.orig; repaired_block_of vol.orig 3000; } > vol.want
  cmp -s vol.pgd vol.want && pass "Y pressed over and over: repaired" ||
    fail "Y pressed over and over: not the repair"
else
  fail "Y pressed over and over: no banner: $(screen)"
fi

# Letters that only look like Y decline on every code page: the key is read
# as Unicode, never converted to the console's code page (where best-fit
# mapping turns them into Y). Y itself still repairs on each.
for code_page in 437 850 1252; do
  for letter in Ý Ÿ Ŷ Ｙ; do
    make_volume vol.pgd 3000 damaged_block
    cp vol.pgd vol.orig
    start_in_pane_with_code_page "$code_page" vol.pgd
    if ! wait_screen "$PROMPT_TEXT" 30; then
      fail "$letter on $code_page: no prompt: $(screen)"
      continue
    fi
    sleep 0.5  # a key typed before the tool reads is echoed and dropped
    press_until "$letter" "$DECLINED_END" -l && pass "$letter on $code_page: declined" ||
      fail "$letter on $code_page: $(screen)"
    cmp -s vol.pgd vol.orig && pass "$letter on $code_page: file unchanged" ||
      fail "$letter on $code_page: file changed"
  done
  make_volume vol.pgd 3000 damaged_block
  start_in_pane_with_code_page "$code_page" vol.pgd
  wait_screen "$PROMPT_TEXT" 30 && sleep 0.5 && press_until Y "$ACCEPTED_END" && pass "Y on $code_page: repaired" ||
    fail "Y on $code_page: $(screen)"
done

# What is pasted at the prompt is no answer but a decline, and never
# reaches cmd.exe: neither the rest of a paste after "n" nor a command and
# Enter after "Y".
for paste in "necho LEFTOVER" "Yecho LEFTOVER"; do
  make_volume vol.pgd 3000 damaged_block
  start_cmd_in_pane
  wait_screen ">" 30 || fail "$paste: no cmd.exe prompt: $(screen)"
  tmux_cmd send-keys "VolumeSalvager.exe vol.pgd" Enter
  if ! wait_screen "$PROMPT_TEXT" 30; then
    fail "$paste: no prompt: $(screen)"
    continue
  fi
  sleep 1
  tmux_cmd send-keys -l "$paste"
  tmux_cmd send-keys Enter
  wait_screen "${PROMPT_TEXT}NRestore Aborted." 10 || fail "$paste: not declined: $(screen)"
  sleep 2
  screen | grep -q "LEFTOVER" && fail "$paste: reached cmd.exe: $(screen)" ||
    pass "$paste: nothing reached cmd.exe"
done

# A sparse volume past 4 GiB is repaired at size - 2048, computed in 64 bits.
# The block straddles the 4 GiB mark, and the size modulo 4 GiB is less
# than one block: 32-bit arithmetic anywhere would show.
size=$(( (4 << 30) + 1024 ))
start=$((size - 2048))
truncate -s "$size" big.pgd
damaged_block > block.bin
dd if=block.bin of=big.pgd bs=2048 oflag=seek_bytes seek="$start" conv=notrunc status=none
printf 'MARK' | dd of=big.pgd bs=4 oflag=seek_bytes seek=$((start - 4)) conv=notrunc status=none
repaired_block_of big.pgd "$start" > big.want
start_in_pane big.pgd
if wait_screen "$PROMPT_TEXT" 30 && press_until Y "$ACCEPTED_END"; then
  pass "sparse volume: repaired"
else
  fail "sparse volume: $(screen)"
fi
expect_eq "sparse volume: size unchanged" "$size" "$(file_size big.pgd)"
block_at big.pgd "$start" | cmp -s - big.want && pass "sparse volume: block at S - 2048 repaired" ||
  fail "sparse volume: block at S - 2048 is not the repair"
expect_eq "sparse volume: bytes before the block" MARK \
  "$(dd if=big.pgd bs=4 iflag=skip_bytes skip=$((start - 4)) count=1 status=none)"
rm -f big.pgd

# While the first instance waits at the prompt it holds the file: a second
# one is refused, and the first then repairs.
make_volume vol.pgd 3000 damaged_block
cp vol.pgd vol.orig
start_in_pane vol.pgd
if wait_screen "$PROMPT_TEXT" 30; then
  run_tool vol.pgd
  expect_eq "second instance: message" "\"vol.pgd\": Open failed."$'\n|' "$(after_banner "$out")"
  expect_eq "second instance: status" 24 "$status"
  if press_until Y "$ACCEPTED_END"; then pass "first instance: repaired"; else fail "first instance: $(screen)"; fi
  { head -c 3000 vol.orig; repaired_block_of vol.orig 3000; } > vol.want
  cmp -s vol.pgd vol.want && pass "first instance: block rewritten" || fail "first instance: not the repair"
else
  fail "second instance: first shows no prompt: $(screen)"
fi

finish
