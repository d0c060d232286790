#!/usr/bin/env bash
# Checks that the lines changed since a base follow .clang-format; fails and
# prints the difference when they do not.
#   scripts/check-format.sh [BASE]
# Without BASE: on a branch, everything since its merge base with main (every
# commit of the branch, not only the newest); on main itself (as in CI), the
# newest commit, a merge with all it brings. A clone without the base (one
# commit, or shallow) has nothing to compare with: the check is skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
base=${1:-}
if [ -z "$base" ]; then
  base=HEAD~1
  for main in main origin/main; do
    if git rev-parse --verify --quiet "$main^{commit}" >/dev/null; then
      fork=$(git merge-base HEAD "$main" || true)
      if [ -n "$fork" ] && [ "$fork" != "$(git rev-parse HEAD)" ]; then
        base=$fork
      fi
      break
    fi
  done
fi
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
