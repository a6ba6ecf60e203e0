#!/usr/bin/env bash
# Checks that C++ files follow .clang-format. With no argument: the files the last commit
# changed and every file changed since it (the files a change touches); --all: every file.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = --all ]; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  base=$(git rev-parse --verify -q HEAD~1 || git hash-object -t tree /dev/null)
  mapfile -t files < <({ git diff --name-only --diff-filter=d "$base" -- '*.cpp' '*.h'; git ls-files --others --exclude-standard '*.cpp' '*.h'; } | sort -u)
fi
[ ${#files[@]} -eq 0 ] && exit 0
printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 50 clang-format --dry-run --Werror
