#!/usr/bin/env bash
# The dependency step of `make run` and `make test`: the Debian packages the
# build needs. Installed with apt-get when run as root; otherwise the one
# install line that is missing is printed and the command stops.
set -eu
packages=(cmake ninja-build g++ pkg-config libncurses-dev libvterm-dev
          libgtest-dev libgmock-dev libcrypt-dev libpam0g-dev libpam-wrapper clang libclang-rt-14-dev tmux
          dialog whiptail screen vim less nano htop mc)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y "${missing[@]}" >/dev/null || { apt-get update >/dev/null && apt-get install -y "${missing[@]}" >/dev/null; }
else
  echo "Missing build dependencies. Install them with:"
  echo "  sudo apt-get install ${missing[*]}"
  exit 1
fi
