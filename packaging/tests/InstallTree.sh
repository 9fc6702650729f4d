#!/usr/bin/env bash
# The tree `cmake --install` makes, staged with DESTDIR: only the files that belong
# there, the RUNPATH of every program, modes, manual pages that render, desktop
# entries and metainfo that validate and fit together, and theme icons that are the
# programs' own.   InstallTree.sh BUILD SOURCE PREFIX PRIVATE_LIBDIR ALLOW_LIST
set -euo pipefail
build=$1 source=$2 prefix=$3 private=$4 allow_list=$5
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build" >/dev/null

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

share=$prefix/share
# The group's real-time limits go beside the allow-list's folder, in PAM's limits.d.
limits=$(dirname "$(dirname "$allow_list")")/security/limits.d/novr16.conf
bin=$prefix/bin
programs='NOVR16|PLOM16|novr16-check|novr16-ports|novr16-bench|novr16-history'
allowed=(
  "$bin/($programs)"
  "$private/libQUELD32\.so"
  "$share/man/man1/($programs)\.1\.gz"
  "$share/applications/[^/]+\.desktop"
  "$share/metainfo/[^/]+\.metainfo\.xml"
  "$share/icons/hicolor/([0-9]+x[0-9]+|scalable)/apps/[^/]+\.(png|svg)"
  "$share/doc/novr16/(copyright|changelog\.gz)"
  "$share/lintian/overrides/novr16"
  "${allow_list//./\\.}"
  "$limits"
)
pattern="^($(IFS='|'; echo "${allowed[*]}"))\$"

