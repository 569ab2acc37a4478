ardour {
  ["type"]    = "dsp",
  name        = "Korvendel Test Tone",
  category    = "Utility",
  license     = "GPLv3",
  author      = "Korvendel tests",
  description = [[A steady 440 Hz sine at -12 dBFS on every output, replacing the input; no ramp, so a render measures the same level at any time.]]
}

function dsp_ioconfig ()
  return { { audio_in = -1, audio_out = -1 } }
end

local rate = 48000
local phase = 0

function dsp_init (r)
  rate = r
end

function dsp_run (ins, outs, n_samples)
  local increment = 440 / rate
  local samples = {}
  for s = 1, n_samples do
    samples[s] = 0.25 * math.sin (2 * math.pi * phase)
    phase = phase + increment
    if phase >= 1 then phase = phase - 1 end
  end
  for c = 1, #outs do
    outs[c]:set_table (samples, n_samples)
  end
end
