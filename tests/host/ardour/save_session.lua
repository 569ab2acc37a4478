-- save_session.lua TOOLS SESSION_DIR PROGRAM: a new session with one mono track, a 440 Hz tone
-- into the plug-in, the built-in program PROGRAM selected (0: none), then pitch 1 at +1 octave and
-- the output level at 0 dB, as a user would change them. Writes the values and the output's
-- levels to SESSION_DIR/saved.txt and saves the session.
local tools = dofile (arg[1])
local dir, program = arg[2], tonumber (arg[3])

assert (create_session (dir, "reopen", tools.rate), "create_session failed")
local tracks = Session:new_audio_track (1, 2, nil, 1, "tone", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local track = tracks:front () -- kept in a local: a temporary list can dangle

local generator = ARDOUR.LuaAPI.new_luaproc (Session, "Korvendel Test Tone")
assert (not generator:isnil () and track:add_processor_by_index (generator, 0, nil, true) == 0, "no tone generator")

local proc = ARDOUR.LuaAPI.new_plugin (Session, "Korvendel", ARDOUR.PluginType.VST3, "")
assert (not proc:isnil () and track:add_processor_by_index (proc, 1, nil, true) == 0, "the plug-in did not load")
assert (tools.plugin (track) == proc, "the plug-in is not where expected")

if program > 0 then
  local plugin = proc:to_plugininsert ():plugin (0)
  local preset = plugin:preset_by_uri (string.format ("VST3-P:%s:%04d", plugin:unique_id (), program))
  assert (preset ~= nil and plugin:load_preset (preset), "program " .. program .. " did not load")
end
ARDOUR.LuaAPI.usleep (200000)

ARDOUR.LuaAPI.set_processor_param (proc, 11, 1.0) -- pitch1: +1 octave
ARDOUR.LuaAPI.set_processor_param (proc, 2, 0.5)  -- outLvl: 0 dB
ARDOUR.LuaAPI.usleep (300000)

local values = tools.values (proc)
tools.write (dir .. "/saved.txt", values, tools.levels (track, "saved"))
assert (Session:save_state ("", false, false, false, false, false) == 0, "save failed")
