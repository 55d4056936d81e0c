#!/usr/bin/env bash
# Checks that every C and C++ source of the tree is as clang-format 14 lays
# it out (.clang-format); prints the files that are not and exits non-zero.
# Build folders and the fuzz corpora are left out.
#   scripts/check-format.sh          check
#   scripts/check-format.sh --fix    format those files in place
# Hand-laid tables that no option keeps are fenced with
# "// clang-format off" / "// clang-format on".
set -euo pipefail
cd "$(dirname "$0")/.."

# Another major version lays some constructs out otherwise.
clang_format=${CLANG_FORMAT:-$(command -v clang-format-14 || command -v clang-format || true)}
[ -n "$clang_format" ] || { echo "check-format: clang-format not found (scripts/setup-deps.sh installs it)" >&2; exit 2; }
"$clang_format" --version | grep -q 'version 14\.' ||
  echo "check-format: warning: $("$clang_format" --version) is not clang-format 14" >&2

# The tracked files and new ones not ignored (build/ is).
mapfile -d '' files < <(git ls-files -z --cached --others --exclude-standard -- \
  '*.c' '*.h' '*.cc' '*.cpp' '*.hpp' ':!:fuzz/corpus/**' ':!:build/**')
existing=()
for f in "${files[@]}"; do [ -f "$f" ] && existing+=("$f"); done

if [ "${1:-}" = --fix ]; then
  "$clang_format" -i "${existing[@]}"
  exit 0
fi
# One run over all of them; each finding names its file.
status=0
report=$("$clang_format" --dry-run --Werror "${existing[@]}" 2>&1) || status=$?
mapfile -t bad < <(printf '%s\n' "$report" |
  sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
if [ ${#bad[@]} -gt 0 ]; then
  echo "check-format: ${#bad[@]} of ${#existing[@]} files are not formatted (scripts/check-format.sh --fix):"
  printf '  %s\n' "${bad[@]}"
  exit 1
elif [ $status -ne 0 ]; then
  printf '%s\n' "$report" | tail -n 20; echo "check-format: clang-format failed ($status)"; exit 1
fi
echo "check-format: all ${#existing[@]} files formatted"
