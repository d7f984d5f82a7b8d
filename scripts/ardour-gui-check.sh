#!/usr/bin/env bash
# Drives the plug-in's editor in Ardour's full GUI (scripts/ardour-gui.sh on a virtual display
# with openbox) as a user would, with xdotool, and reports what it sees:
#   0. whether the dummy backend's pink noise reaches the plug-in: its output meters show a level
#      and its spectrum view moves (the check fails at once when not);
#   1. after clicks on controls and after a menu, who holds the X keyboard focus, and whether
#      Space (with the pointer still over the editor) starts Ardour's transport;
#   2. whether typing into the Random amount's inline editor (double-click "30 %", digits,
#      Return) changes the amount;
#   3. whether Ctrl+S, pressed after a click in the editor, saves the session, and whether Ardour
#      marks it unsaved again when the Random amount is typed after that;
#   4. whether the save dialog (the header's save button) takes a typed name and Return, and
#      where it opens;
#   5. whether Ardour's own controls take the values of programs picked from the mixer strip's
#      Presets menu, with the editor never opened, opened and closed, and open: the control values
#      of a saved session (Ctrl+S) against the plug-in's own state saved beside them; and, after
#      the editor was opened and closed, whether Ardour still answers after three programs picked
#      there (the editor's header shows the last one);
#   6. where the target knob's context menu opens, against the knob's lower-left corner;
#   7. the editor in windows wider and taller than its own 3:2 (pictures);
#   8. programs picked from the editor's preset menu, through its "Factory" sub-menu, with
#      presses of a user's length (a press on "Factory" itself first), and the keyboard after;
#   9. keys in the open preset menu: Down, Right, Down and Return pick a program, Escape closes;
#  10. whether Ardour survives twenty closings and reopenings of the plug-in window.
# Pictures of each step go to the work folder (VORL_ARDOUR_WORK, default out/ardour-gui).
# Ardour runs at VORL_ARDOUR_SCALE percent (100 or 150, default 150). Screen positions are those
# of Ardour 7.3's fresh configuration on a 1920 x 1200 screen; it is a tool to look with, not a
# test (it is not in CI).
#   scripts/ardour-gui-check.sh [BUNDLE]
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in xdotool import xwininfo; do
    command -v "$tool" > /dev/null || { echo "ardour-gui-check: $tool is missing (scripts/install-deps.sh xdotool imagemagick)" >&2; exit 1; }
done

WORK="$(realpath -m "${VORL_ARDOUR_WORK:-out/ardour-gui}")"
export VORL_ARDOUR_WORK="$WORK"
mkdir -p "$(dirname "$WORK")"
unset VORL_USE_DISPLAY
SCALE="${VORL_ARDOUR_SCALE:-150}"
case "$SCALE" in
    100) strip_x=340; strip_y=204; clock_x=780; clock_y=46 ;;
    150) strip_x=495; strip_y=274; clock_x=989; clock_y=38 ;;
    *) echo "ardour-gui-check: its screen positions are known at 100 and 150 % only" >&2; exit 1 ;;
