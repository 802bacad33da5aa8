# Builds the tool from two copies of the source at different paths, each in
# its own build folder, with SOURCE_DATE_EPOCH set, in Release and in
# RelWithDebInfo, and requires the executables to be the same bytes, both as
# built and stripped. The banner stamp must follow SOURCE_DATE_EPOCH.
# Usage: check_reproducible.sh SOURCE_DIR WORK_DIR EXECUTABLE_NAME [cmake args...]
set -eu
source_dir=$1
work=$2
exe=$3
shift 3
export SOURCE_DATE_EPOCH=1700000000
rm -rf "$work"
. "$(dirname "$0")/two_checkouts.sh"
two_checkouts "$source_dir" "$work"
sides=("${checkouts[@]}")

failures=0
for type in Release RelWithDebInfo; do
  for side in "${sides[@]}"; do
    cmake -S "$side" -B "$side/build/$type" -DCMAKE_BUILD_TYPE=$type -DBUILD_TESTING=OFF "$@" > /dev/null
    cmake --build "$side/build/$type" --target VolumeSalvager > /dev/null
    strip_tool=$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$side/build/$type/CMakeCache.txt")
    "$strip_tool" -o "$side/build/$type/$exe.stripped" "$side/build/$type/$exe"
  done
  for form in "$exe" "$exe.stripped"; do
    a=${sides[0]}/build/$type/$form
    b=${sides[1]}/build/$type/$form
    if cmp -s "$a" "$b"; then
      echo "reproducible: $type $form $(sha256sum < "$a" | cut -c1-16) from both checkouts"
    else
      echo "FAIL: $type $form differs between the two checkouts"
      failures=$((failures + 1))
    fi
  done
done

stamp=$(LC_ALL=C grep -a -o 'VolumeSalvager\. [A-Z][a-z][a-z] [ 0-9][0-9] [0-9]\{4\} [0-9:]\{8\}' "${sides[0]}/build/Release/$exe" | head -1)
echo "banner stamp: $stamp"
[ "$stamp" = "VolumeSalvager. Nov 14 2023 22:13:20" ] || { echo "FAIL: stamp does not follow SOURCE_DATE_EPOCH"; exit 1; }
[ "$failures" -eq 0 ] || exit 1
rm -rf "$work"
