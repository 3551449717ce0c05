#!/usr/bin/env bash
# ./run release [--verify]: the product build of the installer.
#   release.sh ROOT BUILD DEPS JOBS [--verify]
# Configures its own tree with the build settings' defaults (and the
# maker's BRISOL_CMAKE_ARGS), no build certificate pinned and no test
# programs, builds only what ships and leaves the stripped installer in
# BUILD/release/. With BRISOL_SIGN_CERT and BRISOL_SIGN_KEY (PEM files) it
# is then Authenticode-signed (SHA-256) and the signature verified.
# --verify builds the last commit twice, from two clean clones in
# different folders, and compares the two installers byte for byte.
set -euo pipefail

ROOT="$1" BUILD="$2" DEPS="$3" JOBS="$4"
shift 4
OUT="$BUILD/release"
TREE="$BUILD/release-tree"
# The maker's package-answer key pair. Without one given, a pair made once
# here; the installer carries its public half, so builds that are to be
# compared must share it.
KEYS="${BRISOL_RELEASE_KEYS:-$BUILD/release-keys}"

log() { printf '== release: %s\n' "$*" >&2; }

release_keys() {
    if [ -n "${BRISOL_RSA_PUBLIC_KEY:-}" ] && [ -n "${BRISOL_RSA_PRIVATE_KEY:-}" ]; then
        return 0
    fi
    if [ ! -s "$KEYS/public.b64" ] || [ ! -s "$KEYS/private.b64" ]; then
        log "no key pair given: making one in $KEYS (a maker passes BRISOL_RSA_PUBLIC_KEY and BRISOL_RSA_PRIVATE_KEY)"
        mkdir -p "$KEYS"
        openssl genrsa -traditional -out "$KEYS/private.pem" 2048 2>/dev/null
        openssl rsa -in "$KEYS/private.pem" -traditional -outform DER 2>/dev/null | base64 -w0 >"$KEYS/private.b64"
        openssl rsa -in "$KEYS/private.pem" -pubout -outform DER 2>/dev/null | base64 -w0 >"$KEYS/public.b64"
    fi
    BRISOL_RSA_PUBLIC_KEY="$(cat "$KEYS/public.b64")"
    BRISOL_RSA_PRIVATE_KEY="$(cat "$KEYS/private.b64")"
}

sha256_of() { sha256sum "$1" | cut -d' ' -f1; }

build() {
    release_keys
    # A fresh tree each time: nothing of an earlier configuration stays.
    rm -rf "$TREE"
    log "configuring $TREE"
    # shellcheck disable=SC2086 # BRISOL_CMAKE_ARGS holds several -D arguments
    cmake -S "$ROOT" -B "$TREE" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-mingw-i686.cmake" \
        -DBRISOL_DEPS_DIR="$DEPS" -DBRISOL_PIN_BUILD_CERTIFICATE=OFF \
        -DBRISOL_RSA_PUBLIC_KEY="$BRISOL_RSA_PUBLIC_KEY" -DBRISOL_RSA_PRIVATE_KEY="$BRISOL_RSA_PRIVATE_KEY" \
        ${BRISOL_CMAKE_ARGS:-} >/dev/null
    cmake --build "$TREE" --target installer -j "$JOBS" >/dev/null
    local name
    name="$(cat "$TREE/installer-name.txt")"
    rm -rf "$OUT"
    mkdir -p "$OUT"
    # The build strips what ships (brisol_ship); these are the reproducible bytes.
    cp "$TREE/bin/$name" "$OUT/$name"
    if [ -n "${BRISOL_SIGN_CERT:-}" ] && [ -n "${BRISOL_SIGN_KEY:-}" ]; then
        sign "$OUT/$name"
    else
        log "unsigned (set BRISOL_SIGN_CERT and BRISOL_SIGN_KEY to sign)"
    fi
    printf 'installer: %s\nsize: %d bytes\nsha256: %s\n' "$OUT/$name" "$(stat -c %s "$OUT/$name")" \
        "$(sha256_of "$OUT/$name")"
}

# Signing comes last, over the reproducible bytes, which stay beside the
# signed file as <name>.unsigned.exe.
sign() {
    local file="$1" unsigned="${1%.exe}.unsigned.exe"
    mv "$file" "$unsigned"
    log "signing with $BRISOL_SIGN_CERT (SHA-256)"
    osslsigncode sign -h sha256 -certs "$BRISOL_SIGN_CERT" -key "$BRISOL_SIGN_KEY" \
        -in "$unsigned" -out "$file" >/dev/null
    # The signer's own certificate is the trust anchor here: this checks the
    # signature and the digest of the signed bytes, not the maker's chain.
    if ! osslsigncode verify -in "$file" -CAfile "$BRISOL_SIGN_CERT" >"$OUT/verify.txt" 2>&1; then
        cat "$OUT/verify.txt" >&2
        log "the signature does not verify"
        exit 1
    fi
    printf 'signed: verified (%s)\nunsigned bytes: %s, sha256 %s\n' "$OUT/verify.txt" "$unsigned" \
        "$(sha256_of "$unsigned")"
    # What BRISOL_SIGNER_THUMBPRINTS takes to trust setup programs signed
    # with the same certificate: the SHA-256 of its DER.
    printf 'signer thumbprint: %s\n' \
        "$(openssl x509 -in "$BRISOL_SIGN_CERT" -outform DER | sha256sum | cut -d' ' -f1)"
}

# Two clones of the last commit in folders of different names and depths,
# each with its own copy of the fetched sources, each building with its
# own ./run release; their installers must be the same bytes.
verify() {
    local work="$BUILD/release-verify" clones=() results=()
    release_keys
    rm -rf "$work"
    clones=("$work/a/brisol" "$work/second-clone/deeper/src")
    for clone in "${clones[@]}"; do
        mkdir -p "$(dirname "$clone")"
        git clone --quiet --no-hardlinks "$ROOT" "$clone"
        git -C "$clone" checkout --quiet --detach "$(git -C "$ROOT" rev-parse HEAD)"
        mkdir -p "$clone/build"
        cp -rL "$DEPS" "$clone/build/deps"
        log "building in $clone ($(git -C "$clone" rev-parse --short HEAD))"
        (cd "$clone" && env -u BRISOL_SIGN_CERT -u BRISOL_SIGN_KEY -u BRISOL_BUILD -u BRISOL_DEPS \
            BRISOL_RELEASE_KEYS="$KEYS" BRISOL_RSA_PUBLIC_KEY="$BRISOL_RSA_PUBLIC_KEY" \
            BRISOL_RSA_PRIVATE_KEY="$BRISOL_RSA_PRIVATE_KEY" ./run release) | tee "$clone.out"
        results+=("$(sed -n 's/^installer: //p' "$clone.out")")
    done
    if cmp "${results[0]}" "${results[1]}"; then
        printf 'reproducible: %s and %s are the same bytes, sha256 %s\n' "${results[0]}" "${results[1]}" \
            "$(sha256_of "${results[0]}")"
    else
        printf 'NOT reproducible: %s and %s differ\n' "${results[0]}" "${results[1]}"
        exit 1
    fi
}

case "${1:-}" in
    "") build ;;
    --verify) verify ;;
    *) echo "usage: ./run release [--verify]" >&2; exit 2 ;;
esac
