#!/usr/bin/env bash
# Makes docs/pelrin.png, the picture of the window running the demonstration
# ROM, from the project's own parts alone: the program, the ROM that
# rom/demo.s assembles into and the skin that the build draws. The program
# runs on an X server of this script's own (Xvfb), so that no desktop is
# needed and none is disturbed, in a working directory of its own, so that a
# ROM of your own in run/ never shows. Installs what is missing
# (tools/install-deps.sh --docs, as root), builds what it needs and writes the
# picture over the last one.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
picture=docs/pelrin.png

# The window's title, and where the LCD lies in the window (skin_wnd.h).
title='^Korvane User Interface$'
lcd=(-left 42 -top 77 -width 262 -height 128)

tools/install-deps.sh --docs
tools/build-program.sh

work=$(mktemp -d)
server=
program=
finish() {
    if [ -n "$program" ]; then
        kill "$program" 2>/dev/null || true
        wait "$program" 2>/dev/null || true
    fi
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap finish EXIT

fail() {
    echo "tools/screenshot.sh: $1" >&2
    if [ -s "$work/pelrin.log" ]; then
        echo "pelrin said:" >&2
        cat "$work/pelrin.log" >&2
    fi
    exit 1
}

# Runs the command until it succeeds, or fails once the seconds are up: what
# is waited for comes as soon as this machine gets to it, and a machine under
# load takes longer.
within() {
    local end=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.2
    done
}

# The server picks a free display itself and writes its number, with a line
# end, once it takes clients: a number chosen here could be taken meanwhile by
# another server, a test's say, whose windows would then meet this one's.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
server=$!
server_ready() {
    kill -0 "$server" 2>/dev/null || fail "Xvfb did not start"
    [ "$(wc -l <"$work/display")" -ge 1 ]
}
within 30 server_ready || fail "Xvfb took no clients within 30 s"
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY

mkdir "$work/run"
cp build/rom/ROM.E49 build/HP49.BMP "$work/run/"
(cd "$work/run" && QT_QPA_PLATFORM=xcb exec "$top/build/pelrin") >"$work/pelrin.log" 2>&1 &
program=$!

window=
window_shown() {
    kill -0 "$program" 2>/dev/null || fail "pelrin ended before its window showed"
    window=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -n 1)
    [ -n "$window" ]
}
within 60 window_shown || fail "no window within 60 s"

# The window as it is now, and the darkest dot of its LCD (0 black, 255
# white): the ROM's text is dark on the light LCD.
capture() {
    xwd -silent -id "$window" | xwdtopnm 2>/dev/null >"$1"
}
darkest_dot() {
    pamcut "${lcd[@]}" "$1" | ppmtopgm | pamsumm -min -brief
}

# The picture once the LCD shows the ROM's text and two captures in a row
# agree, so that none is taken while the window is drawing. The clock on the
# LCD changes once a second, and the captures come several times a second.
steady() {
    capture "$work/next.pnm" || return 1
    if [ -s "$work/last.pnm" ] && cmp -s "$work/last.pnm" "$work/next.pnm" &&
        [ "$(darkest_dot "$work/next.pnm")" -lt 128 ]; then
        return 0
    fi
    mv "$work/next.pnm" "$work/last.pnm"
    return 1
}
within 60 steady || fail "the LCD showed no steady picture of the ROM within 60 s"

# Written beside the capture and then moved: optipng keeps a backup of a file
# it writes over.
optipng -quiet -o7 -strip all -out "$work/pelrin.png" "$work/next.pnm"
mkdir -p "$(dirname "$picture")"
mv "$work/pelrin.png" "$picture"
echo "$picture: $(head -n 2 "$work/next.pnm" | tail -n 1 | tr ' ' x) pixels, $(stat -c %s "$picture") bytes"
