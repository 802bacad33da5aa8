#!/usr/bin/env bash
# Installs what building or testing VolumeSalvager needs, and nothing that
# is there already.
#
#   bash cmake/setup.sh run    CMake and a C++ compiler: enough to build the tool
#   bash cmake/setup.sh test   everything the test workflows (native, sanitizers,
#                              Windows under Wine, the cross builds under
#                              qemu-user), the gates and the benchmark need
#
# On Debian and Ubuntu it installs the missing packages with apt-get (as
# root directly, otherwise through sudo). Elsewhere it prints what to
# install and exits with status 1. For `test` it also installs the
# workflow validator from the npm registry, at a pinned version, into
# the cache directory of the user who runs it (see WORKFLOW_VALIDATOR).
set -euo pipefail

usage() {
  echo "usage: bash cmake/setup.sh run|test" >&2
  exit 2
}
[ $# -eq 1 ] || usage
case $1 in run | test) ;; *) usage ;; esac

# What must be there, as "how to tell it is there : Debian package". A
# command name is looked up on PATH; a path (a pattern) must match a file.
run_needs=(
  "cmake:cmake"
  "make:make"
  "g++:g++"
)
test_needs=(
  "/usr/include/gtest/gtest.h:libgtest-dev"
  "clang-format:clang-format"
  "clang-tidy:clang-tidy"
  "cppcheck:cppcheck"
  "dpkg-deb:dpkg"
  "dpkg-shlibdeps:dpkg-dev"
  "gzip:gzip"
  "lintian:lintian"
  "x86_64-w64-mingw32-g++:g++-mingw-w64-x86-64"
  "i686-w64-mingw32-g++:g++-mingw-w64-i686"
  "i686-linux-gnu-g++:g++-i686-linux-gnu"
  "aarch64-linux-gnu-g++:g++-aarch64-linux-gnu"
  "s390x-linux-gnu-g++:g++-s390x-linux-gnu"
  "qemu-aarch64:qemu-user"
  "/usr/src/googletest/CMakeLists.txt:libgtest-dev"
  "/usr/lib/wine/wine64:wine64"
  "tmux:tmux"
  "Xvfb:xvfb"
  "xdotool:xdotool"
  "setpriv:util-linux"
  "losetup:mount"
  "mkfs.ext4:e2fsprogs"
  "hyperfine:hyperfine"
  "strace:strace"
  "valgrind:valgrind"
  "cc:gcc"
  "clang++:clang"
  "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a:libclang-rt-dev"
  "/usr/bin/time:time"
  "script:bsdutils"
  "pkill:procps"
  "node:nodejs"
  "npm:npm"
)

# The gate on .github/workflows/ validates each file against the workflow
# schema with this validator, pinned. cmake/gates.cmake looks for it in
# the same place.
WORKFLOW_VALIDATOR_VERSION=0.6.0
WORKFLOW_VALIDATOR=@action-validator/cli@$WORKFLOW_VALIDATOR_VERSION
validator_dir=${XDG_CACHE_HOME:-${HOME:-/root}/.cache}/volumesalvager/action-validator-$WORKFLOW_VALIDATOR_VERSION

# Installed as the user who runs this (no root needed), once.
install_workflow_validator() {
  [ "$1" = test ] || return 0
  if [ -x "$validator_dir/node_modules/.bin/action-validator" ]; then
    return 0
  fi
  echo "setup ($1): installing $WORKFLOW_VALIDATOR into $validator_dir"
  mkdir -p "$validator_dir"
  npm install --prefix "$validator_dir" --no-audit --no-fund --no-update-notifier \
    --loglevel=error "$WORKFLOW_VALIDATOR" < /dev/null
}

needs=("${run_needs[@]}")
[ "$1" = test ] && needs+=("${test_needs[@]}")

# sbin holds losetup and mkfs.ext4, and is not on every user's PATH.
PATH=$PATH:/usr/sbin:/sbin

present() {
  case $1 in
    /*) compgen -G "$1" > /dev/null ;;
    *) command -v "$1" > /dev/null 2>&1 ;;
  esac
}

# The presets need CMake 3.25; an older one cannot be mended from here.
cmake_is_too_old() {
  local version
  version=$(cmake --version 2> /dev/null | sed -n 's/^cmake version \([0-9]*\)\.\([0-9]*\).*/\1 \2/p')
  [ -n "$version" ] || return 1
  set -- $version
  [ "$1" -lt 3 ] || { [ "$1" -eq 3 ] && [ "$2" -lt 25 ]; }
}

missing=()
for need in "${needs[@]}"; do
  present "${need%%:*}" || missing+=("${need#*:}")
done
check_cmake_version() {
  if cmake_is_too_old; then
    echo "setup ($1): $(cmake --version | head -1) is installed; the presets need CMake 3.25 or newer" >&2
    exit 1
  fi
}
if [ ${#missing[@]} -eq 0 ]; then
  check_cmake_version "$1"
  install_workflow_validator "$1"
  echo "setup ($1): everything is installed"
  exit 0
fi
# One package may answer several needs.
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)

if ! command -v apt-get > /dev/null 2>&1; then
  echo "setup ($1): this is not a Debian or Ubuntu system; install these (Debian names):" >&2
  printf '  %s\n' "${missing[@]}" >&2
  exit 1
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo > /dev/null 2>&1; then
    echo "setup ($1): not root and no sudo; as root, run: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  as_root=(sudo)
fi

echo "setup ($1): installing ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
check_cmake_version "$1"
install_workflow_validator "$1"