esac
export VORL_ARDOUR_SCALE="$SCALE"
rm -f "$WORK.log"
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
    import -window root -crop 230x30+$((mx + clock_x))+$((my + clock_y)) -depth 8 rgb:- | md5sum | cut -c1-8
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
ew=$((840 * SCALE / 100))
eh=$((560 * SCALE / 100))
at() { # X Y in the editor's own pixels at 100 % -> "X Y" on the screen
    echo $((ex + $1 * SCALE / 100)) $((ey + $2 * SCALE / 100))
}
crop() { # NAME X Y W H in the editor's own pixels at 100 %: a picture of that part of the screen
    local x y
    read -r x y < <(at "$2" "$3")
    import -window root -crop $(($4 * SCALE / 100))x$(($5 * SCALE / 100))+$x+$y "$WORK/$1.png"
}
open_editor() { # double-click on the plug-in in the track's strip
    xdotool mousemove $((mx + strip_x)) $((my + strip_y)) click --repeat 2 --delay 80 1
    plugin="$(wait_for_window "Vorl: Marrowfen Vorl" 20)" || { shot no-editor; echo "ardour-gui-check: the editor did not open" >&2; exit 1; }
    sleep 3
}
close_editor() { # the window manager's close button (Ardour only hides the window)
    local cx cy
    read -r cx cy < <(origin "$plugin")
    xdotool mousemove $((cx + $(xwininfo -id "$plugin" | awk '/Width:/ {print $2}') - 10)) $((cy - 12)) click 1
    sleep 1.5
}
strip_menu_pick() { # UP: opens the plug-in's context menu in the strip, Presets, the last entry and UP entries above it
    xdotool mousemove $((mx + strip_x)) $((my + strip_y)) click 3
    sleep 1
    xdotool key Right
    sleep 0.4
    xdotool key End
    for _ in $(seq 1 "$1"); do xdotool key Up; done
    sleep 0.3
    xdotool key Return
    sleep 1.5
}
answers() { # whether Ardour's GUI still opens the strip's context menu
    local before after
    before="$(import -window root -crop 200x200+$((mx + strip_x))+$((my + strip_y)) -depth 8 rgb:- | md5sum)"
    xdotool mousemove $((mx + strip_x)) $((my + strip_y)) click 3
    sleep 1.5
    after="$(import -window root -crop 200x200+$((mx + strip_x))+$((my + strip_y)) -depth 8 rgb:- | md5sum)"
    xdotool key Escape
    sleep 0.5
    [ "$before" != "$after" ]
}

# Ardour's stored control values against the plug-in's own state in the same saved session: a
# few parameters of a linear range that the programs picked here set apart from each other.
stored_values() { # WHEN: saves the session (Ctrl+S on Ardour's window) and compares
    xdotool windowactivate --sync "$main" 2> /dev/null || true
    sleep 0.5
    xdotool key ctrl+s
    sleep 2.5
    python3 - "$WORK/session/vorl.ardour" "$1" <<'PYTHON'
import base64, re, sys, xml.etree.ElementTree as ET
session, when = sys.argv[1], sys.argv[2]
processor = next(p for p in ET.parse(session).iter("Processor") if p.get("name") == "Marrowfen Vorl")
chunk = base64.b64decode(processor.find("vst3/chunk").text)
state = ET.fromstring(re.search(rb"<PARAMS.*?</PARAMS>", chunk, re.S).group(0))
plain = {c.get("id"): float(c.get("value")) for c in state.iter("PARAM")}
stored = {c.get("name"): float(c.get("value")) for c in processor.iter("Controllable")}
checked = {"Low Width": ("loWid", 0, 200), "Mid Width": ("midWid", 0, 200), "High Width": ("hiWid", 0, 200),
           "Mid Position Mod Depth": ("midPosDepth", -200, 200), "High Position Mod Depth": ("hiPosDepth", -200, 200),
           "High Position Mod Phase": ("hiPosPhase", 0, 360)}
wrong = [name for name, (pid, low, high) in checked.items()
         if abs(stored.get(name, -1.0) - (plain[pid] - low) / (high - low)) > 1e-3]
print("%s: Ardour's stored values %s the plug-in's (%s)%s" % (when, "match" if not wrong else "differ from",
      state.get("presetName"), "" if not wrong else ": " + ", ".join(wrong)))
PYTHON
}

# The mixer; programs from the strip's Presets menu with the editor never opened; the editor
# opened once and closed; then three programs from the strip's Presets menu.
xdotool key alt+m
sleep 2
strip_menu_pick 3 # Slow Orbit
stored_values "a program from the strip's menu, the editor never opened"
strip_menu_pick 1 # Tidal Drift
stored_values "a second program, the editor never opened"
open_editor
close_editor
for up in 0 3 1; do # Wide Lift, Slow Orbit, Tidal Drift
    strip_menu_pick "$up"
    answers && echo "program from the strip's Presets menu: Ardour answers" \
        || { shot frozen; echo "program from the strip's Presets menu: Ardour does not answer (frozen?)"; }
done
stored_values "programs from the strip's menu, the editor opened and closed"

