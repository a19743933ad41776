#!/bin/bash
# Starts the program under a virtual X server (Xvfb) with the sample disc
# loaded and saves a PNG of its main window.
#
#   tools/screenshot.sh [--settings] [BUILD_DIR] [OUT.png] [play|about|prefs]
#
# BUILD_DIR defaults to build, OUT.png to BUILD_DIR/screenshot.png. With
# "play" the first title's first subtitle is picked, the title played (Play is
# clicked) and the picture taken 3.5 s in, while that subtitle is shown. With
# "about" or "prefs" the about box (Help > About) or the preferences dialog
# (the Preferences button) is opened and taken instead of the window. With
# --settings the output settings dialog is opened (its button clicked) and the
# picture shows it over the main window. The sample
# disc is authored into BUILD_DIR/discs when it is not there yet. Settings go
# to a temporary folder, never to the user's. QT_SCALE_FACTOR=2 in the
# environment gives the picture at 200 %.
set -euo pipefail

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
DIALOG=
if [[ ${1:-} == --settings ]]; then
    DIALOG=settings
    shift
fi
BUILD=$(cd "${1:-$HERE/build}" && pwd)
OUT=${2:-$BUILD/screenshot.png}
PROGRAM=$BUILD/cli/dvdconv

for tool in xvfb-run xdotool import; do
    command -v "$tool" >/dev/null || { echo "screenshot.sh: $tool is not installed" >&2; exit 1; }
done
[[ -x $PROGRAM ]] || { echo "screenshot.sh: build the program first ($PROGRAM)" >&2; exit 1; }
[[ -d $BUILD/discs/ntsc ]] || bash "$HERE/tests/fixtures/make_discs.sh" "$BUILD/discs"

CONFIG=$(mktemp -d)
trap 'rm -rf "$CONFIG"' EXIT
OUT=$(realpath -m "$OUT")

# Inside the virtual server: start the window, wait until it is mapped (the
# splash comes first), give it a moment to paint, grab it, close it.
cat > "$CONFIG/grab.sh" <<'GRAB'
set -euo pipefail
"$PROGRAM" "$DISC" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
wid=$(timeout 30 xdotool search --sync --onlyvisible --name "$CAPTION" | head -n 1)
sleep 2
if [[ $PLAY == play ]]; then
    # The subtitle list starts at "No subtitles": its next entry is the first
    # subtitle (the list's box sits at 393, 420 of the window).
    xdotool mousemove --window "$wid" 480 431 click 1
    sleep 0.5
    xdotool key Down Return
    sleep 0.5
    # The Play button's middle (its picture sits at 80, 356 of the window).
    xdotool mousemove --window "$wid" 96 371 click 1
    sleep 3.5
fi
case $PLAY in
about) # Help (at 658, 0), then the menu's last entry.
    xdotool mousemove --window "$wid" 674 12 click 1
    sleep 0.5
    xdotool key Up Return
    wid=$(timeout 10 xdotool search --sync --onlyvisible --name "^About$" | head -n 1) ;;
prefs) # The Preferences button (at 477, 40).
    xdotool mousemove --window "$wid" 493 55 click 1
    wid=$(timeout 10 xdotool search --sync --onlyvisible --name "^Preferences$" | head -n 1) ;;
esac
[[ $PLAY == about || $PLAY == prefs ]] && sleep 1
if [[ $DIALOG == settings ]]; then
    # The Settings button's place in the window (its picture starts at 428, 456),
    # in screen pixels at the scale the window is drawn with.
    scale=${QT_SCALE_FACTOR:-1}
    xdotool mousemove --window "$wid" "$(awk "BEGIN{print int(440*$scale)}")" \
        "$(awk "BEGIN{print int(466*$scale)}")" click 1
    timeout 30 xdotool search --sync --onlyvisible --name '^Settings$' >/dev/null
    sleep 2
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$OUT"
else
    import -window "$wid" "$OUT"
fi
GRAB

CAPTION=$(sed -n 's/.*<Title value="\([^"]*\)".*/\1/p' "$HERE/Set.xml" | head -n 1)
# A real (virtual) screen: not the offscreen platform tests use.
unset QT_QPA_PLATFORM
PLAY=${3:-}
export PROGRAM OUT CAPTION PLAY DIALOG DISC=$BUILD/discs/ntsc XDG_CONFIG_HOME=$CONFIG
cd "$CONFIG"
xvfb-run -a -s "-screen 0 1920x1200x24" bash "$CONFIG/grab.sh"
echo "screenshot.sh: wrote $OUT"
