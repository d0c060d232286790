#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need.
# Quiet and quick when everything is already there.
set -euo pipefail

PACKAGES=(
  g++ cmake make ninja-build pkg-config ccache lld
  libboost-dev libboost-filesystem-dev libboost-regex-dev libboost-date-time-dev
  libcurl4-openssl-dev libssl-dev zlib1g-dev
  rapidjson-dev nlohmann-json3-dev libpugixml-dev
  libfreeimage-dev libtiff-dev libzip-dev libdeflate-dev uuid-dev
  gsoap libgsoap-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libxml2-utils locales clang-format
  libcpp-httplib-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev xvfb xauth
)

missing=()
for p in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
