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
# G: larger still but read-only, H: a CD drive, I: a removable drive with
# the most room (types set by ./run setup). F:\mounted is another small
# volume mounted on a folder of F:.
DRIVES="$BUILD/test-drives"
mkdir -p "$DRIVES"/{small,big,readonly,cdrom,removable}
mount -t tmpfs -o size=4m tmpfs "$DRIVES/small"
mount -t tmpfs -o size=64T tmpfs "$DRIVES/big"
mkdir -p "$DRIVES/big/mounted"
mount -t tmpfs -o size=8m tmpfs "$DRIVES/big/mounted"
mount -t tmpfs -o size=128T,ro tmpfs "$DRIVES/readonly"
mount -t tmpfs -o size=256T tmpfs "$DRIVES/removable"
ln -sfn "$DRIVES/small" "$WINEPREFIX/dosdevices/e:"
ln -sfn "$DRIVES/big" "$WINEPREFIX/dosdevices/f:"
ln -sfn "$DRIVES/readonly" "$WINEPREFIX/dosdevices/g:"
ln -sfn "$DRIVES/cdrom" "$WINEPREFIX/dosdevices/h:"
ln -sfn "$DRIVES/removable" "$WINEPREFIX/dosdevices/i:"

# The X server's socket folder of our own: several test namespaces on one
# machine may each pick display :0, and a server that ends removes the path
# socket another one still serves.
mkdir -p /tmp/.X11-unix
mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix

XVFB_PID=""
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    rm -f "$WINEPREFIX/dosdevices/"{e:,f:,g:,h:,i:}
}
trap cleanup EXIT

source "$HERE/wine_session.sh"
start_private_xvfb
export BRISOL_TEST_ENV=1
start_wineserver

# Before any suite makes a TLS connection.
trust_test_root "${BRISOL_CROSS:-$BUILD/cross}"

"$@"
