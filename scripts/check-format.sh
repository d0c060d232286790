#!/usr/bin/env bash
# Checks that the lines the newest commit changes follow .clang-format; fails
# and prints the difference when they do not.
#   scripts/check-format.sh [BASE]   compares BASE..HEAD (default HEAD~1)
# A clone without the base (one commit, or shallow) has nothing to compare
# with: the check is skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
base=${1:-HEAD~1}
if ! git rev-parse --verify --quiet "$base^{commit}" >/dev/null; then
  echo "check-format: no $base to compare with, skipped"
  exit 0
fi
out=$(git clang-format --diff --extensions c,cc,cpp,h,hpp "$base" HEAD)
if [[ "$out" == diff* ]]; then
  printf '%s\n' "$out"
  echo "check-format: the lines above differ from .clang-format (apply: git clang-format $base)" >&2
  exit 1
fi
echo "check-format: changed lines since $(git rev-parse --short "$base") are formatted"
