#!/usr/bin/env bash
# Installs dependencies, builds and runs the main jobs: opens a BCF archive,
# lists its topics and saves it as BCF 2.1; then runs sessions of the add-on
# in the stand-in host: the shipped session, then the whole flow against the
# loopback servers.
#   scripts/run-main.sh [ARCHIVE [OUTPUT]]
# Without arguments: the shipped sample archive, saved to build/sample-2.1.bcf.
# TOPIQA_SESSION names the host session script (default examples/session.txt);
# TOPIQA_FLOW the flow's script (default examples/flow.txt, "none" skips it).
# Each session keeps its settings and work files in a fresh home under build/,
# never in the user's own folders, and runs under xvfb-run (the login window
# needs a display). The flow's servers (topiqa_loopback: the BCF API server,
# its identity provider and the admin service, on 127.0.0.1 with a CA made for
# the run) stop when the script ends. Exits non-zero when a step fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
bash "$root/scripts/install-deps.sh"
# A no-op when the tests built this folder already.
bash "$root/scripts/build.sh" "$build"
if [ $# -eq 0 ]; then
  set -- "$root/examples/sample.bcf" "$build/sample-2.1.bcf"
fi
"$build/examples/topiqa_bcf" "$@"

# Runs the host program on a script in a fresh home under the build folder;
# further arguments are NAME=VALUE settings for its environment.
run_session()
{
  local script=$1 home=$2
  shift 2
  script="$(cd "$(dirname "$script")" && pwd)/$(basename "$script")"
  # Every run starts from a fresh home: the session expects first-run settings and layouts.
  rm -rf "$home"
  mkdir -p "$home/config" "$home/data" "$home/cache" "$home/runtime"
  chmod 700 "$home/runtime"
  (cd "$build" && env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" "$@" \
    xvfb-run -a "$build/Platform/topiqa_host" "$build/Topiqa.bundle" "$script")
}

run_session "${TOPIQA_SESSION:-$root/examples/session.txt}" "$build/session-home"

flow=${TOPIQA_FLOW:-$root/examples/flow.txt}
[ "$flow" = none ] && exit 0

# The servers print their settings, ended by an empty line, and serve until
# their standard input closes.
servers="$build/flow-servers"
rm -rf "$servers"
coproc LOOPBACK { exec "$build/tests/topiqa_loopback" "$servers"; }
loopback_pid=$LOOPBACK_PID
loopback_in=${LOOPBACK[1]}
stop_servers()
{
  exec {loopback_in}>&-
  wait "$loopback_pid" || true
}
trap stop_servers EXIT
settings=()
while IFS= read -r -t 60 line <&"${LOOPBACK[0]}" && [ -n "$line" ]; do
  settings+=("$line")
done
if [ ${#settings[@]} -eq 0 ]; then
  echo "run-main.sh: the loopback servers did not start" >&2
  exit 1
fi
run_session "$flow" "$build/flow-home" "${settings[@]}"
