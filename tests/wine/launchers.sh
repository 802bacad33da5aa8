# Started by another program with no window (CREATE_NO_WINDOW) or with a
# hidden console of its own, as schedulers, build runners and GUI front
# ends start console tools: nobody can see the window or type into it, so
# the tool never waits, at the prompt or before closing, and its caller
# gets the status at once. Where it declines for want of anyone to answer,
# standard error says why and what to do.
. "$(dirname "$0")/common.sh"
cp "$LAUNCHER_EXE" launcher.exe

make_volume sound.pgd 3000 sound_block
make_volume broken.pgd 3000 damaged_block
cp broken.pgd broken.orig
for mode in no_window hidden; do
  for case in "|Usage: VolumeSalvager <pgpdisk-filename>|41" \
    "sound.pgd|Terminating: This File Is Not Broken ?|0" \
    "broken.pgd|Restore Aborted.|0"; do
    IFS='|' read -r volume message want <<< "$case"
    started=$SECONDS
    "$WINE64" ./launcher.exe "$mode" VolumeSalvager.exe $volume < /dev/null > out.bin 2> err.bin
    took=$((SECONDS - started))
    shown=$(tr -d '\r' < out.bin)
    if [ "$volume" = broken.pgd ]; then
      expect_eq "$mode, [${volume}]: standard error says why" "$NO_CONSOLE_ADVICE" "$(tr -d '\r' < err.bin)"
    else
      expect_eq "$mode, [${volume}]: nothing on standard error" "" "$(cat err.bin)"
    fi
    expect_eq "$mode, [${volume}]: status" "exit=$want" "$(printf '%s\n' "$shown" | tail -1)"
    printf '%s\n' "$shown" | grep -qxF "$message" && pass "$mode, [${volume}]: $message" ||
      fail "$mode, [${volume}]: $shown"
    [ "$took" -lt 15 ] && pass "$mode, [${volume}]: ended at once" || fail "$mode, [${volume}]: took ${took}s"
  done
done
cmp -s broken.pgd broken.orig && pass "declined volume unchanged" || fail "declined volume changed"

finish