open_editor
xdotool windowmove "$plugin" 600 300
sleep 1
view="$(xwininfo -tree -id "$plugin" | awk -v g="${ew}x${eh}+0+0" 'index($0, g) {print $1; exit}')"
[ -n "$view" ] || { shot no-view; echo "ardour-gui-check: no ${ew} x ${eh} window of the editor in the plug-in window" >&2; exit 1; }
read -r ex ey < <(origin "$view")
echo "plug-in window $plugin, the editor's own X window $view at $ex,$ey (${ew} x ${eh})"
crop program-name 150 6 200 24
echo "the editor's header after the programs: program-name.png (Tidal Drift expected)"
shot editor-open
strip_menu_pick 3 # Slow Orbit, the editor open beside the strip
stored_values "a program from the strip's menu, the editor open"
xdotool windowactivate --sync "$plugin" 2> /dev/null || true

# 0. Audio: the dummy backend's pink noise reaches the plug-in (the track monitors its input).
# The editor's output meters show a level, and its spectrum view moves; without both the check
# stops here, as what follows would look at an editor fed with silence.
lit_pixels() { # X Y W in the editor's own pixels at 100 %: the lit (green) pixels in 3 rows there
    local x y
    read -r x y < <(at "$1" "$2")
    import -window root -crop $(($3 * SCALE / 100))x3+$x+$((y - 1)) -depth 8 txt:- \
        | awk -F'[(),]' 'NR > 1 && $4 - $3 > 12 && $4 > 40 {n++} END {print n + 0}'
}
spectrum_sum() { # the spectrum view's plot, as a checksum of its pixels
    local x y
    read -r x y < <(at 30 78)
    import -window root -crop $((500 * SCALE / 100))x$((40 * SCALE / 100))+$x+$y -depth 8 rgb:- | md5sum | cut -c1-8
}
bar=$((116 * SCALE / 100)) # the meters' length on the screen; a level lights at least a tenth of it
audio=0
for _ in 1 2 3 4 5; do
    before_spectrum="$(spectrum_sum)"
    sleep 0.5
    left="$(lit_pixels 684 384 116)" right="$(lit_pixels 684 396 116)"
    [ "$(spectrum_sum)" != "$before_spectrum" ] && moving=1 || moving=0
    if [ "$left" -ge $((3 * bar / 10)) ] && [ "$right" -ge $((3 * bar / 10)) ] && [ "$moving" = 1 ]; then
        audio=1
        break
    fi
done
echo "audio: the output meters light $left and $right of 3 x $bar pixels; the spectrum view $([ "$moving" = 1 ] && echo moves || echo stands still)"
if [ "$audio" != 1 ]; then
    shot no-audio
    echo "ardour-gui-check: no audio reaches the plug-in (no-audio.png)" >&2
    exit 1
fi

# 1. Clicks on controls that need no keyboard, then Space with the pointer over the editor.
for point in "180 458:matrix button M / Position" "600 260:Depth knob" "295 55:band L chip"; do
    xy="${point%%:*}"
    what="${point#*:}"
    xdotool mousemove $(at ${xy% *} ${xy#* }) click 1
    sleep 0.7
    echo "after a click on the $what: X focus $(focus) (plug-in top-level $(printf '0x%x' "$plugin"), editor $view)"
done
space_rolls "after the clicks"
shot after-space

# 1b. A menu: the Vary rate box opens its menu, a click on the box closes it; then Space.
xdotool mousemove $(at 449 17) click 1
sleep 0.8
shot vary-menu
xdotool click 1
sleep 0.8
echo "after the Vary rate menu: X focus $(focus)"
space_rolls "after the menu"

# 2. The Random amount's inline editor.
xdotool mousemove $(at 633 17) click --repeat 2 --delay 80 1
sleep 0.7
echo "inline editor open: X focus $(focus)"
crop amount-open 580 2 120 30
xdotool type --delay 120 55
sleep 0.3
crop amount-typed 580 2 120 30
xdotool key Return
sleep 0.8
crop amount-after-return 580 2 120 30
echo "after Return: X focus $(focus)"
shot after-amount

# 3. A click in the editor, then Ctrl+S.
session_file="$WORK/session/vorl.ardour"
stamp="$(stat -c %Y "$session_file")"
sleep 1.1
xdotool mousemove $(at 180 458) click 1
sleep 0.7
xdotool key ctrl+s
sleep 2
[ "$(stat -c %Y "$session_file")" != "$stamp" ] && echo "Ctrl+S: the session file was written" || echo "Ctrl+S: the session file was not written"
grep -q '<Controllable name="monitor" [^>]*value="1"' "$session_file" && echo "the saved session's track monitors its input" \
    || echo "the saved session's track does not monitor its input"
# 3b. An edit of the saved state outside the parameters (the Random amount typed) after the save:
# Ardour marks its session unsaved ("*" before its window's name), and would ask before quitting.
sleep 1
xdotool mousemove $(at 633 17) click --repeat 2 --delay 80 1
sleep 0.7
xdotool type --delay 120 66
xdotool key Return
sleep 1.5
case "$(xdotool getwindowname "$main")" in
    \**) echo "after the Random amount was typed: Ardour's session is marked unsaved" ;;
    *) echo "after the Random amount was typed: Ardour's session is not marked unsaved ($(xdotool getwindowname "$main"))" ;;
