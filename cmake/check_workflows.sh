#!/usr/bin/env bash
# Validates every workflow in .github/workflows/ against the GitHub
# workflow schema: a file that does not parse, or holds a key the schema
# does not know, fails the gate. The hosted runners are the only place
# these files run, so this is what checks them here. The validator must
# also reject a broken workflow, or the gate would pass on anything.
#   check_workflows.sh VALIDATOR SOURCE_DIR WORK_DIR
set -u
validator=$1
workflows=$2/.github/workflows
work=$3

failures=0
count=0
for file in "$workflows"/*.yml "$workflows"/*.yaml; do
  [ -e "$file" ] || continue
  count=$((count + 1))
  if output=$("$validator" "$file" 2>&1); then
    echo "ok: ${file#"$2"/}"
  else
    echo "FAIL: ${file#"$2"/} does not validate:"
    printf '%s\n' "$output" | sed 's/^/    /'
    failures=$((failures + 1))
  fi
done
if [ "$count" -eq 0 ]; then
  echo "FAIL: no workflow in $workflows"
  exit 1
fi

# The check of the check: a workflow with a misspelt key, and one that is
# no YAML at all.
mkdir -p "$work"
printf 'name: t\non: push\njobs:\n  a:\n    runs-on: ubuntu-latest\n    stepz:\n      - run: "true"\n' \
  > "$work/misspelt.yml"
printf 'name: t\non: [push\njobs: x\n' > "$work/unparsable.yml"
for broken in misspelt unparsable; do
  if "$validator" "$work/$broken.yml" > /dev/null 2>&1; then
    echo "FAIL: the validator accepts a $broken workflow"
    failures=$((failures + 1))
  fi
done

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "$count workflows valid"
