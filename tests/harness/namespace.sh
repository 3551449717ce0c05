#!/usr/bin/env bash
# Runs a command inside the test namespace made by ./run (unshare -n -m):
# loopback only, the test resolver files, the test drives, a private X
# display and a wineserver of our own, started in here so that every
# socket Wine makes belongs to this network namespace.
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export WINEPREFIX="${WINEPREFIX:-$(cd "$HERE/../.." && pwd)/build/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"
BUILD="$(dirname "$WINEPREFIX")"

ip link set lo up
mount --bind "$HERE/resolv.conf" /etc/resolv.conf
mount --bind "$HERE/hosts" /etc/hosts

# Test drives: E: small (disk-full cases), F: larger than any real disk,
# G: larger still but read-only, H: a CD drive (type set by ./run setup).
DRIVES="$BUILD/test-drives"
mkdir -p "$DRIVES"/{small,big,readonly,cdrom}
mount -t tmpfs -o size=4m tmpfs "$DRIVES/small"
mount -t tmpfs -o size=64T tmpfs "$DRIVES/big"
mount -t tmpfs -o size=128T,ro tmpfs "$DRIVES/readonly"
ln -sfn "$DRIVES/small" "$WINEPREFIX/dosdevices/e:"
ln -sfn "$DRIVES/big" "$WINEPREFIX/dosdevices/f:"
ln -sfn "$DRIVES/readonly" "$WINEPREFIX/dosdevices/g:"
ln -sfn "$DRIVES/cdrom" "$WINEPREFIX/dosdevices/h:"

XVFB_PID=""
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    rm -f "$WINEPREFIX/dosdevices/"{e:,f:,g:,h:}
}
trap cleanup EXIT

# A wineserver from outside would make its sockets outside: end it first.
wineserver -k >/dev/null 2>&1 || true
wineserver -w >/dev/null 2>&1 || true

DISPLAY_FILE="$(mktemp)"
Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp 5>"$DISPLAY_FILE" >/dev/null 2>&1 &
XVFB_PID=$!
for _ in $(seq 100); do [ -s "$DISPLAY_FILE" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$DISPLAY_FILE")"
rm -f "$DISPLAY_FILE"

export BRISOL_TEST_ENV=1
# The wineserver must not inherit ctest's output pipe.
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot </dev/null >/dev/null 2>&1 || true
# The first window of a session starts the desktop process, which would
# otherwise inherit the output pipe of whichever test came first and keep
# CTest waiting on it.
wine rundll32.exe user32.dll,GetDesktopWindow </dev/null >/dev/null 2>&1 || true

"$@"
