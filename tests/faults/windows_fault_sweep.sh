# Every Windows call of VolumeSalvager.exe's main runs failed in turn, under
# Wine. A test copy of the tool (fault_injection_win.cpp) logs its calls and
# fails the one VS_FAULT names. Each scenario (repair with Y, decline, a
# sound volume, usage, a missing file, the repair with standard output in a
# file) runs once to list its calls, then once per call, occurrence and
# fault: every occurrence of a call up to its sixth, then every fifth (the
# later ones are the same calls of the wait for the key, tick after tick).
# The tool runs on a console in a tmux pane, behind run_on_console.exe,
# which reads the console's input mode before and after and ends a run that
# hangs; the key is typed into the pane once the prompt is on display. The
# invariants are judged by windows_fault_check.exe (fault_invariants.cpp).
#   windows_fault_sweep.sh [--only NAME] [--expect-violations]
# KEEP_WORK=1 keeps the runs' logs, screens and records.
# Set by CTest: WINE64, WINEPREFIX, TMUX_BIN, VOLUME_SALVAGER_EXE (the test
# copy), RUN_ON_CONSOLE_EXE, FAULT_CHECK_EXE.
. "$(dirname "$0")/../wine/common.sh"

only=
expect=
while [ $# -gt 0 ]; do
  case $1 in
    --only) only=$2; shift 2 ;;
    --expect-violations) expect=--expect-violations; shift ;;
    *) echo "usage: $0 [--only NAME] [--expect-violations]"; exit 2 ;;
  esac
done

cp "$RUN_ON_CONSOLE_EXE" run_on_console.exe
cp "$FAULT_CHECK_EXE" fault_check.exe
started=$(date +%s)

# The faults Windows really gives each call, as error codes (winerror.h):
# 5 ACCESS_DENIED, 6 INVALID_HANDLE, 32 SHARING_VIOLATION, 33
# LOCK_VIOLATION, 87 INVALID_PARAMETER, 112 DISK_FULL, 131 NEGATIVE_SEEK,
# 206 FILENAME_EXCED_RANGE, 288 NOT_OWNER, 1400 INVALID_WINDOW_HANDLE;
# "short" moves half of what was asked. Calls that report no error (the
# console window, its visibility) fail by returning nothing, once.
faults_for() {  # call name
  case $1 in
    CreateFileW) echo 5 32 ;;
    ReadFile) echo short 6 33 ;;
    WriteFile) echo short 5 112 ;;
    FlushFileBuffers) echo 6 112 ;;
    SetFilePointer) echo 6 131 ;;
    GetFullPathNameW) echo 206 ;;
    SetConsoleMode | ReadConsoleInputW) echo 6 5 ;;
    GetConsoleWindow | IsWindowVisible) echo 0 ;;
    GetClassNameA) echo 1400 ;;
    CreateMutexW) echo 5 ;;
    ReleaseMutex) echo 288 ;;
    SetConsoleCtrlHandler) echo 87 ;;
    WriteConsoleA | WriteConsoleW) echo short 6 ;;
    *) echo 6 ;;
  esac
}

# The scenarios: name, arguments, key typed at the prompt (- for none).
# "filed" is the repair with standard output in a file: the prompt and the
# answer then show on the console by themselves.
SCENARIOS=("repair vol.pgd Y" "decline vol.pgd N" "sound vol.pgd -" "usage - -" "missing missing.pgd -"
           "filed vol.pgd Y")

make_volume damaged.orig 3000 damaged_block
make_volume sound.orig 3000 sound_block
{ head -c 3000 damaged.orig; repaired_block_of damaged.orig 3000; } > damaged.repaired

