-- reopen_session.lua TOOLS SESSION_DIR: opens the saved session in a new process as a user would
-- and writes the values and the output's levels to SESSION_DIR/reopened.txt. A first render runs
-- the plug-in's first process calls (with the transport stopped nothing else runs it), in which
-- it reports parameter changes to Ardour; Ardour takes them up and passes them back into the
-- plug-in when it next reads the parameters (as its editor window does all the time), so the
-- values are read before the sound is measured.
local tools = dofile (arg[1])
local dir = arg[2]

assert (load_session (dir, "reopen"), "load_session failed")
local track = Session:route_by_name ("tone"):to_track ()
assert (not track:isnil (), "no track")
local proc = tools.plugin (track)
assert (not proc:isnil (), "no plug-in")
tools.levels (track, "first")
ARDOUR.LuaAPI.usleep (500000)
local values = tools.values (proc)
ARDOUR.LuaAPI.usleep (500000)
tools.write (dir .. "/reopened.txt", values, tools.levels (track, "reopened"))