esac
# 4. The save dialog: a name typed at once, and one typed after a click into "Name".
preset_dir="$WORK/home/Documents/Pellory Sounds/Presets/Halvane"
open_dialog() {
    xdotool mousemove $(at 334 18) click 1 # the header's save button, after "Tidal Drift"
    dialog="$(wait_for_window "Save preset" 10 || true)"
    sleep 1
}
saved() { find "$preset_dir" -name "$1.vxpreset" 2> /dev/null | grep -q .; }
open_dialog
shot save-dialog
if [ -n "$dialog" ]; then
    read -r dx dy < <(origin "$dialog")
    echo "save dialog: $(xwininfo -id "$dialog" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w " x " h}') at $dx,$dy; the editor $ew x $eh at $ex,$ey"
fi
xdotool key ctrl+a
xdotool type --delay 60 "TypedAtOnce"
xdotool key Return
sleep 1
saved TypedAtOnce && echo "save dialog: a name typed at once was saved" \
    || echo "save dialog: a name typed at once was not saved"
open_dialog
if [ -n "$dialog" ]; then
    read -r dx dy < <(origin "$dialog")
    xdotool mousemove $((dx + 174 * SCALE / 100)) $((dy + 108 * SCALE / 100)) click 1
    sleep 0.5
    xdotool key ctrl+a
    xdotool type --delay 60 "TypedAfterAClick"
    xdotool key Return
    sleep 1
    saved TypedAfterAClick && echo "save dialog: a name typed after a click into the field was saved" \
        || echo "save dialog: a name typed after a click into the field was not saved"
fi
shot after-save

# 6. The target knob's context menu: the mid band's Position knob (84 x 90 at 194,142 in the
# editor's own pixels); the menu is the new top-level window.
before="$(xwininfo -root -children | awk '/^ +0x/ {print $1}' | sort)"
xdotool mousemove $(at 236 180) click 3
sleep 1
menu_window="$(comm -13 <(echo "$before") <(xwininfo -root -children | awk '/^ +0x/ {print $1}' | sort) | head -n 1)"
shot knob-menu
if [ -n "$menu_window" ]; then
    read -r kx ky < <(origin "$menu_window")
    read -r wx wy < <(at 194 232)
    echo "target knob menu at $kx,$ky; the knob's lower-left corner at $wx,$wy"
else
    echo "target knob menu: no new window"
fi
xdotool key Escape
sleep 0.5

