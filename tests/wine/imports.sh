# The .exe must run on a clean Windows 7 or newer: it may import only DLLs
# that every Windows has (KERNEL32, USER32 for the console window's
# class and visibility and the keyboard's state, and the C runtime), and only the
# functions in the allow-list, each checked against Windows 7 when it was
# added.
# Usage: imports.sh OBJDUMP EXE ALLOW_LIST
set -u
objdump=$1
exe=$2
allowed=$3
imports=$("$objdump" -p "$exe" | awk '
  /DLL Name:/ { dll = toupper($3); next }
  /^$/ { dll = "" }
  /^\t[0-9a-f]+\t +[0-9]+ +[A-Za-z_]/ && dll { print dll " " $NF }' | sort -u)
dlls=$(printf '%s\n' "$imports" | cut -d' ' -f1 | sort -u)
echo "imports:" $dlls
failures=0
bad=$(printf '%s\n' "$dlls" | grep -viE '^(kernel32|user32|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+)\.dll$')
if [ -z "$dlls" ] || [ -n "$bad" ]; then
  echo "FAIL: imports other than system DLLs:" $bad
  failures=$((failures + 1))
fi
unlisted=$(printf '%s\n' "$imports" | grep -vxF -f <(grep -v '^#' "$allowed"))
if [ -n "$unlisted" ]; then
  echo "FAIL: imports not in $allowed (check that Windows 7 has them, then add them):"
  printf '%s\n' "$unlisted" | sed 's/^/  /'
  failures=$((failures + 1))
fi
echo "$(printf '%s\n' "$imports" | wc -l) functions imported, all allowed: $([ -z "$unlisted" ] && echo yes || echo no)"
[ "$failures" -eq 0 ] && echo "all checks passed"
