#!/usr/bin/env bash
# Installs what Korvex needs to build, run and test on Debian 12. Idempotent:
# apt-get runs only when a package is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config ccache
  qt6-base-dev libgl-dev
  libsqlite3-dev
  libgtest-dev libgmock-dev
  fonts-dejavu-core fonts-dejavu-extra
  iproute2 iputils-ping iputils-tracepath traceroute fping dnsmasq-base nftables libcap2-bin procps
  desktop-file-utils
  unrtf poppler-utils
  locales
  xvfb openbox trayer x11-utils
  dbus-daemon
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Time locales with foreign month names: the tests check that dates stay English.
for l in de_DE ru_RU; do
  if ! locale -a 2>/dev/null | grep -qx "${l}.utf8"; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    $SUDO localedef -i "$l" -f UTF-8 "${l}.UTF-8"
  fi
done
