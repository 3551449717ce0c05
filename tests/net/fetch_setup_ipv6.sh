#!/usr/bin/env bash
# fetch_setup.exe with the package server and the mirror on ::1 only: in a
# mount namespace of its own the package host maps to ::1 (the others keep
# the test hosts file), the package server listens on [::1]:80 and nginx
# on [::1] serves the file by a name with ::1 only. Passes when the file
# arrives whole from the mirror.
# Usage: fetch_setup_ipv6.sh <fetch_setup.exe> <private.b64> <fixtures dir>
set -euo pipefail
FETCH="$1"
KEY="$2"
FX="$3"
W="$(mktemp -d)"
PIDS=()
cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$W"
}
trap cleanup EXIT

grep -v 'package.brisol.example' /etc/hosts > "$W/hosts"
printf '::1\tpackage.brisol.example\n' >> "$W/hosts"
mount --bind "$W/hosts" /etc/hosts

# Start a fixture peer (one JSON argument) and wait for its "ready".
start_peer() {
    local script="$1" dir="$2" config="$3"
    mkdir -p "$dir"
    printf '%s\n' "$config" > "$dir.json"
    python3 "$FX/$script" "$dir.json" &
    PIDS+=($!)
    for _ in $(seq 200); do
        [ -s "$dir/ready" ] && return 0
        [ -s "$dir/error" ] && { cat "$dir/error" >&2; return 1; }
        sleep 0.05
    done
    echo "$script did not start" >&2
    return 1
}

mkdir -p "$W/files"
head -c 400000 /dev/urandom > "$W/files/setup.exe"
MD5=$(md5sum "$W/files/setup.exe" | cut -d' ' -f1)
start_peer nginx_fixture.py "$W/nginx" \
    "{\"address\": \"::1\", \"port\": 0, \"root\": \"$W/files\", \"dir\": \"$W/nginx\", \"lifetime\": 90}"
PORT=$(cat "$W/nginx/ready")
start_peer package_server.py "$W/pkg" \
    "{\"address\": \"::1\", \"port\": 80, \"dir\": \"$W/pkg\", \"lifetime\": 90, \"mode\": \"ok\",
      \"private_key_file\": \"$KEY\",
      \"package\": {\"info\": {\"package_name\": \"x\", \"version\": \"3.1.4.2\", \"size\": 400000,
                              \"origin_size\": 4194304, \"md5\": \"$MD5\"},
                   \"urls\": [{\"id\": 1, \"url\": \"http://v6only.brisol.example:$PORT/setup.exe\", \"rank\": 5}]}}"

# No file of an earlier run to resume.
rm -f "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/BrisolPkg/TELMAR/fetch_setup_setup*
OUT=$(wine "$FETCH")
echo "$OUT"
python3 - "$OUT" "$MD5" "$W/nginx/access.log" <<'PY'
import json, sys
line = json.loads(sys.argv[1])
log = open(sys.argv[3]).read()
assert line["state"] == 4, "not ready: %r" % line
assert line["md5"] == sys.argv[2] and line["bytes"] == 400000, line
assert "GET /setup.exe" in log, "the mirror on [::1] served nothing: " + log
print("fetch_setup: the file whole from [::1] in %.3f s" % line["seconds"])
PY
