#!/usr/bin/env bash
# Renews the pictures of the installer's pages and dialogs in docs/pages/:
# builds, runs the page gallery (the real installer under Wine, reached by
# real clicks, at scale 1.0 and 1.5) and the keyboard flow that shows the
# focus ring inside the test namespace, and copies the scale 1.0 pictures. Run as root from anywhere: tools/docs/renew_page_pictures.sh
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${BRISOL_BUILD:-$ROOT/build}"
export WINEPREFIX="$BUILD/wineprefix" WINEDEBUG=-all LANG=C.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

"$ROOT/run" build
unshare -n -m --propagation private bash "$ROOT/tests/harness/namespace.sh" \
    ctest --test-dir "$BUILD/cross" -R '^Scales/PageGallery|^KeyboardFlow.InstallNow' --output-on-failure --timeout 120
mkdir -p "$ROOT/docs/pages"
for picture in "$BUILD/cross/screenshots/1.0/"gallery_*.png; do
    name="$(basename "$picture")"
    cp "$picture" "$ROOT/docs/pages/${name#gallery_}"
done
echo "pictures in $ROOT/docs/pages (scale 1.5: $BUILD/cross/screenshots/1.5)"
