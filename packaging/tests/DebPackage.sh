#!/usr/bin/env bash
# The Debian package CPack makes of the build: its name, control fields and
# dependencies, its files and their owner, its maintainer scripts and conffiles, and
# what lintian says of it.   DebPackage.sh BUILD PREFIX VERSION PRIVATE_LIBDIR
set -euo pipefail
build=$1 prefix=$2 version=$3 private=$4
if [ "$prefix" != /usr ]; then
  echo "SKIP: the build installs into $prefix; a package installs into /usr (configure with -DCMAKE_INSTALL_PREFIX=/usr, as ./package.sh does)"
  exit 77
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || {
  cat "$out/cpack.log" >&2
  exit 1
}

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

arch=$(dpkg --print-architecture)
deb=$out/novr16_${version}_${arch}.deb
[ -f "$deb" ] || { echo "FAIL: no $(basename "$deb") in: $(ls "$out")" >&2; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = novr16 ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version is $(field Version), not the changelog's $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is $(field Architecture)"
[ "$(field Section)" = electronics ] || fail "Section is $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
# Those no binary names (the SVG image plugin among them), and those the binaries do
# (found by dpkg-shlibdeps, Qt Charts among them), but
# never the package itself for its private library.
depends=$(field Depends)
IFS=',' read -r -a relations <<<"$depends"
for wanted in adduser libcap2-bin 'fonts-liberation | fonts-dejavu-core' qt6-qpa-plugins libqt6widgets6 libqt6svg6 \
  libqt6charts6 libc6 libstdc++6; do
  found=no
  for relation in "${relations[@]}"; do
    relation=$(sed 's/^ *//; s/ *(.*$//' <<<"$relation")
    [ "$relation" = "$wanted" ] && found=yes
  done
  [ $found = yes ] || fail "Depends lacks $wanted: $depends"
done
grep -qw novr16 <<<"$depends" && fail "the package depends on itself: $depends"

# Every file root's, nothing outside /usr and /etc, the private library where the
# programs look for it.
contents=$(dpkg-deb -c "$deb")
awk '$2 != "root/root" { print }' <<<"$contents" | grep . && fail "files not owned by root/root"
awk '{ print $6 }' <<<"$contents" | grep -vE '^\./(usr|etc)?(/|$)' && fail "files outside /usr and /etc"
grep -q "\./usr/local" <<<"$contents" && fail "files in /usr/local"
for path in ./usr/bin/NOVR16 ./usr/bin/PLOM16 ".$private/libQUELD32.so" ./usr/share/doc/novr16/copyright \
  ./usr/share/doc/novr16/changelog.gz ./usr/share/man/man1/NOVR16.1.gz; do
  awk '{ print $6 }' <<<"$contents" | grep -qxF "$path" || fail "the package lacks $path"
done

# The description and the changelog name every program and the library it ships.
description=$(field Description)
changelog=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/novr16/changelog.gz | zcat)
shipped=$(awk '$6 ~ /^\.\/usr\/bin\// { sub(/.*\//, "", $6); print $6 }' <<<"$contents")
for name in $shipped libQUELD32; do
  grep -qw -- "$name" <<<"$description" || fail "the description does not name $name"
  grep -qw -- "$name" <<<"$changelog" || fail "the changelog does not name $name"
done
[ -n "$shipped" ] || fail "no program found in /usr/bin of the package"

# The postinst ships executable; the allow-list, when there is one, is a conffile.
mkdir "$out/control"
dpkg-deb -e "$deb" "$out/control"
[ -x "$out/control/postinst" ] || fail "postinst is missing or not executable"
if grep -q '\./etc/novr16/ports.conf$' <<<"$contents"; then
  grep -qx /etc/novr16/ports.conf "$out/control/conffiles" 2>/dev/null || fail "/etc/novr16/ports.conf is no conffile"
fi
# The group's real-time limits: installed for PAM, and the administrator's to change.
grep -q '\./etc/security/limits\.d/novr16\.conf$' <<<"$contents" || fail "no /etc/security/limits.d/novr16.conf"
grep -qx /etc/security/limits.d/novr16.conf "$out/control/conffiles" 2>/dev/null ||
  fail "/etc/security/limits.d/novr16.conf is no conffile"

# No error and no warning that the overrides do not explain.
if ! lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$out/lintian.txt" 2>&1; then
  fail "lintian: $(cat "$out/lintian.txt")"
fi
cat "$out/lintian.txt"

[ "$failures" -eq 0 ]
