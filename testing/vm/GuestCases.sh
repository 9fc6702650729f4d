# The cases, run by the guest's first process as root; each prints what the program
# showed and one "ok" or "not ok" line per expectation. Traces are FIFOs: the program
# blocks at its first port access until the trace is read, so its status is read
# while it is known to be running as itself, and nothing here waits for a guessed time.

BIN=$BUILD/bin
LAUNCHER=$BIN/novr16-ports
PASSED=0
FAILED=0

Expect() {
    local what=$1
    shift
    if "$@"; then
        PASSED=$((PASSED + 1))
        echo "ok - $what"
    else
        FAILED=$((FAILED + 1))
        echo "not ok - $what"
    fi
}

# WaitFor COMMAND...: until it succeeds, at most 60 s (the guest is emulated, and the
# host may be busy); the failure is the case's.
WaitFor() {
    local tries=1200
    until "$@"; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        usleep 50000
    done
}

# As USER [NAME=VALUE...] PROGRAM ARG...: in place of this process, with only the
# environment a desktop session gives, as that user with that user's groups (root
# stays root).
As() {
    local user=$1 home=/home/$1
    shift
    [ "$user" = root ] && home=/tmp
    set -- /bb/env -i PATH=/usr/bin:/bin HOME="$home" USER="$user" LANG=C.UTF-8 XDG_RUNTIME_DIR="$home/run" \
        QT_QPA_PLATFORM=offscreen "$@"
    [ "$user" = root ] && exec "$@"
    exec /usr/bin/setpriv --reuid="$user" --regid="$user" --init-groups "$@"
}

# Start NAME USER PROGRAM [NAME=VALUE...] COMMAND...: starts it with its trace on a
# FIFO, waits until the process has become PROGRAM and keeps its capabilities, then
# reads the trace. Its files: /tmp/NAME.out, .err, .status, .trace.
Start() {
    local name=$1 user=$2 program=$3 fifo=/tmp/$1.fifo
    shift 3
    echo "== $name: $*"
    rm -f "$fifo" "/tmp/$name".*
    mkfifo -m 0600 "$fifo"
    chown "$user" "$fifo"
    (exec >"/tmp/$name.out" 2>"/tmp/$name.err" </dev/null; As "$user" QUELD32_TRACE="$fifo" "$@") &
    PID=$!
    if WaitFor Became "$PID" "$program"; then
        grep -E '^(Cap(Inh|Prm|Eff|Amb|Bnd)|NoNewPrivs):' "/proc/$PID/status" >"/tmp/$name.status"
    else
        echo "  (it never became $program)"
    fi
    cat "$fifo" >"/tmp/$name.trace" &
    READER=$!
}

Became() { [ "$(readlink "/proc/$1/exe")" = "$2" ]; }

# Ended NAME: waits for the program's end; STATUS is its exit status.
Ended() {
    wait "$PID"
    STATUS=$?
    wait "$READER"
    Show "$1"
}

# Stopped NAME: waits until the program has read port 0x61 and sleeps in its event
# loop, then ends it with SIGTERM; STATUS is 143 when that is what ended it.
Stopped() {
    WaitFor Idle "$1" || echo "  (it never got past its start-up check)"
    kill -TERM "$PID"
    wait "$PID"
    STATUS=$?
    wait "$READER"
    Show "$1"
}

Idle() {
    grep -q ' R 0x61 ' "/tmp/$1.trace" && grep -q '^State:[[:space:]]*S' "/proc/$PID/status"
}

Show() {
    local part
    for part in out err status trace; do
        [ -s "/tmp/$1.$part" ] && sed "s/^/  $part| /" "/tmp/$1.$part"
    done
    echo "  exit status $STATUS"
}

# What every program the launcher starts must hold: no capability in any set it could
# use, and no way to gain one by exec. (The bounding set stays: dropping it needs
# CAP_SETPCAP, which the launcher does not hold, and no-new-privileges covers it.)
NoRights() {
    local set
    for set in CapInh CapPrm CapEff CapAmb; do
        grep -q "^$set:[[:space:]]*0*\$" "/tmp/$1.status" || return 1
    done
    grep -q '^NoNewPrivs:[[:space:]]*1$' "/tmp/$1.status"
}
Status() { [ "$STATUS" = "$1" ]; }
Said() { grep -q -- "$2" "/tmp/$1.err"; }
Printed() { grep -q -- "$2" "/tmp/$1.out"; }
Traced() { grep -q -- "$2" "/tmp/$1.trace"; }
NotTraced() { ! grep -q -- "$2" "/tmp/$1.trace"; }
Quiet() { [ ! -s "/tmp/$1.err" ]; }
LaunchersLines() { [ "$(grep -c '^novr16-ports: ' "/tmp/$1.err")" = "$2" ]; }
# Every read of PORT gave VALUE, and there was one.
ReadsGave() {
    awk -v port="$2" -v value="$3" '$2 == "R" && $3 == port { n++; if ($4 != value) bad++ }
                                    END { exit !(n > 0 && bad == 0) }' "/tmp/$1.trace"
}
# The last byte written to PORT.
LastWrite() {
    [ "$(awk -v port="$2" '$2 == "W" && $3 == port { v = $4 } END { print v }' "/tmp/$1.trace")" = "$3" ]
}
RelaysOff() { LastWrite "$1" 0x300 0x00 && LastWrite "$1" 0x304 0x00; }
NoCard() {
    ReadsGave "$1" 0x301 0xff && ReadsGave "$1" 0x305 0xff && RelaysOff "$1" &&
        Printed "$1" 'no card answers at base 300' && Status 1
}

