#!/usr/bin/env bash
# Installs dependencies, builds and runs the main jobs: opens a BCF archive,
# lists its topics and saves it as BCF 2.1; then runs a session of the add-on
# in the stand-in host.
#   scripts/run-main.sh [ARCHIVE [OUTPUT]]
# Without arguments: the shipped sample archive, saved to build/sample-2.1.bcf.
# TOPIQA_SESSION names the host session script (default examples/session.txt).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$build"
if [ $# -eq 0 ]; then
  set -- "$root/examples/sample.bcf" "$build/sample-2.1.bcf"
fi
"$build/examples/topiqa_bcf" "$@"
"$build/Platform/topiqa_host" "$build/Topiqa.bundle" "${TOPIQA_SESSION:-$root/examples/session.txt}"
