#!/usr/bin/env bash
# ./run demo: the installer doing its real job on one machine. Inside a
# private network namespace (loopback only) it starts the demo stack — the
# reference package server describing the demo setup program, nginx serving
# that program, the telemetry collector — then the installer, on the user's
# display when there is one, otherwise on a private Xvfb with screenshots,
# and prints the outcome.
#   demo.sh INSTALLER.exe
set -euo pipefail

INSTALLER="$1"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
BIN="$(dirname "$INSTALLER")"
FACTS="$(dirname "$BIN")/demo_setup.json"
: "${WINEPREFIX:?}"
OUT="$(dirname "$WINEPREFIX")/demo"
TITLE="BrisolPkg-Window-4E1D7A30-B85C-4F29-A6E3-0C9B21D58F74"
FIXTURES="$ROOT/tools/fixtures"

# The servers, on the loopback addresses the installer's names resolve to
# inside the namespace (tests/harness/hosts): package.brisol.example,
# telemetry.brisol.example and download.brisol.example, whose built-in
# address is also served, so the fallback without a package answer works.
PACKAGE_ADDRESS=127.0.0.80
TELEMETRY_ADDRESS=127.0.0.83
DOWNLOAD_ADDRESS=127.0.0.81
DOWNLOAD_PATH=/application/soft_package/pc/84296733/software/install.exe
MIRROR_PATH=/mirror/soft_package/install.exe

if [ "${BRISOL_DEMO_INSIDE:-}" != 1 ]; then
    # Keep the user's X display reachable: its socket file is shared across
    # network namespaces.
    exec env BRISOL_DEMO_INSIDE=1 unshare -n -m --propagation private bash "$0" "$@"
fi

source "$ROOT/tests/harness/wine_session.sh"
ip link set lo up
mount --bind "$ROOT/tests/harness/resolv.conf" /etc/resolv.conf
mount --bind "$ROOT/tests/harness/hosts" /etc/hosts
rm -rf "$OUT"
mkdir -p "$OUT"

XVFB_PID=""
PIDS=()
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
}
trap cleanup EXIT

# start_peer NAME SCRIPT JSON: a fixture with the folder protocol of
# tools/fixtures/fixture_common.py, in $OUT/NAME; waits until it listens.
start_peer() {
    local dir="$OUT/$1"
    mkdir -p "$dir"
    printf '%s\n' "$3" | /usr/bin/python3 -c '
import json, sys
config = json.load(sys.stdin)
config["dir"] = sys.argv[1]
json.dump(config, open(sys.argv[1] + "/config.json", "w"))' "$dir"
    /usr/bin/python3 "$FIXTURES/$2" "$dir/config.json" >"$dir/output.log" 2>&1 &
    PIDS+=($!)
    for _ in $(seq 200); do
        [ -f "$dir/ready" ] && return 0
        [ -f "$dir/error" ] && break
        sleep 0.05
    done
    echo "demo: $1 did not start"; cat "$dir/error" "$dir/output.log" 2>/dev/null || true
    exit 1
}

# The package as the package server describes it: the demo setup program's
# size, MD5 and version, and two ranked addresses on the download server.
describe_package() {
    local setup="$1"
    /usr/bin/python3 - "$setup" "$FACTS" "http://$DOWNLOAD_ADDRESS$DOWNLOAD_PATH" \
        "http://$DOWNLOAD_ADDRESS$MIRROR_PATH" >"$OUT/package.json" <<'PY'
import hashlib, json, os, sys
setup, facts, primary, mirror = sys.argv[1:5]
version = json.load(open(facts))["version"]
data = open(setup, "rb").read()
json.dump({"info": {"package_name": "澄明数据恢复专家", "version": version, "size": len(data),
                    "origin_size": 4 * len(data), "md5": hashlib.md5(data).hexdigest()},
           "urls": [{"id": 1, "url": primary, "rank": 5}, {"id": 2, "url": mirror, "rank": 3}]},
          sys.stdout, ensure_ascii=False, indent=1)
PY
}

shot() {
    [ "$headless" = 1 ] || return 0
    /usr/bin/import -window root "$OUT/page-$1.png" && echo "demo: screenshot $OUT/page-$1.png"
}

# click_colour WINDOW RRGGBB: clicks the middle of the largest patch of
# that colour in the window (a button, wherever the layout puts it).
click_colour() {
    local probe="$OUT/.probe.png" point
    eval "$(xdotool getwindowgeometry --shell "$1")"
    /usr/bin/import -window root "$probe"
    point="$(/usr/bin/python3 "$HERE/find_colour.py" "$probe" "$2" "$X" "$Y" "$WIDTH" "$HEIGHT")"
    rm -f "$probe"
    [ -n "$point" ] || return 1
    # shellcheck disable=SC2086
    xdotool mousemove $point
    sleep 0.2
    xdotool mousedown 1
    sleep 0.1
    xdotool mouseup 1
}

# wait_for_event SECONDS NAME...: true once the collector has one of them.
wait_for_event() {
    local seconds="$1"
    shift
    for _ in $(seq $((seconds * 10))); do
        for name in "$@"; do
            grep -q "\"event\": \"$name\"" "$OUT/telemetry.jsonl" 2>/dev/null && { echo "$name"; return 0; }
        done
        sleep 0.1
    done
    return 1
}

GREEN=06B663

