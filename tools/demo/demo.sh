#!/usr/bin/env bash
# ./run demo: the installer doing its real job on one machine. Inside a
# private network namespace (loopback only) it starts the demo stack — the
# reference package server describing the demo setup program, nginx serving
# that program, the telemetry collector — then the installer, on the user's
# display when there is one, otherwise on a private Xvfb where it walks the
# pages with screenshots; then it prints the outcome and exits 0 only when
# the run did what was expected of it (see outcome.py).
#   demo.sh INSTALLER.exe [--headless]
set -euo pipefail

INSTALLER="$1"
FORCE_HEADLESS=0
[ "${2:-}" = --headless ] && FORCE_HEADLESS=1
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
BIN="$(dirname "$INSTALLER")"
# The build's test variant of the installer, which also pins the build
# certificate that signs the demo setup program (as a product pins its
# maker's), so that the built-in address without an MD5 works too.
PINNED="$BIN/pinned/$(basename "$INSTALLER")"
if [ -f "$PINNED" ]; then
    INSTALLER="$PINNED"
    echo "demo: installer $INSTALLER (the test variant that pins the build certificate)"
fi
FACTS="$(dirname "$BIN")/demo_setup.json"
: "${WINEPREFIX:?}"
OUT="$(dirname "$WINEPREFIX")/demo"
TITLE="BrisolPkg-Window-$(/usr/bin/python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["setup_id"].strip("{}"))' "$FACTS")"
FIXTURES="$ROOT/tests/doubles/peers"
# Per connection; the installer fetches two halves at once. Slow enough
# that the progress page can be watched, 0 for full speed.
RATE="${BRISOL_DEMO_RATE:-1m}"
# A setup program carries its payload after the program itself; the demo
# setup program is small, so the served copy gets zeros of this many MiB
# appended (the installer writes in blocks of up to 1 MiB per range, so a
# file of under 2 MiB would move the bar in one step).
PAYLOAD_MIB="${BRISOL_DEMO_PAYLOAD_MIB:-8}"
# BRISOL_DEMO_TLS=1: nginx serves the program on https (port 443, the
# build's test certificate for download.brisol.example, the test root
# trusted in the demo prefix); its plain port answers the built-in address
# with a redirect to https, as real mirrors do.
TLS="${BRISOL_DEMO_TLS:-0}"

# The servers, on the loopback addresses the installer's names resolve to
# inside the namespace (tests/harness/hosts): package.brisol.example,
# telemetry.brisol.example and download.brisol.example, whose built-in
# address is also served, so the fallback without a package answer works.
PACKAGE_ADDRESS=127.0.0.80
TELEMETRY_ADDRESS=127.0.0.83
DOWNLOAD_ADDRESS=127.0.0.81
DOWNLOAD_HOST=download.brisol.example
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
SHOT="$OUT/.screen.png"
WALK="$OUT/walk.txt"
: >"$WALK"

XVFB_PID=""
PIDS=()
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    rm -f "$SHOT"
}
trap cleanup EXIT

# start_peer NAME SCRIPT JSON: a fixture with the folder protocol of
# tests/doubles/peers/fixture_common.py, in $OUT/NAME; waits until it listens.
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
    local setup="$1" base="http://$DOWNLOAD_ADDRESS"
    # A certificate names hosts, not addresses.
    [ "$TLS" = 1 ] && base="https://$DOWNLOAD_HOST"
    /usr/bin/python3 - "$setup" "$FACTS" "$base$DOWNLOAD_PATH" "$base$MIRROR_PATH" >"$OUT/package.json" <<'PY'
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

# What the walk saw, for the outcome.
note() {
    echo "$*" >>"$WALK"
    echo "demo: $*"
}

# capture WINDOW: a screenshot of the screen into $SHOT and the window's
# rectangle into X, Y, WIDTH, HEIGHT (xdotool also sets WINDOW and SCREEN).
capture() {
    eval "$(xdotool getwindowgeometry --shell "$1")"
    /usr/bin/import -window root "$SHOT"
}

# save NAME: the window's part of the last capture as page-NAME.png.
save() {
    /usr/bin/convert "$SHOT" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$OUT/page-$1.png"
    echo "demo: screenshot $OUT/page-$1.png"
}

probe() {
    local mode="$1"
    shift
    /usr/bin/python3 "$HERE/screen_probe.py" "$mode" "$SHOT" "$@" "$X" "$Y" "$WIDTH" "$HEIGHT"
}

click_at() {
    xdotool mousemove "$1" "$2"
    sleep 0.2
    xdotool mousedown 1
    sleep 0.1
    xdotool mouseup 1
}

