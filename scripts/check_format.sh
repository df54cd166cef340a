#!/usr/bin/env bash
# Fails when a C++ file of the repository differs from what clang-format makes of it.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' |
  while read -r f; do [[ -f $f ]] && echo "$f"; done)
mapfile -t bad < <(clang-format --dry-run --Werror "${files[@]}" 2>&1 |
  sed -n 's/^\([^: ]*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
if ((${#bad[@]})); then
  printf '%s\n' "${bad[@]}"
  echo "format check: ${#bad[@]} file(s) need clang-format -i (run: clang-format -i FILE)"
  exit 1
fi
echo "format check: ${#files[@]} files follow .clang-format"
