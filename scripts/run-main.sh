#!/usr/bin/env bash
# Installs dependencies, builds and runs the main job: opens a BCF archive,
# lists its topics and saves it as BCF 2.1.
#   scripts/run-main.sh [ARCHIVE [OUTPUT]]
# Without arguments: the shipped sample archive, saved to build/sample-2.1.bcf.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$build"
if [ $# -eq 0 ]; then
  set -- "$root/examples/sample.bcf" "$build/sample-2.1.bcf"
fi
"$build/examples/topiqa_bcf" "$@"
