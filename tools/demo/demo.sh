#!/usr/bin/env bash
# ./run demo: starts the installer under Wine inside a private network
# namespace (loopback only), on the user's display when there is one,
# otherwise on a private Xvfb with screenshots, and reports how it ended.
#   demo.sh INSTALLER.exe
set -euo pipefail

INSTALLER="$1"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
: "${WINEPREFIX:?}"
OUT="$(dirname "$WINEPREFIX")/demo"
TITLE="BrisolPkg-Window-4E1D7A30-B85C-4F29-A6E3-0C9B21D58F74"

if [ "${BRISOL_DEMO_INSIDE:-}" != 1 ]; then
    # Keep the user's X display reachable: its socket file is shared across
    # network namespaces.
    exec env BRISOL_DEMO_INSIDE=1 unshare -n -m --propagation private bash "$0" "$@"
fi

source "$ROOT/tests/harness/wine_session.sh"
ip link set lo up
mount --bind "$ROOT/tests/harness/resolv.conf" /etc/resolv.conf
mount --bind "$ROOT/tests/harness/hosts" /etc/hosts
mkdir -p "$OUT"

XVFB_PID=""
SERVER_PID=""
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
}
trap cleanup EXIT

headless=1
if [ -n "${DISPLAY:-}" ] && xdotool getdisplaygeometry >/dev/null 2>&1; then
    headless=0
fi
if [ "$headless" = 1 ]; then
    start_private_xvfb
    echo "demo: no display, running headless on Xvfb $DISPLAY; screenshots go to $OUT"
else
    echo "demo: running on display $DISPLAY; close the installer window (Esc) to end"
fi

start_wineserver

# The demo stack: the reference package server on the package host's
# loopback address (tests/harness/hosts), stopping by itself.
PACKAGE_LOG="$OUT/package-requests.jsonl"
rm -f "$PACKAGE_LOG"
/usr/bin/python3 "$ROOT/tools/fixtures/package_server.py" --address 127.0.0.80 --port 80 \
    --private-key "$(dirname "$INSTALLER")/../keys/private.b64" \
    --package "$HERE/package.json" --log "$PACKAGE_LOG" --lifetime 900 >"$OUT/package-server.log" 2>&1 &
SERVER_PID=$!

wine "$INSTALLER" </dev/null >/dev/null 2>&1 &
INSTALLER_PID=$!

window=""
for _ in $(seq 300); do
    window="$(xdotool search --name "$TITLE" 2>/dev/null | head -n1 || true)"
    [ -n "$window" ] && break
    kill -0 "$INSTALLER_PID" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$window" ]; then
    echo "demo: the installer showed no window"
else
    echo "demo: installer window is up"
fi

if [ "$headless" = 1 ]; then
    for n in 1 2 3; do
        sleep 1
        /usr/bin/import -window root "$OUT/screen-$n.png" && echo "demo: screenshot $OUT/screen-$n.png"
    done
    if [ -n "$window" ]; then
        # Keys reach an unmanaged Wine window under the pointer.
        eval "$(xdotool getwindowgeometry --shell "$window")"
        xdotool mousemove $((X + 20)) $((Y + 20))
        xdotool key Escape
    fi
fi

code=0
for _ in $(seq 600); do kill -0 "$INSTALLER_PID" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$INSTALLER_PID" 2>/dev/null; then
    [ "$headless" = 1 ] && { echo "demo: installer did not end; stopping it"; kill "$INSTALLER_PID"; }
    wait "$INSTALLER_PID" || code=$?
else
    wait "$INSTALLER_PID" || code=$?
fi
echo "demo: installer ended with exit code $code"
if [ -s "$PACKAGE_LOG" ]; then
    echo "demo: the package server answered $(wc -l <"$PACKAGE_LOG") request(s); the first one:"
    head -n1 "$PACKAGE_LOG"
else
    echo "demo: the package server received no request"
fi
