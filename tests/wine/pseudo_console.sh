#!/usr/bin/env bash
# The .exe hosted in a pseudo console, as Windows Terminal, VS Code's
# terminal and ssh sessions host it: keys, pastes, Ctrl+C and a resize
# arrive as VT input, and the screen is read back as text. Each row is
# one run of the harness (pseudo_console.exe); under Wine here, and on a
# real console host by the Windows workflow.
#   pseudo_console.sh [ROW]    all rows, or the one named
# On Windows there is neither Wine nor tmux.
: "${WINE64:=}" "${TMUX_BIN:=true}"
# shellcheck source=tests/wine/common.sh
. "$(dirname "$0")/common.sh"

ROW=${1:-}
# Under Wine here, straight on Windows.
HOST_RUN=()
[ -n "$WINE64" ] && HOST_RUN=("$WINE64")
cp "$LAUNCHER_EXE" launcher.exe
# Wine's pseudo console lets a resize ask fail; exit 77 marks the one row
# that it cannot show, once every other row has run.
skipped_rows=()

# Runs the harness with the given steps; sets `log` (what it printed) and
# `harness_status`.
host() {
  local started=$SECONDS
  "${HOST_RUN[@]}" "$PSEUDO_CONSOLE_EXE" --timeout 60 --transcript transcript.bin "$@" \
    > harness.log 2>&1
  harness_status=$?
  log=$(tr -d '\r' < harness.log)
  echo "harness: $((SECONDS - started)) s, status $harness_status"
}
# The status the harness reported for program N.
program_status() {  # n
  sed -n "s/^exit\[$1\]=//p" <<< "$log" | tr -d '\r'
}
# What the harness printed, and the console's output as it came.
show_log() {
  sed 's/^/    | /' <<< "$log"
  echo "    console output as it came:"
  od -c transcript.bin | sed 's/^/    | /'
}
# The screen the harness printed at the end, without its steps.
final_screen() { sed -n '/^--- screen ---$/,/^--- end ---$/p' <<< "$log"; }
expect_steps_done() {  # row
  if [ "$harness_status" -ne 0 ]; then
    fail "$1: the harness ended with $harness_status"
    show_log
    return 1
  fi
  pass "$1: every step done"
}
fresh_volume() {  # name
  make_volume "$1" 10000 damaged_block
  cp "$1" "${1%.pgd}.orig"
}
expect_unchanged() {  # row volume
  if cmp -s "$2" "${2%.pgd}.orig"; then pass "$1: $2 unchanged"; else fail "$1: $2 changed"; fi
}
expect_repaired() {  # row volume
  local size
  size=$(file_size "${2%.pgd}.orig")
  if cmp -s <(head -c $((size - 2048)) "$2") <(head -c $((size - 2048)) "${2%.pgd}.orig") &&
    cmp -s <(block_at "$2" $((size - 2048))) <(repaired_block_of "${2%.pgd}.orig" $((size - 2048))) &&
    [ "$(file_size "$2")" = "$size" ]; then
    pass "$1: $2 repaired exactly"
  else
    fail "$1: $2 is not its exact repair"
  fi
}
expect_log_has() {  # row text
  if final_screen | grep -qF -- "$2"; then pass "$1: shows [$2]"; else fail "$1: no [$2]" && show_log; fi
}
wanted() { [ -z "$ROW" ] || [ "$ROW" = "$1" ]; }
# The bits MASK of the input mode the launcher printed on the screen; none
# when it printed none.
mode_bits() {  # mask
  local mode
  mode=$(final_screen | sed -n 's/^.*input mode=0x\([0-9a-f]*\).*$/\1/p' | head -1)
  if [ -n "$mode" ]; then echo $((0x$mode & $1)); else echo none; fi
}

# ---- Rows ------------------------------------------------------------------

PROMPT_WAIT="wait=$PROMPT_TEXT"

if wanted y_repairs; then
  fresh_volume v.pgd
  host "start=VolumeSalvager.exe v.pgd" "$PROMPT_WAIT" "keys=Y" "wait=Restoring..Ok." "end=1"
  expect_steps_done "Y" && expect_eq "Y: status" 0 "$(program_status 1)"
  expect_repaired "Y" v.pgd
fi

