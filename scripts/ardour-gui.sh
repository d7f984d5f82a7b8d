#!/usr/bin/env bash
# Opens the built plug-in in Debian's Ardour 7 with its full GUI: a session with a stereo track
# carrying the plug-in is made headless (ardour7-lua, dummy audio backend), then opened in
# /usr/bin/ardour with a configuration folder of its own (no first-run wizard, the dummy backend
# started at once).
#   scripts/ardour-gui.sh [BUNDLE]      (default: the bundle in ${VORL_BUILD_DIR:-build})
# Without a display of its own it starts a virtual one (Xvfb with the openbox window manager) and
# prints its name, so xdotool, xev and ImageMagick's `import -window root` can drive and read it;
# with VORL_USE_DISPLAY=1 it opens on $DISPLAY (a desktop) instead. Ardour runs until it is quit
# or this script is interrupted; everything lives in a temporary folder (VORL_ARDOUR_WORK keeps it
# in a folder of your choice; with it, VORL_ARDOUR_REOPEN=1 opens the session kept there again, as
# saved, to check what survives a quit and reload). VORL_ARDOUR_SCALE sets Ardour's UI scale in
# percent (default 150, which Ardour picks on a large screen); Ardour scales plug-in windows with it.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR="${VORL_BUILD_DIR:-build}"
BUNDLE="$(realpath "${1:-$BUILD_DIR/VST3/Marrowfen Vorl.vst3}")"
SCANNER=/usr/lib/ardour7/ardour-vst3-scanner

[ -d "$BUNDLE" ] || { echo "ardour-gui: no VST3 bundle at $BUNDLE" >&2; exit 1; }
for tool in ardour ardour7-lua; do
    command -v "$tool" > /dev/null || { echo "ardour-gui: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

REOPEN="${VORL_ARDOUR_REOPEN:-0}"
if [ -n "${VORL_ARDOUR_WORK:-}" ]; then
    WORK="$VORL_ARDOUR_WORK"
    if [ "$REOPEN" = "1" ]; then
        [ -f "$WORK/session/vorl.ardour" ] || { echo "ardour-gui: no session to reopen in $WORK" >&2; exit 1; }
    else
        rm -rf "$WORK"
        mkdir -p "$WORK"
    fi
else
    [ "$REOPEN" != "1" ] || { echo "ardour-gui: VORL_ARDOUR_REOPEN needs VORL_ARDOUR_WORK" >&2; exit 1; }
    WORK="$(mktemp -d)"
fi

pids=()
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[$i]}" 2> /dev/null || true
        wait "${pids[$i]}" 2> /dev/null || true
    done
    [ -n "${VORL_ARDOUR_WORK:-}" ] || rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" \
       XDG_CACHE_HOME="$WORK/cache" XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/ardour7" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

SESSION="$WORK/session"
if [ "$REOPEN" != "1" ]; then
    # The plug-in cache Ardour reads.
    LD_LIBRARY_PATH="/usr/lib/ardour7${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
        timeout 60 "$SCANNER" -f "$BUNDLE" > "$WORK/scan.log" 2>&1 || true
    grep -q "Found Plugin: Marrowfen Vorl" "$WORK/scan.log" || {
        echo "ardour-gui: Ardour's VST3 scanner did not find the plug-in:" >&2
        cat "$WORK/scan.log" >&2
        exit 1
    }

    # The session: a stereo track fed by the dummy backend's pink noise, the plug-in on it.
    cat > "$WORK/make-session.lua" << EOF
ARDOUR.config ():set_plugin_path_vst3 ([==[$(dirname "$BUNDLE")]==])
local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
assert (backend ~= nil, "no dummy backend")
backend:set_device_name ("Pink Noise (low CPU)")
assert (AudioEngine:start (false) == 0, "the audio engine did not start")
assert (create_session ([==[$SESSION]==], "vorl", 48000), "creating the session failed")
local tracks = Session:new_audio_track (2, 2, nil, 1, "Vorl", ARDOUR.PresentationInfo.max_order,
                                        ARDOUR.TrackMode.Normal, true)
