# Sourced by the reproducibility gates: copies the source tree (without
# build output or version control) into two folders whose paths differ in
# name and length, as two users' checkouts would.
# Usage: two_checkouts SOURCE_DIR WORK_DIR; sets the array `checkouts`.
two_checkouts() {
  checkouts=("$2/a/src" "$2/checkout-number-two/VolumeSalvager-source")
  local side
  for side in "${checkouts[@]}"; do
    mkdir -p "$side"
    tar -C "$1" --exclude=./build --exclude=./.git --exclude=./dist -cf - . | tar -C "$side" -xf -
  done
}
