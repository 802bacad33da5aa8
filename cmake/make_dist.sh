# Builds the release artifacts into one folder, with their checksums:
#   VolumeSalvager-<version>-linux-<arch>-static.tar.gz   static PIE, stripped
#   volumesalvager_<version>_<arch>.deb                   for Debian and Ubuntu
#   VolumeSalvager-<version>-windows-x64.zip              VolumeSalvager.exe, 64-bit
#   VolumeSalvager-<version>-windows-x86.zip              VolumeSalvager.exe, 32-bit
#   SHA256SUMS
# Every file's date is the release date in packaging/changelog (or
# SOURCE_DATE_EPOCH when it is set), so the same source gives the same
# bytes wherever it is checked out.
# Usage: make_dist.sh SOURCE_DIR OUT_DIR WORK_DIR
set -euo pipefail
src=$1
out=$2
work=$3

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  released=$(sed -n 's/^ -- .*>  //p' "$src/packaging/changelog" | head -1)
  SOURCE_DATE_EPOCH=$(date -d "$released" +%s)
fi
export SOURCE_DATE_EPOCH
# Archive members get the same owner and order whoever builds them.
export LC_ALL=C
umask 022

rm -rf "$work"
mkdir -p "$work" "$out"
rm -f "$out"/*.tar.gz "$out"/*.deb "$out"/*.zip "$out"/SHA256SUMS

package() {  # name, cmake arguments...
  local name=$1
  shift
  local log=$work/$name.log
  echo "dist: building $name"
  if ! { cmake -S "$src" -B "$work/$name" -DBUILD_TESTING=OFF -DVS_GATES=OFF "$@" &&
    cmake --build "$work/$name" &&
    cpack --config "$work/$name/CPackConfig.cmake" -B "$work/$name/packages"; } > "$log" 2>&1; then
    cat "$log" >&2
    echo "dist: $name failed" >&2
    exit 1
  fi
  cp "$work/$name"/packages/*.tar.gz "$work/$name"/packages/*.deb "$work/$name"/packages/*.zip \
    "$out"/ 2> /dev/null || true
}

package static -DCMAKE_BUILD_TYPE=Release -DVS_STATIC=ON
package deb -DCMAKE_BUILD_TYPE=RelWithDebInfo
package windows -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64-x86_64.cmake"
package windows-x86 -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64-i686.cmake"

cd "$out"
sha256sum -- *.tar.gz *.deb *.zip > SHA256SUMS
echo "dist: $(pwd)"
cat SHA256SUMS
rm -rf "$work"