Start member-check bench "$BIN/novr16-check" "$LAUNCHER" --base 300 novr16-check
Ended member-check
Expect "member: the launcher grants and says nothing" Quiet member-check
Expect "member: the check holds no capability, with no-new-privileges" NoRights member-check
Expect "member: the start-up read of 0x61 is answered by the library" Traced member-check ' R 0x61 0x20$'
Expect "member: inputs read 0xff, no card answers at base 300, exit 1, every relay written off" NoCard member-check

for tester in PLOM16 NOVR16; do
    Start "member-$tester" bench "$BIN/$tester" "$LAUNCHER" "$tester"
    Stopped "member-$tester"
    Expect "member: $tester starts through the grant with no capability" NoRights "member-$tester"
    Expect "member: $tester's start-up check reads 0x20 (no Warning) and never touches port 0x61" \
        Traced "member-$tester" ' R 0x61 0x20$'
    Expect "member: $tester runs on after it, until SIGTERM ends it" Status 143
    Expect "member: the launcher says nothing" Quiet "member-$tester"
done

Start hand-set bench "$BIN/novr16-check" QUELD32_PORTS=granted:300-307 "$BIN/novr16-check" --base 300
Ended hand-set
Expect "granted:300-307 set by hand, with no grant: the library says so" \
    Said hand-set '^QUELD32: granted: port 300 was not granted to this process'
Expect "granted:300-307 set by hand: no port access (exit 3), no crash, nothing written" \
    eval 'Status 3 && NotTraced hand-set " W "'

Start outside bench "$BIN/novr16-check" "$LAUNCHER" --base 300 novr16-check --base 310
Ended outside
Expect "a grant of 300-307 and a check at 310: the library says the port lies outside" \
    Said outside '^QUELD32: granted: port 310 lies outside the ports granted'
Expect "a check at 310: no port access (exit 3), no crash" Status 3

# Root grants 300-307 itself and hands the program a list that claims 300-30f.
Start short-grant root "$BIN/novr16-check" QUELD32_PORTS=granted:300-30f /usr/bin/python3 -c '
import ctypes, os, sys
libc = ctypes.CDLL(None, use_errno=True)
if libc.ioperm(0x300, 8, 1) != 0:
    sys.exit("ioperm: " + os.strerror(ctypes.get_errno()))
os.execv(sys.argv[1], sys.argv[1:])' "$BIN/novr16-check" --base 308
Ended short-grant
Expect "a list wider than the grant: the library says which port was not granted" \
    Said short-grant '^QUELD32: granted: port 308 is listed in QUELD32_PORTS but was not granted'
Expect "a list wider than the grant: no port access (exit 3), no crash" Status 3

Start other-NOVR16 other "$BIN/NOVR16" "$LAUNCHER" NOVR16
Stopped other-NOVR16
Expect "non-member: the launcher says why in one line" \
    eval 'LaunchersLines other-NOVR16 1 && Said other-NOVR16 "^novr16-ports: no ports granted: not a member of group novr16"'
Expect "non-member: NOVR16 holds no capability" NoRights other-NOVR16
Expect "non-member: the library says it has no ports" Said other-NOVR16 '^QUELD32: ioperm: '
Expect "non-member: the start-up check reads 0xaa55, the Warning path" Traced other-NOVR16 ' R 0x61 0xaa55$'
Expect "non-member: NOVR16 runs on until SIGTERM ends it" Status 143

# The user namespace trick: its own uid 0 and a list of its own at /etc/novr16.
mkdir -p /home/other/fake
echo 300 >/home/other/fake/ports.conf
chown -R other:other /home/other/fake
Start userns other "$BIN/novr16-check" /usr/bin/unshare -Urm /bb/sh -c \
    'mount --bind /home/other/fake /etc/novr16 && exec "$0" "$@"' "$LAUNCHER" --base 300 novr16-check
Ended userns
Expect "user namespace: no grant, and the launcher says why" \
    eval 'LaunchersLines userns 1 && Said userns "^novr16-ports: no ports granted: it runs in a user namespace"'
Expect "user namespace: no port access (exit 3), nothing written" eval 'Status 3 && NotTraced userns " W "'

for backend in ioperm devport; do
    Start "root-$backend" root "$BIN/novr16-check" QUELD32_PORTS=$backend "$BIN/novr16-check" --base 300
    Ended "root-$backend"
    Expect "root with QUELD32_PORTS=$backend: the library says nothing" Quiet "root-$backend"
    Expect "root with QUELD32_PORTS=$backend: 0x61 is read from the machine itself" NotTraced "root-$backend" " R 0x61 0xaa55"
    Expect "root with QUELD32_PORTS=$backend: no card answers at base 300, every relay written off" NoCard "root-$backend"
done

# The granted backend's own tests, which skip themselves on a kernel without ports.
echo "== queld32_granted_tests as root"
/bb/env -i PATH=/usr/bin:/bin "/host$BIN/queld32_granted_tests" >/tmp/granted-tests.out 2>&1
STATUS=$?
if [ "$STATUS" = 0 ]; then
    grep -E '^\[ *(OK|SKIPPED|PASSED) *\]' /tmp/granted-tests.out | sed 's/^/  gtest| /'
else
    sed 's/^/  gtest| /' /tmp/granted-tests.out
fi
echo "  exit status $STATUS"
Expect "the granted backend's tests pass with a real grant, none skipped" \
    eval 'Status 0 && ! grep -q "^\[  SKIPPED \]" /tmp/granted-tests.out'
