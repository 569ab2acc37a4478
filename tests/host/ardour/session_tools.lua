-- Shared by the session scripts: the plug-in on the test track, its values and the levels of its
-- output at a few frequencies, written as lines of text that the test reads.
local tools = {}

tools.rate = 48000
-- The tone, and where the test presets move it: a fourth down, 50 cents up, an octave up.
tools.frequencies = { 329.63, 440, 452.89, 880 }

function tools.plugin (route)
  return route:nth_plugin (1)
end

-- Renders two seconds of the track through its processors and returns the levels (dB) at the
-- listed frequencies in each output channel, measured over the second half (Goertzel over a
-- Hann window, so that the strong tone does not leak into its near neighbours).
function tools.levels (track, name)
  local length = 2 * tools.rate
  local region = track:bounce_range (0, length, ARDOUR.InterThreadInfo (), track:main_outs (), false, name)
  assert (not region:isnil (), "bounce failed")
  local readable = region:to_audioregion ():to_readable ()
  local memory = ARDOUR.DSP.DspShm (length)
  local result = {}
  for channel = 0, readable:n_channels () - 1 do
    local got = readable:read (memory:to_float (0), 0, length, channel)
    assert (got == length, "short read")
    local d = memory:to_float (0):array ()
    for _, f in ipairs (tools.frequencies) do
      local c = 2 * math.cos (2 * math.pi * f / tools.rate)
      local s1, s2 = 0, 0
      local half = length / 2
      for i = half + 1, length do
        local w = 0.5 - 0.5 * math.cos (2 * math.pi * (i - half - 1) / half)
        local s0 = w * d[i] + c * s1 - s2
        s2 = s1
        s1 = s0
      end
      local amplitude = math.sqrt (math.max (0, s1 * s1 + s2 * s2 - c * s1 * s2)) / (half / 4)
      table.insert (result, { channel, f, 20 * math.log (math.max (amplitude, 1e-9), 10) })
    end
  end
  return result
end

-- The number of the plug-in's own parameters (the test passes it in the environment); the VST3
-- wrapper's Bypass and Program follow them.
tools.parameterCount = assert (tonumber (os.getenv ("KORVENDEL_PARAMETER_COUNT")), "KORVENDEL_PARAMETER_COUNT is not set")

-- The plug-in's parameter values as Ardour sees them (normalised, by index). Reading them is
-- also when Ardour passes changes that the plug-in reported back into the plug-in.
function tools.values (proc)
  local values = {}
  for i = 0, tools.parameterCount - 1 do
    local ok
    values[i] = ARDOUR.LuaAPI.get_processor_param (proc, i, ok)
  end
  return values
end

function tools.write (path, values, levels)
  local f = assert (io.open (path, "w"))
  for i = 0, tools.parameterCount - 1 do
    f:write (string.format ("value %d %.9g\n", i, values[i]))
  end
  for _, l in ipairs (levels) do
    f:write (string.format ("level %d %.2f %.3f\n", l[1], l[2], l[3]))
  end
  f:close ()
end

return tools
