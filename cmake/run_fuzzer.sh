# Runs one libFuzzer target for a bounded time over its corpus in the
# repository (read only) and a working corpus in the build tree, which
# receives the new inputs it finds interesting. A crash or a failed property
# fails the test; the input that caused it is written to the working folder
# as crash-*, to be added to the repository's corpus once mended.
# Usage: run_fuzzer.sh FUZZER CORPUS WORK SECONDS
set -u
fuzzer=$1
corpus=$2
work=$3
seconds=$4
mkdir -p "$work/corpus"
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/" "$work/corpus" "$corpus" 2>&1 | grep -vE '^#[0-9]+.*(NEW|REDUCE)'
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ]; then
  echo "FAIL: $(basename "$fuzzer") found an input that breaks it: $(ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* 2>/dev/null)"
fi
exit "$status"
