#!/usr/bin/env bash
# Drives the plug-in's editor in Ardour's full GUI (scripts/ardour-gui.sh on a virtual display
# with openbox) as a user would, with xdotool, and reports what it sees:
#   1. after clicks on controls and after a menu, who holds the X keyboard focus, and whether
#      Space (with the pointer still over the editor) starts Ardour's transport;
#   2. whether typing into the Random amount's inline editor (double-click "30 %", digits,
#      Return) changes the amount;
#   3. whether Ctrl+S, pressed after a click in the editor, saves the session;
#   4. whether the save dialog (the header's save button) takes a typed name and Return.
# Pictures of each step go to the work folder (VORL_ARDOUR_WORK, default out/ardour-gui).
# Screen positions are those of Ardour 7.3's fresh configuration on a 1920 x 1200 screen; it is a
# tool to look with, not a test (it is not in CI).
#   scripts/ardour-gui-check.sh [BUNDLE]
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in xdotool import xwininfo; do
    command -v "$tool" > /dev/null || { echo "ardour-gui-check: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

WORK="$(realpath -m "${VORL_ARDOUR_WORK:-out/ardour-gui}")"
export VORL_ARDOUR_WORK="$WORK"
mkdir -p "$(dirname "$WORK")"
unset VORL_USE_DISPLAY
setsid scripts/ardour-gui.sh "$@" > "$WORK.log" 2>&1 &
launcher=$!
trap 'kill -TERM "$launcher" 2> /dev/null || true; wait "$launcher" 2> /dev/null || true' EXIT

wait_for_window() { # NAME SECONDS -> window id
    local id=""
    for _ in $(seq 1 $(($2 * 4))); do
        id="$(xdotool search --name "$1" 2> /dev/null | head -n 1 || true)"
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.25
    done
    return 1
}

for _ in $(seq 1 240); do
    grep -q "DISPLAY=" "$WORK.log" 2> /dev/null && break
    sleep 0.5
done
DISPLAY="$(sed -n 's/^ardour-gui: DISPLAY=\([^,]*\),.*/\1/p' "$WORK.log")"
[ -n "$DISPLAY" ] || { echo "ardour-gui-check: Ardour did not start:" >&2; cat "$WORK.log" >&2; exit 1; }
export DISPLAY

main="$(wait_for_window "vorl - Ardour" 90)" || { echo "ardour-gui-check: no session window" >&2; exit 1; }
sleep 3
shot() { import -window root "$WORK/$1.png"; }
origin() { # WINDOW -> "X Y" of its top-left corner on the screen
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4} END {print x, y}'
}
focus() { printf '0x%x' "$(xdotool getwindowfocus -f)"; }
transport() { # the clock's text area, as a checksum of its pixels
    import -window root -crop 230x30+$((mx + 780))+$((my + 46)) -depth 8 rgb:- | md5sum | cut -c1-8
}
space_rolls() { # WHEN: presses Space, says whether the clock moved, and stops the transport again
    local before after
    before="$(transport)"
    xdotool key space
    sleep 1.5
    after="$(transport)"
    [ "$before" != "$after" ] && echo "Space $1: the transport clock moved (Ardour rolls)" \
        || echo "Space $1: the transport clock did not move"
    xdotool key space
    sleep 0.5
}

read -r mx my < <(origin "$main")
echo "session window at $mx,$my"
# The mixer, then the plug-in's editor (double-click on it in the track's strip).
xdotool mousemove $((mx + 1326)) $((my + 70)) click 1
sleep 2
xdotool mousemove $((mx + 340)) $((my + 204)) click --repeat 2 --delay 80 1
plugin="$(wait_for_window "Vorl: Marrowfen Vorl" 20)" || { shot no-editor; echo "ardour-gui-check: the editor did not open" >&2; exit 1; }
sleep 3
view="$(xwininfo -tree -id "$plugin" | awk '/840x560\+0\+0/ {print $1; exit}')"
[ -n "$view" ] || view="$(xwininfo -tree -id "$plugin" | awk '/\+0\+34/ {print $1; exit}')"
read -r ex ey < <(origin "$view")
echo "plug-in window $plugin, the editor's own X window $view at $ex,$ey"
shot editor-open

# 1. Clicks on controls that need no keyboard, then Space with the pointer over the editor.
for point in "180 458:matrix button M / Position" "600 260:Depth knob" "295 55:band L chip"; do
    xy="${point%%:*}"
    what="${point#*:}"
    xdotool mousemove $((ex + ${xy% *})) $((ey + ${xy#* })) click 1
    sleep 0.7
    echo "after a click on the $what: X focus $(focus) (plug-in top-level $(printf '0x%x' "$plugin"), editor $view)"
done
space_rolls "after the clicks"
shot after-space

# 1b. A menu: the Vary rate box opens its menu, a click on the box closes it; then Space.
xdotool mousemove $((ex + 449)) $((ey + 17)) click 1
sleep 0.8
shot vary-menu
xdotool click 1
sleep 0.8
echo "after the Vary rate menu: X focus $(focus)"
space_rolls "after the menu"

# 2. The Random amount's inline editor.
xdotool mousemove $((ex + 633)) $((ey + 17)) click --repeat 2 --delay 80 1
sleep 0.7
echo "inline editor open: X focus $(focus)"
import -window root -crop 120x30+$((ex + 580))+$((ey + 2)) "$WORK/amount-open.png"
xdotool type --delay 120 55
sleep 0.3
import -window root -crop 120x30+$((ex + 580))+$((ey + 2)) "$WORK/amount-typed.png"
xdotool key Return
sleep 0.8
import -window root -crop 120x30+$((ex + 580))+$((ey + 2)) "$WORK/amount-after-return.png"
echo "after Return: X focus $(focus)"
shot after-amount

# 3. A click in the editor, then Ctrl+S.
session_file="$WORK/session/vorl.ardour"
stamp="$(stat -c %Y "$session_file")"
sleep 1.1
xdotool mousemove $((ex + 180)) $((ey + 458)) click 1
sleep 0.7
xdotool key ctrl+s
sleep 2
[ "$(stat -c %Y "$session_file")" != "$stamp" ] && echo "Ctrl+S: the session file was written" || echo "Ctrl+S: the session file was not written"
# 4. The save dialog: a name typed at once, and one typed after a click into "Name".
preset_dir="$WORK/home/Documents/Pellory Sounds/Presets/Halvane"
open_dialog() {
    xdotool mousemove $((ex + 314)) $((ey + 18)) click 1
    dialog="$(wait_for_window "Save preset" 10 || true)"
    sleep 1
}
saved() { find "$preset_dir" -name "$1.vxpreset" 2> /dev/null | grep -q .; }
open_dialog
shot save-dialog
xdotool key ctrl+a
xdotool type --delay 60 "TypedAtOnce"
xdotool key Return
sleep 1
saved TypedAtOnce && echo "save dialog: a name typed at once was saved" \
    || echo "save dialog: a name typed at once was not saved"
open_dialog
if [ -n "$dialog" ]; then
    read -r dx dy < <(origin "$dialog")
    xdotool mousemove $((dx + 174)) $((dy + 108)) click 1
    sleep 0.5
    xdotool key ctrl+a
    xdotool type --delay 60 "TypedAfterAClick"
    xdotool key Return
    sleep 1
    saved TypedAfterAClick && echo "save dialog: a name typed after a click into the field was saved" \
        || echo "save dialog: a name typed after a click into the field was not saved"
fi
shot after-save
echo "pictures in $WORK"