# Nothing else: no tests, benchmarks, test libraries, tools of the build, headers or
# archives. Files outside the programs' folder are not executable.
while IFS= read -r path; do
  file=${path#"$stage"}
  [[ $file =~ $pattern ]] || fail "stray file $file"
  mode=$(stat -c %a "$path")
  case "$file" in
    "$bin"/*) [ "$mode" = 755 ] || fail "$file has mode $mode, not 755" ;;
    *) [ "$mode" = 644 ] || fail "$file has mode $mode, not 644" ;;
  esac
done < <(find "$stage" \( -type f -o -type l \))
while IFS= read -r dir; do
  mode=$(stat -c %a "$dir")
  [ "$mode" = 755 ] || fail "folder ${dir#"$stage"} has mode $mode, not 755"
done < <(find "$stage" -mindepth 1 -type d)

for required in "$limits" "$bin/NOVR16" "$bin/PLOM16" "$private/libQUELD32.so" \
  "$share/doc/novr16/copyright" "$share/doc/novr16/changelog.gz"; do
  [ -f "$stage$required" ] || fail "$required is not installed"
done

# The launcher installed is the one that grants from the installed bindir alone, never
# from the build tree: holding its capability (as root does) anywhere else, here in the
# stage, it says which folder it was built for.
capeff=$(sed -n 's/^CapEff:[[:space:]]*//p' /proc/self/status)
if (((0x$capeff >> 17) & 1)); then
  said=$(env -i QUELD32_PORTS=sim "$stage$bin/novr16-ports" NOVR16 2>&1 >/dev/null </dev/null | head -n 1) || true
  [ "$said" = "novr16-ports: no ports granted: started from $stage$bin, not from the folder it was built to grant from ($bin)" ] ||
    fail "the installed launcher grants from elsewhere: $said"
fi

# Every program has its page, every page renders without a warning from man.
for program in "$stage$bin"/*; do
  name=$(basename "$program")
  page=$stage$share/man/man1/$name.1.gz
  if [ ! -f "$page" ]; then
    fail "$name has no manual page"
    continue
  fi
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man -l ${page#"$stage"} warns: $warnings"
done

# The programs that use the library find it in the installed private folder, named
# absolutely; none looks anywhere else, least of all relative to itself.
for program in "$stage$bin"/*; do
  name=$(basename "$program")
  dynamic=$(readelf -d "$program")
  paths=$(sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]/\2/p' <<<"$dynamic")
  if grep -q 'Shared library: \[libQUELD32.so\]' <<<"$dynamic" || [ "$name" = NOVR16 ]; then
    [ "$paths" = "$private" ] || fail "$name has run path '$paths', not $private"
    grep -q '(RUNPATH)' <<<"$dynamic" || fail "$name has an RPATH, which LD_LIBRARY_PATH cannot override"
  else
    [ -z "$paths" ] || fail "$name does not use the library but has the run path '$paths'"
  fi
done
grep -q 'Shared library: \[libQUELD32.so\]' <(readelf -d "$stage$bin/PLOM16") ||
  fail "PLOM16 is not linked to libQUELD32.so by its bare name"

# Each desktop entry validates, starts a program the tree holds and shows an icon the
# theme holds at every size; each metainfo validates with no warning and names one.
for entry in "$stage$share"/applications/*.desktop; do
  name=$(basename "$entry")
  if ! output=$(desktop-file-validate "$entry" 2>&1) || [ -n "$output" ]; then
    fail "desktop-file-validate $name: $output"
  fi
  read -r -a exec <<<"$(sed -n 's/^Exec=//p' "$entry")"
  [ -x "$stage$bin/${exec[0]}" ] || fail "$name starts ${exec[0]}, which is not installed"
  if [ -x "$stage$bin/novr16-ports" ] && [ "${exec[0]}" != novr16-ports ]; then
    fail "$name does not start its program through novr16-ports"
  fi
  if [ "${exec[0]}" = novr16-ports ]; then
    [ -x "$stage$bin/${exec[1]:-}" ] || fail "$name has novr16-ports start '${exec[1]:-}', which is not installed"
  fi
  icon=$(sed -n 's/^Icon=//p' "$entry")
  compgen -G "$stage$share/icons/hicolor/*/apps/$icon.*" >/dev/null || fail "$name shows the icon $icon, which hicolor lacks"
done
# Every metainfo's release is the changelog's newest entry.
changelog=$source/packaging/changelog
release="<release version=\"$(dpkg-parsechangelog -l "$changelog" -S Version)\" date=\"$(date -u -d "$(dpkg-parsechangelog -l "$changelog" -S Date)" +%F)\"/>"
for metainfo in "$stage$share"/metainfo/*.metainfo.xml; do
  name=$(basename "$metainfo")
  grep -qF "$release" "$metainfo" || fail "$name does not hold the changelog's release $release"
  if ! output=$(appstreamcli validate --no-net --no-color "$metainfo" 2>&1) || grep -qE '^(E|W):' <<<"$output"; then
    fail "appstreamcli validate $name: $output"
  fi
  id=$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$metainfo")
  [ "$name" = "$id.metainfo.xml" ] || fail "$name holds the component $id"
  launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")
  [ "$launchable" = "$id.desktop" ] || fail "$name launches '$launchable', not $id.desktop"
  [ -f "$stage$share/applications/$launchable" ] || fail "$name launches $launchable, which is not installed"
done

# The testers' theme images, at every size, are the programs' own icons: 16 and 32
# pixels as drawn, 48 grown from them, the SVG the 32 pixel image.
for row in "org.klnovr16.NOVR16 tester-form/res/NOVR16.ico" "org.klnovr16.PLOM16 tester-dialog/res/PLOM16.ico"; do
  read -r id ico <<<"$row"
  theme=$stage$share/icons/hicolor
  for image in 16x16/apps/$id.png 32x32/apps/$id.png 48x48/apps/$id.png scalable/apps/$id.svg; do
    [ -f "$theme/$image" ] || fail "hicolor has no $image"
  done
  for frame in "16x16 1" "32x32 0"; do
    read -r size index <<<"$frame"
    differ=$(compare -metric AE "$theme/$size/apps/$id.png" "$source/$ico[$index]" null: 2>&1) || true
    [ "$differ" = 0 ] || fail "$size/apps/$id.png is not the $size image of $ico ($differ pixels differ)"
  done
  [ "$(identify -format %wx%h "$theme/48x48/apps/$id.png")" = 48x48 ] || fail "48x48/apps/$id.png is not 48 x 48"
  rsvg-convert "$theme/scalable/apps/$id.svg" -o "$stage/svg.png"
  differ=$(compare -metric AE "$stage/svg.png" "$theme/32x32/apps/$id.png" null: 2>&1) || true
  [ "$differ" = 0 ] || fail "scalable/apps/$id.svg does not draw the 32 pixel image ($differ pixels differ)"
  rm -f "$stage/svg.png"
done

[ "$failures" -eq 0 ]