# outcome_event: the first event of the collector's log that ends the
# progress page's run: the finished install, a failed setup or a failed
# download (each failure opens the error dialog).
outcome_event() {
    local log="$OUT/telemetry.jsonl"
    grep -q '"event": "vSoftInstallResult"' "$log" 2>/dev/null && { echo finished; return 0; }
    grep -q '"event": "vSoftInstallError"' "$log" 2>/dev/null && { echo "setup failed"; return 0; }
    grep -q '"soft_download_status": "下载失败"' "$log" 2>/dev/null && { echo "download failed"; return 0; }
    return 1
}

GREEN=06B663

# wait_drawn WINDOW: true once the window shows its page (the middle of its
# lower edge is no longer black), within 10 s.
wait_drawn() {
    local colour
    for _ in $(seq 50); do
        capture "$1"
        colour="$(/usr/bin/convert "$SHOT" -format '%[hex:p{'$((X + WIDTH / 2))','$((Y + HEIGHT - 3))'}]' info:)"
        [ "${colour:0:6}" != 000000 ] && return 0
        sleep 0.2
    done
    return 1
}

# The progress page until the run ends: a screenshot whenever the bar has
# moved on by 10 points or more, within 4 minutes.
watch_progress() {
    local window="$1" shown=-100 count=0 percent ended="" deadline=$((SECONDS + 240))
    while [ "$SECONDS" -lt "$deadline" ]; do
        ended="$(outcome_event || true)"
        [ -n "$ended" ] && break
        capture "$window"
        percent="$(probe bar)"
        if [ -n "$percent" ] && [ "$percent" -ge $((shown + 10)) ]; then
            count=$((count + 1))
            save "2-progress-$count-${percent}pct"
            note "progress page, bar at $percent%"
            shown="$percent"
        fi
        sleep 0.2
    done
    [ "$count" -gt 0 ] || note "no progress bar was seen"
    [ -n "$ended" ] || { note "the run did not end within 4 minutes"; return 1; }
    [ "$ended" = finished ] && return 0
    sleep 1
    capture "$window"
    save 3-failure
    note "$ended: the error dialog shows"
    return 1
}

# Headless run: walks the install-now flow as a person would, with a
# screenshot of every page it passes: the begin page's install button, the
# progress page at a few moments, the finished page, then "立即体验", which
# starts the installed product and ends the installer. With the product
# installed already the reinstall page shows; it is captured and closed.
walk() {
    local window="$1" point product=""
    wait_drawn "$window" || { note "the window stayed black"; return 1; }
    sleep 0.5
    capture "$window"
    if [ $((WIDTH * 10 / HEIGHT)) -ge 18 ]; then
        save 1-reinstall
        note "reinstall page (${WIDTH}x${HEIGHT})"
        # Its close box, near the top-right corner (17, 15 of 400 x 200).
        click_at $((X + WIDTH - WIDTH * 17 / 400)) $((Y + HEIGHT * 15 / 200))
        note "closed the reinstall page"
        return 0
    fi
    save 1-begin
    note "begin page (${WIDTH}x${HEIGHT})"
    point="$(probe button "$GREEN")"
    [ -n "$point" ] || { note "no install button on the begin page"; return 1; }
    # shellcheck disable=SC2086
    click_at $point
    note "clicked 立即安装"
    watch_progress "$window" || return 1
    sleep 1
    capture "$window"
    save 3-finished
    if [ -n "$(probe bar)" ]; then
        note "the finished event came but the progress page still shows"
        return 1
    fi
    point="$(probe button "$GREEN")"
    [ -n "$point" ] || { note "finished page without its 立即体验 button"; return 1; }
    note "finished page"
    # shellcheck disable=SC2086
    click_at $point
    note "clicked 立即体验"
    for _ in $(seq 100); do
        product="$(xdotool search --name "$PRODUCT_TITLE" 2>/dev/null | head -n1 || true)"
        [ -n "$product" ] && break
        sleep 0.1
    done
    if [ -z "$product" ]; then
        note "the product did not start"
    elif xdotool search --onlyvisible --name "$PRODUCT_TITLE" >/dev/null 2>&1; then
        sleep 1
        capture "$product"
        save 4-product-started
        note "the product started"
    else
        note "the product started, but its window is hidden"
    fi
}

headless=1
if [ "$FORCE_HEADLESS" = 0 ] && [ -n "${DISPLAY:-}" ] && xdotool getdisplaygeometry >/dev/null 2>&1; then
    headless=0
fi
if [ "$headless" = 1 ]; then
    # A socket folder of our own, as in the test namespace: a display
    # number picked here never collides with one of the machine's.
    mkdir -p /tmp/.X11-unix
    mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix
    start_private_xvfb
    echo "demo: headless on a private Xvfb ($DISPLAY); screenshots go to $OUT"