# Every other answer declines: the row's name, then what is typed, in one
# write (a paste or a sequence arrives so).
declines=(
  "n|n"
  "Enter|\\r"
  "paste Yes|Yes"
  "Y then Enter|Y\\r"
  "fullwidth Ｙ|\\xef\\xbc\\xb9"
  "escape sequence (Up)|\\e[A"
)
if wanted declines; then
  for row in "${declines[@]}"; do
    name=${row%%|*}
    fresh_volume v.pgd
    host "start=VolumeSalvager.exe v.pgd" "$PROMPT_WAIT" "keys=${row#*|}" \
      "wait=Restore Aborted." "end=1"
    expect_steps_done "$name" && expect_eq "$name: status" 0 "$(program_status 1)"
    expect_log_has "$name" "to cancel:N"
    expect_unchanged "$name" v.pgd
  done
fi

# Ctrl+C at the prompt is read as a key and declines; the console's mode
# is given back, so that a program run next reads lines with Ctrl+C on.
# Wine's own pseudo console ends its host when it reads Ctrl+C (ETX), and
# Wine then ends every program on that console with status 0, before any
# of their code runs: there the row can show only that nothing changed.
if wanted ctrl_c; then
  fresh_volume v.pgd
  host "start=VolumeSalvager.exe v.pgd" "$PROMPT_WAIT" "keys=\\x03" \
    "wait=Restore Aborted." "end=1" "start=launcher.exe console_mode" "wait=input mode=" "end=2"
  expect_unchanged "Ctrl+C" v.pgd
  if grep -qF "console host ended" <<< "$log"; then
    expect_eq "Ctrl+C: no repair shown" "" "$(final_screen | grep -F 'Ok.')"
    echo "note: Wine's console host takes Ctrl+C (ETX) on a pseudo console's input for its" \
      "end and quits, and Wine then ends every program on that console with status 0 before" \
      "any of their code runs; the tool's own answer to Ctrl+C is shown in a console window" \
      "(wine_console_window), and here on Windows"
    skipped_rows+=("Ctrl+C")
  else
    expect_steps_done "Ctrl+C" && expect_eq "Ctrl+C: status" 0 "$(program_status 1)"
    # Line input, echo and processed input (Ctrl+C as a signal) are on.
    expect_eq "Ctrl+C: mode given back has line input, echo, Ctrl+C on" 7 "$(mode_bits 7)"
  fi
fi

# A resize at the prompt is no answer: Y typed after it repairs.
if wanted resize; then
  fresh_volume v.pgd
  host "start=VolumeSalvager.exe v.pgd" "$PROMPT_WAIT" "resize=90x30" "keys=Y" \
    "wait=Restoring..Ok." "end=1"
  if [ "$harness_status" -eq 77 ]; then
    echo "note: $(grep -F 'cannot resize' <<< "$log")"
    skipped_rows+=("resize")
    expect_unchanged "resize" v.pgd
  else
    expect_steps_done "resize" && expect_eq "resize: status" 0 "$(program_status 1)"
    expect_repaired "resize" v.pgd
  fi
fi

# Two copies on one console take turns: the second shows its prompt once
# the first has its answer, so Y answers the first alone. The first
# copy's "Restoring..Ok." may be cut by the second prompt, which the turn
# allows (it is given on with the answer): the row waits for the first
# copy's end, not for that text.
if wanted two_copies; then
  fresh_volume a.pgd
  fresh_volume b.pgd
  host "start=VolumeSalvager.exe a.pgd" "$PROMPT_WAIT" "start=VolumeSalvager.exe b.pgd" \
    "wait:2=$BANNER_END" "keys=Y" "end=1" "wait:2=$PROMPT_TEXT" "keys=n" \
    "wait=Restore Aborted." "end=2"
  expect_steps_done "two copies"
  expect_eq "two copies: statuses" "0 0" "$(program_status 1) $(program_status 2)"
  expect_repaired "two copies: the first" a.pgd
  expect_unchanged "two copies: the second" b.pgd
  # The second prompt comes after the first copy's whole outcome (its "Y"
  # line, then "Restoring..Ok." uncut), never before or inside it.
  order=$(final_screen | grep -o -e "to cancel:" -e "^Y$" -e "Restoring\.\.Ok\." | tr '\n' ' ')
  expect_eq "two copies: order on the screen" "to cancel: Y Restoring..Ok. to cancel: " "$order"
fi

