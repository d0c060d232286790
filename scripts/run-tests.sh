#!/usr/bin/env bash
# Installs dependencies, builds and runs the whole test suite.
#   scripts/run-tests.sh [build-dir] [extra cmake arguments...]
# TOPIQA_CTEST_ARGS adds ctest arguments (e.g. -R to pick suites).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
shift || true
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$build" "$@"
cd "$build"
ctest --output-on-failure --parallel "$(nproc 2>/dev/null || echo 2)" ${TOPIQA_CTEST_ARGS:-}
