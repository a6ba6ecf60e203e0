#!/usr/bin/env bash
# Installs every Debian package the till's build, tests and demo need. Safe to run again: when
# everything is installed it calls no apt at all.
#   setup-debian.sh           install what is missing
#   setup-debian.sh --check   install nothing; list what is missing and fail when anything is
set -euo pipefail

# Each name is the one Debian 12 installs the package under (dpkg-query must find it), never a
# virtual name another package provides.
packages=(
  build-essential cmake ninja-build ccache pkg-config git clang-format
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql
  qt6-serialport-dev libgl-dev
  # the web value-added-service screens' embedded browser
  qt6-webengine-dev qt6-webchannel-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev libssl-dev libcurl4-openssl-dev libqrencode-dev libcups2-dev libxml2-dev zlib1g-dev
  # the allocator every till program links (tcmalloc_minimal)
  libgoogle-perftools-dev
  postgresql postgresql-contrib socat xvfb xauth x11vnc python3
  # printing tests: a throwaway cupsd with a pass-through raw queue, and zbarimg to read printed QR codes
  cups cups-daemon cups-client cups-core-drivers zbar-tools
  # reports: barcodes drawn by libzint, PDFs read back by pdftotext and pdftoppm in the tests
  libzint-dev poppler-utils
  # card switch tests: a throwaway certificate authority for the loopback HTTPS peer
  openssl
)

# One dpkg-query for the whole list: a call per package made every run take seconds.
missing_packages() {
  local -A installed=()
  local name want ok state p
  while read -r name want ok state; do
    [ "$want $ok $state" = "install ok installed" ] && installed[$name]=1
  done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
  for p in "${packages[@]}"; do
    [ -n "${installed[$p]:-}" ] || echo "$p"
  done
}

mapfile -t missing < <(missing_packages)
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "${1:-}" = "--check" ]; then
  echo "setup-debian.sh: not installed: ${missing[*]}" >&2
  exit 1
fi

explain() {
  echo "setup-debian.sh: $1" >&2
  echo "  missing Debian packages: ${missing[*]}" >&2
  echo "  install them as root with: apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
  exit 1
}

SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || explain "packages are missing and this user is not root and has no sudo."
  SUDO=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
echo "setup-debian.sh: installing ${missing[*]}"
# A fresh image has no package lists; update when they are missing or the install cannot find a package.
if [ -z "$(ls -A /var/lib/apt/lists 2>/dev/null | grep -v -e lock -e partial)" ]; then
  "${SUDO[@]}" apt-get update -q || explain "the package lists could not be fetched."
fi
if ! "${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"; then
  "${SUDO[@]}" apt-get update -q || explain "the package lists could not be fetched."
  "${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" || explain "apt-get could not install them."
fi

# apt can succeed on a name it resolves to another package; only what dpkg now lists counts.
mapfile -t missing < <(missing_packages)
[ ${#missing[@]} -eq 0 ] || explain "apt-get finished but these are still not installed under their names."
