#!/bin/bash
# Saves a PNG of the conversion dialog in the middle of a batch, its preview
# showing: under a virtual X server (Xvfb) the window converts the first
# title of the sample disc through Start (the bench/ui_latency helper does
# the clicks), and the dialog is grabbed a few seconds in.
#
#   tools/screenshot-converting.sh [BUILD_DIR] [OUT.png]
#
# BUILD_DIR defaults to build, OUT.png to BUILD_DIR/screenshot-converting.png.
# Settings and the converted file go to a temporary folder.
set -euo pipefail

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=$(cd "${1:-$HERE/build}" && pwd)
OUT=${2:-$BUILD/screenshot-converting.png}
HELPER=$BUILD/bench/src/ui_latency/ui_latency_bench

for tool in xvfb-run xdotool import; do
    command -v "$tool" >/dev/null || { echo "screenshot-converting.sh: $tool is not installed" >&2; exit 1; }
done
[[ -x $HELPER ]] || { echo "screenshot-converting.sh: build ui_latency_bench first ($HELPER)" >&2; exit 1; }
[[ -d $BUILD/discs/ntsc ]] || bash "$HERE/tests/fixtures/make_discs.sh" "$BUILD/discs"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
OUT=$(realpath -m "$OUT")

cat > "$WORK/grab.sh" <<'GRAB'
set -euo pipefail
"$HELPER" "$DISC" "$WORK" 3 >/dev/null 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
# The dialog's caption carries the batch's percentage; it is mapped after the
# main window, so it is the last one found.
for _ in $(seq 1 120); do
    ids=$(xdotool search --onlyvisible --name "% - " 2>/dev/null || true)
    [[ $(echo "$ids" | grep -c .) -ge 2 ]] && break
    sleep 0.5
done
sleep "${GRAB_AFTER:-4}"
wid=$(xdotool search --onlyvisible --name "% - " | tail -n 1)
import -window "$wid" "$OUT"
GRAB

unset QT_QPA_PLATFORM
export HELPER OUT WORK DISC=$BUILD/discs/ntsc XDG_CONFIG_HOME=$WORK
cd "$HERE"
xvfb-run -a -s "-screen 0 1920x1200x24" bash "$WORK/grab.sh"
echo "screenshot-converting.sh: wrote $OUT"