# A copy killed at its prompt (Task Manager, taskkill /f) leaves no turn
# held: the next copy asks, its Y repairs, and it leaves the console's
# mode usable (line input, echo, Ctrl+C processed), which the killed copy
# could not give back.
if wanted killed_copy; then
  fresh_volume a.pgd
  fresh_volume b.pgd
  host "start=VolumeSalvager.exe a.pgd" "$PROMPT_WAIT" "kill=1" \
    "start=VolumeSalvager.exe b.pgd" "wait:2=$PROMPT_TEXT" "keys=Y" "wait=Restoring..Ok." "end=2" \
    "start=launcher.exe console_mode" "wait=input mode=" "end=3"
  expect_steps_done "killed copy" && expect_eq "killed copy: next status" 0 "$(program_status 2)"
  expect_unchanged "killed copy" a.pgd
  expect_repaired "killed copy: the next" b.pgd
  expect_eq "killed copy: the mode the next one leaves has line input, echo, Ctrl+C on" 7 \
    "$(mode_bits 7)"
fi

# Standard output elsewhere: the prompt and the answer are shown on the
# console, the whole record goes to the file or pipe.
redirections=(
  "file;> out.txt;Restoring..Ok."
  "NUL;> NUL;"
  "pipe;| more;Restoring..Ok."
)
if wanted redirected; then
  for row in "${redirections[@]}"; do
    IFS=';' read -r name redirect record <<< "$row"
    rm -f out.txt
    fresh_volume v.pgd
    host "start=cmd /c \"VolumeSalvager.exe v.pgd $redirect\"" "$PROMPT_WAIT" "keys=Y" \
      "wait=to cancel:Y" "end=1"
    expect_steps_done "output to $name"
    expect_repaired "output to $name" v.pgd
    case $name in
      file) expect_eq "output to a file: its end" "$record" "$(tail -c ${#record} out.txt)" ;;
      pipe) expect_log_has "output to a pipe" "$record" ;;
      NUL) if [ -e out.txt ]; then fail "output to NUL: a file was made"; fi ;;
    esac
  done
fi

# Standard input from NUL: on Windows the pseudo console is told by its
# window's class, and the key is read from the console itself, where the
# user types it. Under Wine the pseudo console's hidden window without a
# font is the one Wine shows when run from a terminal, whose keys go to
# standard input, elsewhere here: the tool declines at once and says on
# standard error to run it without redirecting its input.
if wanted input_elsewhere; then
  fresh_volume v.pgd
  if [ ${#HOST_RUN[@]} -eq 0 ]; then
    host "start=cmd /c \"VolumeSalvager.exe v.pgd < NUL\"" "$PROMPT_WAIT" "keys=Y" \
      "wait=Restoring..Ok." "end=1"
    expect_steps_done "input NUL" && expect_eq "input NUL: status" 0 "$(program_status 1)"
    expect_repaired "input NUL" v.pgd
  else
    host "start=cmd /c \"VolumeSalvager.exe v.pgd < NUL\"" "wait=Restore Aborted." \
      "wait=${INPUT_ELSEWHERE_ADVICE: -20}" "end=1"
    expect_steps_done "input NUL" && expect_eq "input NUL: status" 0 "$(program_status 1)"
    # The screen wraps the line at its width.
    expect_eq "input NUL: says why" "$INPUT_ELSEWHERE_ADVICE" \
      "$(final_screen | tr -d '\n' | grep -oF -- "$INPUT_ELSEWHERE_ADVICE")"
    expect_unchanged "input NUL" v.pgd
  fi
fi

# A name outside every code page: the volume opens as typed, and a missing
# one is named on the screen as typed.
if wanted unicode_path; then
  fresh_volume 'Тест ünï 卷.pgd'
  host "start=VolumeSalvager.exe \"Тест ünï 卷.pgd\"" "$PROMPT_WAIT" "keys=Y" \
    "wait=Restoring..Ok." "end=1"
  expect_steps_done "Unicode path" && expect_eq "Unicode path: status" 0 "$(program_status 1)"
  expect_repaired "Unicode path" 'Тест ünï 卷.pgd'
  host "start=VolumeSalvager.exe \"Нет ünï.pgd\"" "wait=Open failed." "end=1"
  expect_steps_done "Unicode path missing"
  expect_log_has "Unicode path missing" '"Нет ünï.pgd": Open failed.'
fi

if [ "$failures" -eq 0 ] && [ ${#skipped_rows[@]} -gt 0 ]; then
  echo "skipped here: ${skipped_rows[*]} (every other check passed)"
  exit 77
fi
finish
