#!/usr/bin/env bash
# The test PKI of the TLS suites, made once per build tree (never
# committed): a test root CA, server certificates it signs for the test
# host names (tests/harness/hosts), and the bad ones: expired, for another
# host, self-signed. Usage: make_test_pki.sh <folder>
set -euo pipefail
OUT="$1"
[ -f "$OUT/root.der" ] && exit 0
mkdir -p "$OUT/ca/new"
cd "$OUT"
: >ca/index.txt
echo 1000 >ca/serial

openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 -subj "/CN=Brisol Test Root CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout root.key -out root.pem 2>/dev/null
openssl x509 -in root.pem -outform DER -out root.der

cat >ca.cnf <<CNF
[ca]
default_ca = test
[test]
dir = $OUT/ca
database = \$dir/index.txt
new_certs_dir = \$dir/new
serial = \$dir/serial
certificate = $OUT/root.pem
private_key = $OUT/root.key
default_md = sha256
policy = any
unique_subject = no
[any]
commonName = supplied
CNF

# signed <name> <validity arguments of openssl ca> <DNS names...>
signed() {
    local name="$1" validity="$2"
    shift 2
    local sans=""
    for dns in "$@"; do sans="${sans:+$sans,}DNS:$dns"; done
    printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\nsubjectAltName=%s\n' \
        "$sans" >"$name.ext"
    openssl req -new -newkey rsa:2048 -nodes -subj "/CN=$1" -keyout "$name.key" -out "$name.csr" 2>/dev/null
    # shellcheck disable=SC2086
    openssl ca -batch -notext -config ca.cnf $validity -extfile "$name.ext" -in "$name.csr" -out "$name.pem" \
        2>/dev/null
    rm -f "$name.csr" "$name.ext"
}

# The good servers: the product's own names (the demo and the https rows of
# the package exchange and telemetry) and the suites' TLS host.
signed server "-days 825" tls.brisol.example download.brisol.example package.brisol.example \
    telemetry.brisol.example proxy-target.brisol.example
signed expired "-startdate 20200101000000Z -enddate 20210101000000Z" tls-expired.brisol.example
# Valid and under the root, but for a name the client does not ask for.
signed wrong_host "-days 825" other.brisol.example
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 825 -subj "/CN=tls-self.brisol.example" \
    -addext "subjectAltName=DNS:tls-self.brisol.example" -addext "extendedKeyUsage=serverAuth" \
    -keyout self_signed.key -out self_signed.pem 2>/dev/null
