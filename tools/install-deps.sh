#!/usr/bin/env bash
# Installs what Kavlet needs to build, test and run on Debian 12. Silent when all is there.
set -euo pipefail

packages=(g++ cmake make pkg-config libgtest-dev libusb-1.0-0-dev libftdi1-dev libumockdev-dev umockdev qt6-base-dev libgl-dev libsimpleini-dev xvfb xauth fonts-dejavu-core fonts-liberation2 srecord zlib1g-dev sigrok-cli flashrom dpkg-dev file lintian)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "install-deps: missing ${missing[*]}; run this script as root or install sudo" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
