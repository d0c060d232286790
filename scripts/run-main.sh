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
# the run) stop when the script ends.
# A session shows one line per step; its dumps (text and HTML) and the rest of
# what it printed (<script>.log) go to build/pages/<script>/. The run ends with
# a summary: the checks that held per session and where the pages are. Exits
# non-zero when a step fails, naming the script line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
pages="$build/pages"
summary=()

heading()
{
  printf '\n== %s\n' "$1"
}

# A path below the checkout, as the user would type it there.
short()
{
  printf '%s' "${1//"$root/"/}"
}

heading "build"
bash "$root/scripts/install-deps.sh"
# A no-op when the tests built this folder already. Its lines go to a log; the
# end of the log is shown when the build fails.
mkdir -p "$build"
build_log="$build/main-build.log"
if ! bash "$root/scripts/build.sh" "$build" >"$build_log" 2>&1; then
  tail -n 40 "$build_log"
  echo "run-main.sh: the build failed; the whole log is $(short "$build_log")" >&2
  exit 1
fi
built=$(grep -E '^\[ *[0-9]+(/[0-9]+|%)\]' "$build_log" | grep -vc 'Re-checking globbed' || true)
if [ "$built" -eq 0 ]; then
  echo "build: up to date"
else
  echo "build: $built steps (log: $(short "$build_log"))"
fi

if [ $# -eq 0 ]; then
  set -- "$root/examples/sample.bcf" "$build/sample-2.1.bcf"
fi
heading "archive: $(short "$1")"
"$build/examples/topiqa_bcf" "$@"
[ $# -ge 2 ] && summary+=("archive: saved as BCF 2.1 to $(short "$2")")

# Runs the host program on a script in a fresh home under the build folder,
# its pages in a fresh folder; further arguments are NAME=VALUE settings for
# its environment. The host program's last line (the checks that held) joins
# the summary.
run_session()
{
  local title=$1 script=$2 home=$3
  shift 3
  script="$(cd "$(dirname "$script")" && pwd)/$(basename "$script")"
  local name
  name=$(basename "$script" .txt)
  heading "$title ($(short "$script"))"
  # Every run starts from a fresh home: the session expects first-run settings and layouts.
  rm -rf "$home"
  mkdir -p "$home/config" "$home/data" "$home/cache" "$home/runtime" "$pages/$name"
  chmod 700 "$home/runtime"
  if ! (cd "$build" && env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" "$@" \
    xvfb-run -a "$build/Platform/topiqa_host" --pages "$pages/$name" "$build/Topiqa.bundle" "$script") \
    | tee "$pages/$name/steps.txt"; then
    echo "run-main.sh: the $title failed" >&2
    exit 1
  fi
  summary+=("$(short "$(tail -n 1 "$pages/$name/steps.txt")")")
}

# The pages of every session, then the summary.
finish()
{
  heading "summary"
  printf '%s\n' "${summary[@]}"
  local folder
  for folder in "$pages"/*/; do
    echo "$(short "${folder%/}"):"
    (cd "$folder" && ls -C -w 100 -T 0 | sed 's/^/  /')
  done
}

rm -rf "$pages"
run_session "shipped session" "${TOPIQA_SESSION:-$root/examples/session.txt}" "$build/session-home"

flow=${TOPIQA_FLOW:-$root/examples/flow.txt}
if [ "$flow" = none ]; then
  finish
  exit 0
fi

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
run_session "flow" "$flow" "$build/flow-home" "${settings[@]}"
finish