else
    echo "demo: running on display $DISPLAY; click through the installer"
fi

start_wineserver
[ "$TLS" = 1 ] && trust_test_root "$(dirname "$BIN")"

PRODUCT_TITLE="$(/usr/bin/python3 -c 'import json,sys; f=json.load(open(sys.argv[1])); print(f["product_name"] + " " + f["version"])' "$FACTS")"
SETUP_ID="$(/usr/bin/python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["setup_id"])' "$FACTS")"
expect=install
if wine reg query "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\${SETUP_ID}_is1" /reg:32 \
        </dev/null >/dev/null 2>&1; then
    expect=reinstall
    echo "demo: the product is installed already (an earlier run): the reinstall page is expected"
fi

mkdir -p "$OUT/www$(dirname "$DOWNLOAD_PATH")" "$OUT/www$(dirname "$MIRROR_PATH")"
cp "$BIN/demo_setup.exe" "$OUT/www$DOWNLOAD_PATH"
truncate -s "+${PAYLOAD_MIB}M" "$OUT/www$DOWNLOAD_PATH"
cp "$OUT/www$DOWNLOAD_PATH" "$OUT/www$MIRROR_PATH"
describe_package "$OUT/www$DOWNLOAD_PATH"
echo "demo: package $(tr -d '\n' <"$OUT/package.json")"

rate=""
[ "$RATE" != 0 ] && rate=", \"limit_rate\": \"$RATE\""
if [ "$TLS" = 1 ]; then
    pki="$(dirname "$BIN")/tls"
    start_peer download nginx_fixture.py \
        "{\"address\": \"$DOWNLOAD_ADDRESS\", \"port\": 443, \"root\": \"$OUT/www\", \"lifetime\": 3600$rate,
          \"tls\": {\"certificate\": \"$pki/server.pem\", \"key\": \"$pki/server.key\"}}"
    start_peer download-plain nginx_fixture.py \
        "{\"address\": \"$DOWNLOAD_ADDRESS\", \"port\": 80, \"root\": \"$OUT/www\", \"lifetime\": 3600,
          \"redirects\": {\"$DOWNLOAD_PATH\": \"https://$DOWNLOAD_HOST$DOWNLOAD_PATH\"}}"
else
    start_peer download nginx_fixture.py \
        "{\"address\": \"$DOWNLOAD_ADDRESS\", \"port\": 80, \"root\": \"$OUT/www\", \"lifetime\": 3600$rate}"
fi
start_peer telemetry collector.py "{\"address\": \"$TELEMETRY_ADDRESS\", \"port\": 80, \"lifetime\": 3600}"
start_peer package package_server.py \
    "{\"address\": \"$PACKAGE_ADDRESS\", \"port\": 80, \"package\": \"$OUT/package.json\", \"lifetime\": 3600,
      \"private_key_file\": \"$(dirname "$BIN")/keys/private.b64\"}"
ln -sf telemetry/events.jsonl "$OUT/telemetry.jsonl"
download_port=80
[ "$TLS" = 1 ] && download_port="443 (https; :80 redirects to it)"
echo "demo: package server $PACKAGE_ADDRESS:80, download server $DOWNLOAD_ADDRESS:$download_port (${RATE/#0/full speed} per connection), collector $TELEMETRY_ADDRESS:80"

# The setup program runs from a copy in the installer's private work folder,
# which goes with the installer: it records its command line in TELMAR\
# instead, where the outcome reads it.
export BRISOL_SETUP_RECORDS="C:\\users\\$(id -un)\\AppData\\Roaming\\BrisolPkg\\TELMAR"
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
    note "the installer showed no window"
elif [ "$headless" = 1 ] && ! walk "$window"; then
    note "the walk stopped there"
fi

# With a display the stack stays up until the person ends the installer.
# Headless, a walk that went to its end has ended it; otherwise it is
# stopped after a short grace.
stopped=""
if [ "$headless" = 1 ]; then
    for _ in $(seq 50); do kill -0 "$INSTALLER_PID" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$INSTALLER_PID" 2>/dev/null; then
        note "the installer did not end by itself; the demo stopped it"
        stopped=--stopped
        kill "$INSTALLER_PID"
    fi
fi
code=0
wait "$INSTALLER_PID" || code=$?
echo "demo: installer ended with exit code $code"

# The library delivers its last records within about a second of the end.
sleep 2
# system.reg is current once the wineserver has ended.
wineserver -k >/dev/null 2>&1 || true
wineserver -w >/dev/null 2>&1 || true
/usr/bin/python3 "$HERE/outcome.py" --out "$OUT" --prefix "$WINEPREFIX" --facts "$FACTS" \
    --nginx "$OUT/download" --exit-code "$code" --expect "$expect" $stopped
