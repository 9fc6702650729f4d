#!/usr/bin/env bash
# The postinst runs against stand-in system commands that record each call, one case a
# row: a first install and an upgrade, an administrator's dpkg-statoverride, a file
# system without file capabilities, no launcher.   MaintainerScripts.sh PACKAGING_DIR
set -euo pipefail
packaging=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Stand-ins: each records its command line; getent, dpkg-statoverride and setcap
# answer as the case says.
mkdir "$work/bin"
for command in addgroup groupadd chown chmod chgrp setcap dpkg-statoverride getent; do
  cat >"$work/bin/$command" <<EOF
#!/bin/sh
echo "$command \$*" >>"\$CALLS"
case "$command" in
  getent) [ "\$GROUP_EXISTS" = yes ] ;;
  dpkg-statoverride) [ "\$OVERRIDE" = yes ] ;;
  setcap) [ "\$SETCAP" = ok ] || { echo "Failed to set capabilities on file '\$2' (Operation not supported)" >&2; exit 1; } ;;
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
# name | argument | group exists | launcher there | statoverride | setcap |
# what stderr must say (- for nothing) | the calls after getent, one a field
cases=(
  "first install|configure|no|yes|no|ok|-|addgroup --system --quiet novr16|dpkg-statoverride --list $L|$grant"
  "upgrade, group kept|configure|yes|yes|no|ok|-|dpkg-statoverride --list $L|$grant"
  "statoverride wins|configure|yes|yes|yes|ok|-|dpkg-statoverride --list $L"
  "no file capabilities|configure|yes|yes|no|fails|only by programs run as root|dpkg-statoverride --list $L|$grant"
  "no launcher yet|configure|no|no|no|ok|-|addgroup --system --quiet novr16"
)

failures=0
for row in "${cases[@]}"; do
  IFS='|' read -r -a f <<<"$row"
  name=${f[0]} argument=${f[1]} group=${f[2]} present=${f[3]} override=${f[4]} setcap=${f[5]} said=${f[6]}
  expected=$(printf '%s\n' "${f[@]:7}")
  expected=$(printf 'getent group novr16\n%s' "$expected")

  rm -rf "$work/usr" "$work/calls"
  mkdir -p "$work/usr/bin"
  [ "$present" = yes ] && : >"$launcher"
  status=0
  CALLS=$work/calls GROUP_EXISTS=$group OVERRIDE=$override SETCAP=$setcap PATH="$work/bin:$PATH" \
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
  if [ "$said" != - ] && ! grep -q "$said" "$work/err"; then
    echo "FAIL [$name]: stderr does not say \"$said\": $(cat "$work/err")" >&2
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ]
