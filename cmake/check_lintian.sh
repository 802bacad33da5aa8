# Makes the .deb of a build folder and runs lintian on it, with its
# informational and pedantic tags: any error fails, and so does an override
# that no longer matches a tag (unused or mismatched), so that none hides a
# tag that comes back; warnings and notes are printed.
# Usage: check_lintian.sh LINTIAN BUILD_DIR WORK_DIR
set -u
lintian=$1
build=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" > "$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=$(ls "$work"/*.deb)
report=$("$lintian" --fail-on error --tag-display-limit 0 --display-info --pedantic "$deb" 2>&1)
status=$?
printf '%s\n' "$report" | grep -v 'running with root privileges'
rm -rf "$work"
if [ "$status" -ne 0 ]; then
  echo "FAIL: lintian found errors"
  exit "$status"
fi
if printf '%s\n' "$report" | grep -qE '(unused|mismatched)-override'; then
  echo "FAIL: an override matches no tag; drop it"
  exit 1
fi
echo "lintian: no error and no stale override in ${deb##*/}"