# Two runs at a time, each in a folder and a tmux server of its own.
SLOTS=2
trap 'for slot in $(seq 0 $((SLOTS - 1))); do "$TMUX_BIN" -L "vs-faults-$$-$slot" kill-server >/dev/null 2>&1; done
      [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT

# Runs SCENARIO once in SLOT with VS_FAULT set to FAULT ("" for none),
# keeping the call log as LOG and appending a record for the judge to
# SLOT/records.txt.
run_once() {  # slot scenario fault log label
  local slot=$1 name args key
  read -r name args key <<< "$2"
  [ "$args" = - ] && args=
  local log here="$work/slot$1"
  local pane=("$TMUX_BIN" -L "vs-faults-$$-$slot")
  mkdir -p "$here"
  cd "$here" || return
  local deadline typed last_typed asking_since shown now trimmed try output=
  [ "$name" = filed ] && output="--output out.txt"
  # Wine now and then fails to start a process under load (CreateProcess:
  # internal error), or starts one with no console, whose pane then stays
  # empty (run_on_console.exe shows nothing): such a run never reached the
  # tool's console, and runs again, with a log of its own in case the first
  # is still running somewhere.
  for try in 1 2 3; do
    log=$4
    [ "$try" -gt 1 ] && log=$4.$try
    case $name in
      repair | decline | filed) cp ../damaged.orig vol.pgd ;;
      sound) cp ../sound.orig vol.pgd ;;
      *) rm -f vol.pgd ;;
    esac
    cp vol.pgd "$log.before" 2>/dev/null || : > "$log.before"
    rm -f "$log" out.txt
    typed=0 last_typed=0 asking_since=0
    "${pane[@]}" kill-server >/dev/null 2>&1
    "${pane[@]}" -u new-session -d -x 200 -y 50 \
      "cd '$here' && VS_FAULT_LOG='$log' VS_FAULT='$3' '$WINE64' ../run_on_console.exe 20 $output ../VolumeSalvager.exe $args; sleep 600"
    deadline=$(($(date +%s) + 45))
    local started_at=$(($(date +%s) * 1000))
    while :; do
      shown=$("${pane[@]}" capture-pane -p -J -S -200)
      now=$(($(date +%s%N) / 1000000))
      if [[ "$shown" == *"end of run"* ]] || [ "$now" -ge $((deadline * 1000)) ] ||
        { [[ "$shown" != *"mode before"* ]] && [ "$now" -ge $((started_at + 15000)) ]; }; then
        break
      fi
      # The key goes in once the prompt is the last thing shown and has been
      # for a moment (a tool that cannot ask says so right after the prompt,
      # and a key typed then would be echoed into its words), and again if
      # nothing came of it (a key typed before the tool reads is dropped).
      trimmed=${shown%"${shown##*[![:space:]]}"}
      if [ "$key" = - ] || [[ "$trimmed" != *"$PROMPT_TEXT" ]]; then
        asking_since=0
      elif [ "$asking_since" = 0 ]; then
        asking_since=$now
      elif [ $((now - asking_since)) -ge 600 ] && [ $((now - last_typed)) -ge 2000 ]; then
        "${pane[@]}" send-keys "$key"
        typed=1
        last_typed=$now
      fi
      sleep 0.1
    done
    shown=$("${pane[@]}" capture-pane -p -J -S -200)
    [[ "$shown" == *"not started"* || "$shown" != *"mode before"* ]] || break
    echo "note: the run ($5) did not reach its console, started again: $(grep -F 'not started' <<< "$shown")"
  done
  "${pane[@]}" kill-server >/dev/null 2>&1
  # What the run said: its standard output's file, if any, then the screen.
  { [ -e out.txt ] && tr -d '\r' < out.txt && echo; printf '%s\n' "$shown"; } > "$log.screen"
  local status=-1 in_time=0 before=unknown after=unknown
  if [[ "$shown" != *hung* && "$shown" =~ exit=([0-9]+) ]]; then
    status=$((BASH_REMATCH[1] & 255))
    in_time=1
  fi
  [[ "$shown" =~ mode\ before=(0x[0-9a-f]+) ]] && before=${BASH_REMATCH[1]}
  [[ "$shown" =~ mode\ after=(0x[0-9a-f]+) ]] && after=${BASH_REMATCH[1]}
  local volume=- length=0
  case $name in
    repair | decline | sound | filed) volume=vol.pgd; length=7 ;;
    missing) length=11 ;;
  esac
  [ -e vol.pgd ] && cp vol.pgd "$log.after" || : > "$log.after"
  {
    echo "run $5"
    echo "volume $volume"
    echo "before $log.before"
    echo "after $log.after"
    [ "$key" = Y ] && echo "repaired $work/damaged.repaired" || echo "repaired -"
    [ "$key" = Y ] && [ "$typed" = 1 ] && echo "yes 1" || echo "yes 0"
    echo "status $status"
    echo "path_length $length"
    echo "in_time $in_time"
    echo "mode_before $before"
    echo "mode_after $after"
    echo "screen $log.screen"
    echo "log $log"
    echo "end"
  } >> records.txt
  last_log=$log
  cd "$work" || return
}

# The points: each scenario's run listed, then its calls, by name and
# occurrence, each with every fault of its kind.
mkdir -p logs
jobs=()
for scenario in "${SCENARIOS[@]}"; do
  name=${scenario%% *}
  run_once 0 "$scenario" "" "$work/logs/$name.list" "$name, listed"
  declare -A seen=()
  calls=0
  while read -r call _; do
    [ "$call" = "!" ] && continue
    seen[$call]=$((${seen[$call]:-0} + 1))
    calls=$((calls + 1))
    [ -n "$only" ] && [ "$call" != "$only" ] && continue
    [ "${seen[$call]}" -gt 6 ] && [ $((${seen[$call]} % 5)) -ne 0 ] && continue
    for fault in $(faults_for "$call"); do
      jobs+=("$scenario|$call ${seen[$call]} $fault|$name.$call.${seen[$call]}.$fault")
    done
  done < "$last_log"
  unset seen
  echo "$name: $calls calls listed"
done

# Each slot takes every SLOTS-th job.
for slot in $(seq 0 $((SLOTS - 1))); do
  (
    for ((i = slot; i < ${#jobs[@]}; i += SLOTS)); do
      IFS='|' read -r scenario fault file <<< "${jobs[$i]}"
      run_once "$slot" "$scenario" "$fault" "$work/logs/$file" "${scenario%% *}, $fault"
    done
  ) &
done
wait
cat slot*/records.txt > records.txt
echo "${#jobs[@]} runs of $((${#jobs[@]} + ${#SCENARIOS[@]})) in $(($(date +%s) - started)) s"
"$WINE64" ./fault_check.exe records.txt $expect
