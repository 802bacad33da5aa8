# Makes the release artifacts (make_dist.sh) from two copies of the source
# at different paths and requires the same bytes: every artifact and the
# SHA256SUMS file. Then checks the sums against the files.
# Usage: check_dist_reproducible.sh SOURCE_DIR WORK_DIR
set -eu
source_dir=$1
work=$2
rm -rf "$work"
. "$(dirname "$0")/two_checkouts.sh"
two_checkouts "$source_dir" "$work"
for side in "${checkouts[@]}"; do
  bash "$side/cmake/make_dist.sh" "$side" "$side/dist" "$side/build/dist-parts" > /dev/null
done
a=${checkouts[0]}/dist
b=${checkouts[1]}/dist
if diff -r "$a" "$b" > /dev/null; then
  echo "reproducible from both checkouts:"
  cat "$a/SHA256SUMS"
else
  echo "FAIL: the artifacts differ between the two checkouts"
  cmp "$a/SHA256SUMS" "$b/SHA256SUMS" || diff "$a/SHA256SUMS" "$b/SHA256SUMS"
  exit 1
fi
(cd "$a" && sha256sum -c --quiet SHA256SUMS) || { echo "FAIL: SHA256SUMS does not match the files"; exit 1; }
[ "$(wc -l < "$a/SHA256SUMS")" -eq 4 ] || { echo "FAIL: expected four artifacts (.tar.gz, .deb, two .zip)"; exit 1; }
rm -rf "$work"
