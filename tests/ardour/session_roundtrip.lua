-- A session round trip of the plug-in in Ardour's headless Lua session tool (ardour7-lua):
-- insert the plug-in on a stereo track, make plain edits, choose a program and edit after it,
-- let audio run, save, close, load the session again and compare every parameter.
--
-- Called by scripts/ardour-test.sh with these globals set before this file runs:
--   vorl_session_dir, vorl_bundle_dir (the folder that holds the .vst3 bundle)
-- Prints "VORL-ARDOUR PASS" at the end when every value survived, "VORL-ARDOUR FAIL ..." lines
-- otherwise.

local plugin_name = "Marrowfen Vorl"
local session_name = "vorl_roundtrip"
local failures = 0

local function fail (message)
    print ("VORL-ARDOUR FAIL " .. message)
    failures = failures + 1
end

-- Lets the engine run for about the given time (transport as it is).
local function run_for (ms)
    ARDOUR.LuaAPI.usleep (ms * 1000)
end

local function roll_for (ms)
    Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
    run_for (ms)
    Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
    run_for (100)
end

local function find_insert ()
    for route in Session:get_routes ():iter () do
        local i = 0
        while true do
            local proc = route:nth_plugin (i)
            if proc:isnil () then break end
            if proc:display_name () == plugin_name or proc:name () == plugin_name then
                return proc
            end
            i = i + 1
        end
    end
    return nil
end

-- Every input control of the plug-in: Ardour's parameter index, name and current value.
local function read_parameters (proc)
    local plugin = proc:to_insert ():plugin (0)
    local values = {}
    for j = 0, plugin:parameter_count () - 1 do
        if plugin:parameter_is_control (j) and plugin:parameter_is_input (j) then
            local ok = true
            local value = ARDOUR.LuaAPI.get_processor_param (proc, j, ok)
            values[#values + 1] = { index = j, name = plugin:parameter_label (j), value = value }
        end
    end
    return values
end

local function parameter_index (proc, label)
    local plugin = proc:to_insert ():plugin (0)
    for j = 0, plugin:parameter_count () - 1 do
        if plugin:parameter_is_control (j) and plugin:parameter_label (j) == label then
            return j
        end
    end
    fail ("no parameter named " .. label)
    return nil
end

local function set_parameter (proc, label, value)
    local j = parameter_index (proc, label)
    if j == nil then return end
    if not ARDOUR.LuaAPI.set_processor_param (proc, j, value) then
        fail ("could not set " .. label)
    end
end

local function expect_parameter (proc, label, expected, when)
    local j = parameter_index (proc, label)
    if j == nil then return end
    local ok = true
    local value = ARDOUR.LuaAPI.get_processor_param (proc, j, ok)
    if math.abs (value - expected) > 1e-4 then
        fail (string.format ("%s: %s is %.6f, expected %.6f", when, label, value, expected))
    end
end

local function load_program (proc, label)
    local plugin = proc:to_insert ():plugin (0)
    local preset = plugin:preset_by_label (label)
    if preset == nil then
        fail ("no preset named " .. label)
        return
    end
    if not plugin:load_preset (preset) then
        fail ("loading " .. label .. " failed")
    end
end

--------------------------------------------------------------------------------
ARDOUR.config ():set_plugin_path_vst3 (vorl_bundle_dir)

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
assert (backend ~= nil, "no dummy backend")
backend:set_device_name ("Sine Wave")
assert (AudioEngine:start (false) == 0, "the audio engine did not start")

local function add_plugin ()
    local tracks = Session:new_audio_track (2, 2, nil, 1, "Vorl", ARDOUR.PresentationInfo.max_order,
                                            ARDOUR.TrackMode.Normal, true)
    assert (tracks:size () == 1, "no stereo track")
    local proc = ARDOUR.LuaAPI.new_plugin (Session, plugin_name, ARDOUR.PluginType.VST3, "")
    assert (not proc:isnil (), "Ardour does not know the plug-in " .. plugin_name)
    assert (tracks:front ():add_processor_by_index (proc, 0, nil, true) == 0, "inserting the plug-in failed")
    return proc
end

-- Saves, closes and loads the session again; every parameter the host shows must be as it was,
-- and each of the given edits must hold its value. Returns the plug-in of the loaded session.
local function round_trip (proc, edits, when)
    local before = read_parameters (proc)
    assert (#before > 90, "the plug-in shows " .. #before .. " parameters")
    for _, e in ipairs (edits) do expect_parameter (proc, e[1], e[2], when .. ", before the save") end

    Session:save_state ("", false, false, false)
    close_session ()
    assert (load_session (vorl_session_dir, session_name), "loading the session again failed")
    run_for (200)

    local reloaded = find_insert ()
    assert (reloaded ~= nil, "the plug-in is gone after the reload")
    local after = read_parameters (reloaded)
    if #after ~= #before then
        fail (string.format ("%s: %d parameters before the save, %d after the reload", when, #before, #after))
    end
    for i, p in ipairs (before) do
        local q = after[i]
        if q == nil or q.name ~= p.name then
            fail (when .. ": parameter " .. p.index .. " (" .. p.name .. ") is missing after the reload")
        elseif math.abs (q.value - p.value) > 1e-4 then
            fail (string.format ("%s: after the reload %s is %.6f, it was saved as %.6f", when, p.name, q.value, p.value))
        end
    end
    for _, e in ipairs (edits) do expect_parameter (reloaded, e[1], e[2], when .. ", after the reload") end
    return reloaded, #before
end

assert (create_session (vorl_session_dir, session_name, 48000), "creating the session failed")
local proc = add_plugin ()
run_for (200)

-- Plain edits, one of each kind of parameter (Ardour shows this plug-in's values normalised).
local plain_edits = {
    { "Mix", 0.55 },                     -- float
    { "Low Solo", 1.0 },                 -- switch
    { "Low Position Mod Shape", 0.5 },   -- choice
}
for _, e in ipairs (plain_edits) do set_parameter (proc, e[1], e[2]) end
roll_for (300)
proc = round_trip (proc, plain_edits, "plain edits")

-- A program, audio, an edit after it, audio again.
local after_program = { { "Low/Mid", 0.8 } }
load_program (proc, "Slow Orbit")
roll_for (500)
for _, e in ipairs (after_program) do set_parameter (proc, e[1], e[2]) end
for _, e in ipairs (after_program) do expect_parameter (proc, e[1], e[2], "right after the edit") end
roll_for (300)
proc = round_trip (proc, after_program, "Slow Orbit, then an edit")

-- Two programs in a row, then edits of every kind without audio in between.
local after_two = {
    { "Mid/High", 0.3 }, { "Low/Mid", 0.8 }, { "High Mute", 1.0 }, { "Mid Width Mod Shape", 0.25 },
}
load_program (proc, "Slow Orbit")
load_program (proc, "Wide Lift")
for _, e in ipairs (after_two) do set_parameter (proc, e[1], e[2]) end
roll_for (300)
local count
proc, count = round_trip (proc, after_two, "Slow Orbit and Wide Lift, then edits")
close_session ()

if failures == 0 then
    print (string.format ("VORL-ARDOUR PASS (%d parameters compared after each of 3 reloads)", count))
else
    print (string.format ("VORL-ARDOUR FAIL %d difference(s)", failures))
end
