#!/usr/bin/env bash
# Installs dependencies, builds and runs the whole test suite.
#   scripts/run-tests.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$build"
cd "$build"
ctest --output-on-failure --parallel "$(nproc 2>/dev/null || echo 2)" ${TOPIQA_CTEST_ARGS:-}