# Headless run: walks the install-now flow as a person would, with a
# screenshot of every page it passes: the begin page's install button, the
# progress page until the finished page is reached, then "立即体验", which
# starts the installed product and ends the installer. With the product
# already installed the reinstall page shows; it is captured and closed.
walk_install_now() {
    local window="$1" ended
    sleep 1
    if [ "$installed_before" = 1 ]; then
        shot 1-reinstall
        # Its close box, near the top-right corner (17, 15 of 400 x 200).
        eval "$(xdotool getwindowgeometry --shell "$window")"
        xdotool mousemove $((X + WIDTH - WIDTH * 17 / 400)) $((Y + HEIGHT * 15 / 200))
        sleep 0.2
        xdotool mousedown 1
        sleep 0.1
        xdotool mouseup 1
        return 0
    fi
    shot 1-begin
    if ! click_colour "$window" "$GREEN"; then
        echo "demo: no install button on the first page; closing it"
        eval "$(xdotool getwindowgeometry --shell "$window")"
        xdotool mousemove $((X + 20)) $((Y + 20))
        xdotool key Escape
        return 0
    fi
    sleep 1
    shot 2-progress
    ended="$(wait_for_event 120 vSoftInstallResult vSoftInstallError || true)"
    if [ "$ended" != vSoftInstallResult ]; then
        echo "demo: the finished page was not reached"
        shot 3-last
        return 0
    fi
    sleep 1
    shot 3-finished
    click_colour "$window" "$GREEN" || { echo "demo: no 立即体验 button"; return 0; }
    for _ in $(seq 100); do
        product="$(xdotool search --name "$PRODUCT_TITLE" 2>/dev/null | head -n1 || true)"
        [ -n "$product" ] && break
        sleep 0.1
    done
    if [ -z "$product" ]; then
        echo "demo: the product did not start"
    elif xdotool search --onlyvisible --name "$PRODUCT_TITLE" >/dev/null 2>&1; then
        sleep 1
        shot 4-product-started
    else
        echo "demo: the product started with its window hidden (the show command it was given)"
    fi
}

headless=1
if [ -n "${DISPLAY:-}" ] && xdotool getdisplaygeometry >/dev/null 2>&1; then
    headless=0
fi
if [ "$headless" = 1 ]; then
    start_private_xvfb
    echo "demo: no display, running headless on Xvfb $DISPLAY; screenshots go to $OUT"
else
    echo "demo: running on display $DISPLAY; click through the installer"
fi

start_wineserver

PRODUCT_TITLE="$(/usr/bin/python3 -c 'import json,sys; f=json.load(open(sys.argv[1])); print(f["product_name"] + " " + f["version"])' "$FACTS")"
SETUP_ID="$(/usr/bin/python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["setup_id"])' "$FACTS")"
installed_before=0
if wine reg query "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\${SETUP_ID}_is1" /reg:32 \
        </dev/null >/dev/null 2>&1; then
    installed_before=1
    echo "demo: the product is installed already (an earlier run): the reinstall page is expected"
fi

mkdir -p "$OUT/www$(dirname "$DOWNLOAD_PATH")" "$OUT/www$(dirname "$MIRROR_PATH")"
cp "$BIN/demo_setup.exe" "$OUT/www$DOWNLOAD_PATH"
cp "$BIN/demo_setup.exe" "$OUT/www$MIRROR_PATH"
describe_package "$OUT/www$DOWNLOAD_PATH"
echo "demo: package $(tr -d '\n' <"$OUT/package.json")"

start_peer download nginx_fixture.py \
    "{\"address\": \"$DOWNLOAD_ADDRESS\", \"port\": 80, \"root\": \"$OUT/www\", \"lifetime\": 900}"
start_peer telemetry collector.py "{\"address\": \"$TELEMETRY_ADDRESS\", \"port\": 80, \"lifetime\": 900}"
start_peer package package_server.py \
    "{\"address\": \"$PACKAGE_ADDRESS\", \"port\": 80, \"package\": \"$OUT/package.json\", \"lifetime\": 900,
      \"private_key_file\": \"$(dirname "$BIN")/keys/private.b64\"}"
ln -sf telemetry/events.jsonl "$OUT/telemetry.jsonl"
echo "demo: package server $PACKAGE_ADDRESS:80, download server $DOWNLOAD_ADDRESS:80, collector $TELEMETRY_ADDRESS:80"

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
    [ "$headless" = 1 ] && walk_install_now "$window"
fi

# A person may take their time; headless, the walk ends the installer.
limit=600
[ "$headless" = 1 ] && limit=1200
code=0
for _ in $(seq "$limit"); do kill -0 "$INSTALLER_PID" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$INSTALLER_PID" 2>/dev/null && [ "$headless" = 1 ]; then
    echo "demo: installer did not end; stopping it"
    kill "$INSTALLER_PID"
fi
wait "$INSTALLER_PID" || code=$?
echo "demo: installer ended with exit code $code"

# The library delivers its last records within about a second of the end.
sleep 2
# system.reg is current once the wineserver has ended.
wineserver -k >/dev/null 2>&1 || true
wineserver -w >/dev/null 2>&1 || true
/usr/bin/python3 "$HERE/outcome.py" --out "$OUT" --prefix "$WINEPREFIX" --facts "$FACTS" \
    --nginx "$OUT/download" --exit-code "$code"
if [ -s "$OUT/package/requests.jsonl" ]; then
    echo "package server: $(wc -l <"$OUT/package/requests.jsonl") request(s)"
else
    echo "package server: no request"
fi