# 8. Programs from the editor's preset menu: the program name opens it; down the menu until
# "Factory" opens its sub-menu; a press on "Factory"; then a press on an item of the sub-menu.
top_windows() { xwininfo -root -children | awk '/^ +0x/ {print $1}' | sort; }
geometry() { # WINDOW -> "X Y W H"
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4} /Width:/ {w = $2} /Height:/ {h = $2} END {print x, y, w, h}'
}
mapped_new() { # BEFORE -> the first mapped window not in BEFORE
    local w
    for w in $(comm -13 <(echo "$1") <(top_windows)); do
        xwininfo -id "$w" | grep -q "IsViewable" && { echo "$w"; return 0; }
    done
    return 1
}
press() { xdotool mousemove "$1" "$2"; sleep 0.2; xdotool mousedown 1; sleep 0.1; xdotool mouseup 1; }
name_sum() { read -r nx ny < <(at 150 6); import -window root -crop $((200 * SCALE / 100))x$((24 * SCALE / 100))+$nx+$ny -depth 8 rgb:- | md5sum | cut -c1-8; }
picked=0 factory_kept=0 tries=0
for fraction in 10 30 50 70 90 20 40 60; do
    tries=$((tries + 1))
    before_name="$(name_sum)"
    before="$(top_windows)"
    press $(at 250 18)
    sleep 0.8
    menu="$(mapped_new "$before" || true)"
    [ -n "$menu" ] || { echo "preset menu $tries: did not open"; continue; }
    read -r px py pw ph < <(geometry "$menu")
    with_menu="$(top_windows)"
    sub="" row=0
    for y in $(seq $((py + 3)) 4 $((py + ph / 2))); do
        xdotool mousemove $((px + pw / 3)) "$y"
        sleep 0.25
        sub="$(mapped_new "$with_menu" || true)"
        [ -n "$sub" ] && { row=$y; break; }
    done
    [ -n "$sub" ] || { echo "preset menu $tries: no sub-menu"; xdotool key Escape; continue; }
    press $((px + pw / 3)) $((row + 2))
    sleep 0.5
    xwininfo -id "$sub" 2> /dev/null | grep -q IsViewable || { xdotool key Escape; sleep 0.3; continue; }
    factory_kept=$((factory_kept + 1))
    read -r sx sy sw sh < <(geometry "$sub")
    xdotool mousemove $((sx + 12)) $((row + 2))
    sleep 0.2
    xdotool mousemove $((sx + 12)) $((sy + sh * fraction / 100))
    sleep 0.3
    press $((sx + sw / 2)) $((sy + sh * fraction / 100))
    sleep 1
    [ "$(name_sum)" != "$before_name" ] && picked=$((picked + 1))
    [ "$tries" = 1 ] && crop factory-pick 150 6 200 24
done
echo "editor's preset menu: \"Factory\" stayed open after a press on it $factory_kept of $tries; a program was picked from its sub-menu $picked of $tries"
echo "after the preset menu: X focus $(focus)"
space_rolls "after the preset menu"

# 9. Keys in the open preset menu.
before_name="$(name_sum)"
before="$(top_windows)"
press $(at 250 18)
sleep 0.8
menu="$(mapped_new "$before" || true)"
for key in Down Right Down Return; do xdotool key "$key"; sleep 0.3; done
sleep 0.7
[ "$(name_sum)" != "$before_name" ] && echo "keys in the preset menu: Down, Right, Down, Return picked a program" \
    || echo "keys in the preset menu: no program was picked"
press $(at 250 18)
sleep 0.8
xdotool key Escape
sleep 0.7
[ -n "$(mapped_new "$before" || true)" ] && echo "keys in the preset menu: Escape left a menu open" || echo "keys in the preset menu: Escape closed it"
echo "after the keys in the menu: X focus $(focus)"
space_rolls "after the keys in the menu"

# 7. Windows the host sizes to other aspects than 3:2: wider, then taller.
xdotool windowmove "$plugin" 0 0
for size in "1900 $((eh + 46))" "$ew 1150"; do
    xdotool windowsize "$plugin" $size
    sleep 2
    echo "plug-in window sized ${size/ / x }: the editor's X window $(xwininfo -id "$view" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w " x " h}')"
    shot "window-${size/ /x}"
done
# 10. Twenty closings (the window manager's close button) and reopenings of the plug-in window.
survived=0
alive() { xdotool search --name "vorl - Ardour" > /dev/null 2>&1; }
for cycle in $(seq 1 20); do
    alive && close_editor || break
    alive || break
    xdotool mousemove $((mx + strip_x)) $((my + strip_y)) click --repeat 2 --delay 80 1
    sleep 3
    alive || break
    survived=$cycle
done
echo "close and reopen: Ardour alive after $survived of 20 cycles"
alive && close_editor # (the window covers the strip)
answers && echo "after the cycles: Ardour answers" || echo "after the cycles: Ardour does not answer"
grep -i "BadWindow\|X Error" "$WORK.log" | head -n 3 || true
echo "pictures in $WORK"
