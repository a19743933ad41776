#!/bin/bash
# Photographs the controls gallery under a virtual X screen, at 100 % and at
# 200 % scaling:  tools/gallery/screenshot.sh [BUILD_DIR] [OUT_DIR]
# Writes OUT_DIR/gallery.png and OUT_DIR/gallery-200.png.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
out=${2:-$build/gallery}
mkdir -p "$out"
cmake --build "$build" --target controls_gallery -j2 >/dev/null

# shoot SCALE SCREEN FILE [ARGS]: starts the gallery, waits until it says it
# is on screen (at most 30 s), photographs the root window, ends the gallery.
shoot() {
    local ready
    ready=$(mktemp -u)
    QT_SCALE_FACTOR=$1 DVDCONV_DATA_DIR="$here" xvfb-run -a -s "-screen 0 $2x24" bash -c '
        "$0" --ready-file "$1" "${@:3}" & pid=$!
        for _ in $(seq 300); do [ -e "$1" ] && break; sleep 0.1; done
        import -window root "$2"; kill $pid; wait $pid || true' \
        "$build/tools/gallery/controls_gallery" "$ready" "$3" "${@:4}"
    rm -f "$ready"
}
shoot 1 1680x1180 "$out/gallery.png"
shoot 2 1700x1120 "$out/gallery-200.png" --main-only
echo "$out/gallery.png $out/gallery-200.png"
