#!/usr/bin/env bash
# The postinst runs against stand-in system commands that record each call, one case a
# row: a first install and an upgrade, an administrator's dpkg-statoverride with and
# without the capability given by hand, a file system without file capabilities, no
# launcher.   MaintainerScripts.sh PACKAGING_DIR
set -euo pipefail
packaging=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Stand-ins: each records its command line; getent, dpkg-statoverride, setcap and
# getcap answer as the case says.
mkdir "$work/bin"
for command in addgroup groupadd chown chmod chgrp setcap getcap dpkg-statoverride getent; do
  cat >"$work/bin/$command" <<EOF
#!/bin/sh
echo "$command \$*" >>"\$CALLS"
case "$command" in
  getent) [ "\$GROUP_EXISTS" = yes ] ;;
  dpkg-statoverride) [ "\$OVERRIDE" = yes ] ;;
  setcap) [ "\$SETCAP" = ok ] || { echo "Failed to set capabilities on file '\$2' (Operation not supported)" >&2; exit 1; } ;;
  getcap) [ "\$HAS_CAP" = yes ] && echo "\$1 cap_sys_rawio=ep"; exit 0 ;;
esac
EOF
  chmod +x "$work/bin/$command"
done

# The script with the launcher's fixed path moved into the work folder.
launcher=$work/usr/bin/novr16-ports
sed "s|^LAUNCHER=/usr/bin/novr16-ports\$|LAUNCHER=$launcher|" "$packaging/postinst" >"$work/postinst"
grep -q "^LAUNCHER=$launcher\$" "$work/postinst" || { echo "FAIL: postinst no longer sets LAUNCHER=/usr/bin/novr16-ports" >&2; exit 1; }

L=$launcher
grant="chown root:root $L|chmod 0755 $L|setcap cap_sys_rawio+ep $L"
# name | argument | group exists | launcher there | statoverride | setcap | capability
# already there | what stderr must say (- for nothing) and in how many lines | the calls
# after getent, one a field
cases=(
  "first install|configure|no|yes|no|ok|no|-|0|addgroup --system --quiet novr16|dpkg-statoverride --list $L|$grant"
  "upgrade, group kept|configure|yes|yes|no|ok|no|-|0|dpkg-statoverride --list $L|$grant"
  "statoverride wins, and is told|configure|yes|yes|yes|ok|no|left without the capability cap_sys_rawio and no member of group novr16 reaches the card's ports|1|dpkg-statoverride --list $L|getcap $L"
  "statoverride, capability given by hand|configure|yes|yes|yes|ok|yes|-|0|dpkg-statoverride --list $L|getcap $L"
  "no file capabilities|configure|yes|yes|no|fails|no|only by programs run as root|3|dpkg-statoverride --list $L|$grant"
  "no launcher yet|configure|no|no|no|ok|no|-|0|addgroup --system --quiet novr16"
)

failures=0
for row in "${cases[@]}"; do
  IFS='|' read -r -a f <<<"$row"
  name=${f[0]} argument=${f[1]} group=${f[2]} present=${f[3]} override=${f[4]} setcap=${f[5]} has_cap=${f[6]}
  said=${f[7]} lines=${f[8]}
  expected=$(printf '%s\n' "${f[@]:9}")
  expected=$(printf 'getent group novr16\n%s' "$expected")

  rm -rf "$work/usr" "$work/calls"
  mkdir -p "$work/usr/bin"
  [ "$present" = yes ] && : >"$launcher"
  status=0
  CALLS=$work/calls GROUP_EXISTS=$group OVERRIDE=$override SETCAP=$setcap HAS_CAP=$has_cap PATH="$work/bin:$PATH" \
    sh "$work/postinst" "$argument" >"$work/out" 2>"$work/err" || status=$?
  calls=$(cat "$work/calls" 2>/dev/null || true)

  if [ "$status" -ne 0 ]; then
    echo "FAIL [$name]: exit status $status, never to fail the installation: $(cat "$work/err")" >&2
    failures=$((failures + 1))
  fi
  if [ "$calls" != "$(printf '%s' "$expected" | sed '/^$/d')" ]; then
    printf 'FAIL [%s]: the calls were\n%s\nnot\n%s\n' "$name" "$calls" "$expected" >&2
    failures=$((failures + 1))
  fi
  if [ "$said" != - ] && ! grep -qF "$said" "$work/err"; then
    echo "FAIL [$name]: stderr does not say \"$said\": $(cat "$work/err")" >&2
    failures=$((failures + 1))
  fi
  if [ "$(wc -l <"$work/err")" != "$lines" ]; then
    echo "FAIL [$name]: stderr has not $lines lines: $(cat "$work/err")" >&2
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ]
