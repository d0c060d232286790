#!/usr/bin/env bash
# Installs dependencies, builds and runs the main jobs: opens a BCF archive,
# lists its topics and saves it as BCF 2.1; then runs a session of the add-on
# in the stand-in host.
#   scripts/run-main.sh [ARCHIVE [OUTPUT]]
# Without arguments: the shipped sample archive, saved to build/sample-2.1.bcf.
# TOPIQA_SESSION names the host session script (default examples/session.txt).
# The session keeps its settings and work files in build/session-home, never
# in the user's own folders, and writes build/palette.html.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$build"
if [ $# -eq 0 ]; then
  set -- "$root/examples/sample.bcf" "$build/sample-2.1.bcf"
fi
"$build/examples/topiqa_bcf" "$@"
script=${TOPIQA_SESSION:-$root/examples/session.txt}
session="$(cd "$(dirname "$script")" && pwd)/$(basename "$script")"
home="$build/session-home"
# Every run starts from a fresh home: the session expects first-run settings and layouts.
rm -rf "$home"
mkdir -p "$home/config" "$home/data" "$home/cache"
(cd "$build" && HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
  "$build/Platform/topiqa_host" "$build/Topiqa.bundle" "$session")
