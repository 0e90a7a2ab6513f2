#!/usr/bin/env bash
# `make deb`: the Debian package of a build, made by hand from what
# `cmake --install` stages under /usr (the programs in /usr/bin, the
# diskette in /usr/lib/tavomenu, the manual pages), whatever the install
# rules put under etc/ as conffiles in /etc, the copyright and changelog
# in /usr/share/doc/tavomenu, and maintainer scripts that list the login
# shell in /etc/shells. Prints the path of the package.
#   scripts/deb.sh BUILD [OUTDIR]       (OUTDIR: BUILD)
# DEB_MAINTAINER names the maintainer. Ends with 1 when a step fails.
set -eu
build=$(cd "${1:?usage: deb.sh BUILD [OUTDIR]}" && pwd)
out=$(mkdir -p "${2:-$build}" && cd "${2:-$build}" && pwd)
source=$(cd "$(dirname "$0")/.." && pwd)
packaging="$source/packaging"
maintainer=${DEB_MAINTAINER:-TAVOMENU maintainers <maintainers@tavomenu.example.org>}
version=$(sed -n 's/.*VERSION = "\([^"]*\)".*/\1/p' "$source/install/tool/tavomenu.cpp")
arch=$(dpkg --print-architecture)
[ -n "$version" ] || { echo "deb.sh: no version found" >&2; exit 1; }

stage=$(mktemp -d "$out/.deb-stage-XXXXXX")
trap 'rm -rf "$stage"' EXIT
root="$stage/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr --strip >"$stage/install.log" 2>&1 ||
  { cat "$stage/install.log" >&2; echo "deb.sh: cmake --install failed" >&2; exit 1; }
# Configuration belongs in /etc whether the rule named it absolutely or
# relative to the prefix.
if [ -d "$root/usr/etc" ]; then
  mkdir -p "$root/etc"
  cp -a "$root/usr/etc/." "$root/etc/"
  rm -rf "$root/usr/etc"
fi

# Every program stripped, the diskette's too (they are installed as files),
# and the shared libraries they need in Depends.
elves=()
while IFS= read -r -d '' f; do
  if [ "$(head -c 4 "$f" | od -An -tx1 | tr -d ' ')" = 7f454c46 ]; then elves+=("$f"); fi
done < <(find "$root/usr" -type f -perm /111 -print0)
[ ${#elves[@]} -gt 0 ] || { echo "deb.sh: no programs staged" >&2; exit 1; }
strip --strip-unneeded --remove-section=.comment --remove-section=.note "${elves[@]}"

doc="$root/usr/share/doc/tavomenu"
mkdir -p "$doc"
# Dates from the history when there is one, so that a build is repeatable.
last=${SOURCE_DATE_EPOCH:-$(git -C "$source" log -1 --format=%ct 2>/dev/null || date +%s)}
first=$(git -C "$source" log --reverse --format=%ct 2>/dev/null | head -1)
years=$(date -u -d "@${first:-$last}" +%Y)
[ "$(date -u -d "@$last" +%Y)" = "$years" ] || years="$years-$(date -u -d "@$last" +%Y)"
sed -e "s|@MAINTAINER@|$maintainer|" -e "s|@YEARS@|$years|" "$packaging/copyright" >"$doc/copyright"
date=$(date -R -u -d "@$last")
sed -e "s|@VERSION@|$version|" -e "s|@MAINTAINER@|$maintainer|" -e "s|@DATE@|$date|" \
  "$packaging/changelog" | gzip -9n >"$doc/changelog.gz"
find "$root/usr/share/man" -type f ! -name '*.gz' -exec gzip -9n {} +

# Owner root and the usual modes, whatever the build's umask was.
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f ! -perm /111 -exec chmod 0644 {} +
find "$root" -type f -perm /111 -exec chmod 0755 {} +

control="$root/DEBIAN"
mkdir -p "$control"
install -m 0755 "$packaging/postinst" "$packaging/postrm" "$control/"
if [ -d "$root/etc" ]; then
  (cd "$root" && find etc -type f | sort | sed 's|^|/|') >"$control/conffiles"
  [ -s "$control/conffiles" ] || rm -f "$control/conffiles"
fi
(cd "$root" && find . -path ./DEBIAN -prune -o -path ./etc -prune -o -type f -print0 | sort -z |
  xargs -0 md5sum | sed 's|  \./|  |') >"$control/md5sums"
chmod 0644 "$control"/md5sums "$control"/conffiles 2>/dev/null || true

mkdir -p "$stage/debian"
printf 'Source: tavomenu\n\nPackage: tavomenu\nArchitecture: any\n' >"$stage/debian/control"
(cd "$stage" && dpkg-shlibdeps -O -e"${elves[@]}" 2>"$stage/shlibdeps.log") >"$stage/substvars" ||
  { cat "$stage/shlibdeps.log" >&2; echo "deb.sh: dpkg-shlibdeps failed" >&2; exit 1; }
depends=$(sed -n 's/^shlibs:Depends=//p' "$stage/substvars")
# add-shell and remove-shell come from debianutils.
depends="${depends:+$depends, }debianutils (>= 5.0)"
size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
sed -e "s|@VERSION@|$version|" -e "s|@ARCH@|$arch|" -e "s|@MAINTAINER@|$maintainer|" \
  -e "s|@SIZE@|$size|" -e "s|@DEPENDS@|$depends|" "$packaging/control" >"$control/control"
chmod 0644 "$control/control"

deb="$out/tavomenu_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