local proc = ARDOUR.LuaAPI.new_plugin (Session, "Marrowfen Vorl", ARDOUR.PluginType.VST3, "")
assert (not proc:isnil (), "Ardour does not know the plug-in")
assert (tracks:front ():add_processor_by_index (proc, 0, nil, true) == 0, "inserting the plug-in failed")
local track = tracks:front ()
track:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)
-- The track monitors its input, so the noise reaches the plug-in. A track's monitoring control
-- changes in the process thread's next cycle: the session is saved once it has changed.
local monitoring = track:monitoring_control ()
monitoring:set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
for _ = 1, 100 do
    if monitoring:monitoring_choice () == ARDOUR.MonitorChoice.MonitorInput then break end
    ARDOUR.LuaAPI.usleep (50000)
end
assert (monitoring:monitoring_choice () == ARDOUR.MonitorChoice.MonitorInput, "the track does not monitor its input")
for i = 0, 1 do
    assert (track:input ():nth (i):connected (), "the track's input " .. (i + 1) .. " is not connected")
end
Session:save_state ("", false, false, false)
close_session ()
print ("VORL-ARDOUR SESSION READY")
EOF
    timeout 120 ardour7-lua "$WORK/make-session.lua" < /dev/null > "$WORK/make-session.log" 2>&1 || true
    grep -q "VORL-ARDOUR SESSION READY" "$WORK/make-session.log" || {
        echo "ardour-gui: making the session failed:" >&2
        tail -n 30 "$WORK/make-session.log" >&2
        exit 1
    }
    grep -q '<Controllable name="monitor" [^>]*value="1"' "$SESSION/vorl.ardour" || {
        echo "ardour-gui: the saved session's track does not monitor its input" >&2
        exit 1
    }

    # The configuration: no first-run wizard, the dummy backend offered and started without asking.
    touch "$XDG_CONFIG_HOME/ardour7/.a7"
    cat > "$XDG_CONFIG_HOME/ardour7/config" << EOF
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
    <Option name="plugin-path-vst3" value="$(dirname "$BUNDLE")"/>
    <Option name="check-announcements" value="0"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Pink Noise (low CPU)" input-device=""
               output-device="" sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0"
               output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0"
               midi-option="1 in, 1 out, Silence" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
EOF

    # Ardour's UI scale (it scales plug-in windows with it): 150 % unless VORL_ARDOUR_SCALE says otherwise.
    cat > "$XDG_CONFIG_HOME/ardour7/ui_config" << EOF
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <UI>
    <Option name="font-scale" value="$((1024 * ${VORL_ARDOUR_SCALE:-150}))"/>
  </UI>
</Ardour>
EOF
fi

if [ "${VORL_USE_DISPLAY:-0}" != "1" ] || [ -z "${DISPLAY:-}" ]; then
    for tool in Xvfb openbox; do
        command -v "$tool" > /dev/null || { echo "ardour-gui: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
    done
    display=""
    for n in $(seq 200 290); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { display=":$n"; break; }
    done
    [ -n "$display" ] || { echo "ardour-gui: no free display" >&2; exit 1; }
    Xvfb "$display" -noreset -nolisten tcp -screen 0 "${VORL_XVFB_SCREEN:-1920x1200x24}" > "$WORK/xvfb.log" 2>&1 &
    pids+=($!)
    export DISPLAY="$display"
    for _ in $(seq 1 100); do xprop -root > /dev/null 2>&1 && break; sleep 0.05; done
    openbox > "$WORK/openbox.log" 2>&1 &
    pids+=($!)
    sleep 1
fi

echo "ardour-gui: DISPLAY=$DISPLAY, session $SESSION, Ardour's output in $WORK/ardour.log"
ardour -n -a "$SESSION/vorl.ardour" < /dev/null > "$WORK/ardour.log" 2>&1 &
pids+=($!)
wait "${pids[-1]}" || true
