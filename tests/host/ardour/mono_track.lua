-- mono_track.lua TOOLS SESSION_DIR PINS: a new session with one mono track set up as Ardour's add
-- track dialog does (one input, as many outputs as the master bus has, then the pin mode: PINS is
-- "default" for Ardour's configured default, strict I/O in a fresh configuration, or "flexible"),
-- a 440 Hz tone into the plug-in with its default settings, and a bounce of the track through it.
-- Writes the pin mode, the plug-in's channel counts on the track and the output's levels to
-- SESSION_DIR/mono.txt.
local tools = dofile (arg[1])
local dir, pins = arg[2], arg[3]

assert (create_session (dir, "mono", tools.rate), "create_session failed")
local tracks = Session:new_audio_track (1, 2, nil, 1, "tone", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local track = tracks:front () -- kept in a local: a temporary list can dangle
if pins == "default" then
  track:set_strict_io (ARDOUR.config ():get_strict_io ())
else
  assert (pins == "flexible", "unknown pin mode " .. tostring (pins))
  track:set_strict_io (false)
end

local generator = ARDOUR.LuaAPI.new_luaproc (Session, "Korvendel Test Tone")
assert (not generator:isnil () and track:add_processor_by_index (generator, 0, nil, true) == 0, "no tone generator")

local proc = ARDOUR.LuaAPI.new_plugin (Session, "Korvendel", ARDOUR.PluginType.VST3, "")
assert (not proc:isnil () and track:add_processor_by_index (proc, 1, nil, true) == 0, "the plug-in did not load")
assert (tools.plugin (track) == proc, "the plug-in is not where expected")
ARDOUR.LuaAPI.usleep (200000)

local insert = proc:to_plugininsert ()
local f = assert (io.open (dir .. "/mono.txt", "w"))
f:write (string.format ("strict %d\n", track:strict_io () and 1 or 0))
f:write (string.format ("streams %d %d\n", insert:input_streams ():n_audio (), insert:output_streams ():n_audio ()))
for _, l in ipairs (tools.levels (track, "mono")) do
  f:write (string.format ("level %d %.2f %.3f\n", l[1], l[2], l[3]))
end
f:close ()
