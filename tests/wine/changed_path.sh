# While the tool waits at the prompt, the file at its path is replaced or
# deleted by someone Windows' sharing rules do not bind (here the Linux
# side; on Windows a file server's own side or another machine): Y repairs
# nothing, since the path no longer names the file that was read.
. "$(dirname "$0")/common.sh"

make_volume other.pgd 5000 damaged_block
cp other.pgd other.orig
for change in replaced deleted; do
  make_volume vol.pgd 3000 damaged_block
  cp vol.pgd vol.orig
  ln -f vol.pgd opened.pgd  # the file the tool opened, whatever its name becomes
  start_in_pane vol.pgd
  if ! wait_screen "$PROMPT_TEXT" 30; then
    fail "$change: no prompt: $(screen)"
    continue
  fi
  if [ "$change" = replaced ]; then
    cp other.orig other.pgd
    mv other.pgd vol.pgd
  else
    rm vol.pgd
  fi
  sleep 0.5
  press_until Y "exit=" && pass "$change: ended" || fail "$change: $(screen)"
  screen | tr -d '\n' | grep -qF "${PROMPT_TEXT}YRestoring..file seek failed.exit=18" &&
    pass "$change: file seek failed., 18" || fail "$change: $(screen)"
  cmp -s opened.pgd vol.orig && pass "$change: the opened file unchanged" ||
    fail "$change: the opened file was written"
  if [ "$change" = replaced ]; then
    cmp -s vol.pgd other.orig && pass "$change: the new file unchanged" || fail "$change: the new file changed"
  fi
done

finish
