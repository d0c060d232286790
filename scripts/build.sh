#!/usr/bin/env bash
# Configures and builds into a build folder.
#   scripts/build.sh [build-dir] [extra cmake arguments...]
# TOPIQA_SANITIZE=address,undefined or thread selects a sanitizer build;
# TOPIQA_BUILD_TARGET builds one target only; TOPIQA_JOBS caps the parallel jobs. A new build folder uses Ninja
# when it is there: it compiles the layers' sources side by side, where Make
# waits for each layer's library before starting on the next layer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
shift || true
jobs=${TOPIQA_JOBS:-$(nproc 2>/dev/null || echo 2)}

args=(-S "$root" -B "$build" -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}")
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
  args+=(-G Ninja)
fi
if command -v ccache >/dev/null 2>&1; then
  args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  # A clone at another path (CI builds a fresh one) hits the same cache:
  # paths below the root are hashed relative to it, the working folder is not
  # hashed, and debug info names the root as ".".
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
  # The tests' precompiled header: without these ccache compiles every test
  # source that uses it uncached.
  export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:+$CCACHE_SLOPPINESS,}pch_defines,time_macros"
  args+=("-DCMAKE_CXX_FLAGS_INIT=-fdebug-prefix-map=$root=." "-DCMAKE_C_FLAGS_INIT=-fdebug-prefix-map=$root=.")
fi
[ -n "${TOPIQA_SANITIZE:-}" ] && args+=(-DTOPIQA_SANITIZE="$TOPIQA_SANITIZE")

cmake "${args[@]}" "$@" >/dev/null
cmake --build "$build" --parallel "$jobs" ${TOPIQA_BUILD_TARGET:+--target "$TOPIQA_BUILD_TARGET"}
