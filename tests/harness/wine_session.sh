# Sourced by the test harness and the demo: a private X display and a
# wineserver of this namespace's own.

# Starts Xvfb on a free display; sets DISPLAY and XVFB_PID.
start_private_xvfb() {
    local display_file
    display_file="$(mktemp)"
    Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp 5>"$display_file" >/dev/null 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.05; done
    export DISPLAY=":$(head -n1 "$display_file")"
    rm -f "$display_file"
}

# trust_test_root CROSS: the build's test root CA (cmake/TestPki.cmake)
# trusted in this prefix only, when the build made one.
trust_test_root() {
    local cross="$1"
    [ -f "$cross/tls/root.der" ] && [ -f "$cross/bin/trust_test_root.exe" ] || return 0
    wine "$cross/bin/trust_test_root.exe" "Z:${cross//\//\\}\\tls\\root.der" </dev/null >/dev/null 2>&1 ||
        echo "the test root CA could not be trusted" >&2
}

# Ends any wineserver of the prefix (one started outside would make its
# sockets outside), starts a persistent one here and warms it.
start_wineserver() {
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
    # It must not inherit the caller's output pipes.
    wineserver -p </dev/null >/dev/null 2>&1
    wine wineboot </dev/null >/dev/null 2>&1 || true
    # The first window of a session starts the desktop process, which would
    # otherwise inherit the output pipe of whichever program came first.
    wine rundll32.exe user32.dll,GetDesktopWindow </dev/null >/dev/null 2>&1 || true
}
