#!/usr/bin/env bash
# Installs dependencies, builds and runs the example program.
#   scripts/run-main.sh [arguments of the example...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$build"
"$build/examples/topiqa_example" "$@"
