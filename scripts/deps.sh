#!/usr/bin/env bash
# The dependency step of the make targets: the Debian packages each purpose
# needs, given as the first argument (run, test, bench, deb or fuzz; run
# when none). Installed with apt-get when run as root; otherwise the one
# install line that is missing is printed and the command stops.
#   run    the build of the programs and the run of the system
#   test   run's, the programs the tests drive (tmux and the full-screen
#          programs compared under it, vttest's screens among them) and
#          what the package's test builds and checks it with
#   bench  test's, and the peers the benchmarks measure beside it
#   deb    run's, and what builds and checks the package
#   fuzz   run's, and clang with libFuzzer
set -eu
purpose=${1:-run}
# The build configures the tests with the programs: GoogleTest, the PAM
# test module and libvterm (the terminal the tests read screens through;
# no program links it) are the build's.
run_packages=(cmake ninja-build g++ pkg-config libncurses-dev libvterm-dev libcrypt-dev
              libpam0g-dev libgtest-dev libgmock-dev libpam-wrapper)
test_packages=(tmux vim less nano mc htop vttest dpkg-dev lintian)
bench_packages=(dialog whiptail screen)
deb_packages=(dpkg-dev lintian)
fuzz_packages=(clang libclang-rt-14-dev)
case "$purpose" in
  run)   packages=("${run_packages[@]}") ;;
  test)  packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  bench) packages=("${run_packages[@]}" "${test_packages[@]}" "${bench_packages[@]}") ;;
  deb)   packages=("${run_packages[@]}" "${deb_packages[@]}") ;;
  fuzz)  packages=("${run_packages[@]}" "${fuzz_packages[@]}") ;;
  *) echo "deps.sh: unknown purpose '$purpose' (run, test, bench, deb or fuzz)" >&2; exit 2 ;;
esac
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
  echo "Missing packages for '$purpose'. Install them with:"
  echo "  sudo apt-get install ${missing[*]}"
  exit 1
fi
