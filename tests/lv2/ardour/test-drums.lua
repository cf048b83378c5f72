ardour {
	["type"]    = "dsp",
	name        = "warmDial Test Drums",
	category    = "Utility",
	license     = "MIT",
	author      = "Orvo-sound",
	description = [[A drum-like test signal: a decaying tone every quarter second, from the transport position, so that every export of the same range hears the same samples.]]
}

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 } }
end

local rate = 48000

function dsp_init (sampleRate)
	rate = sampleRate
end

function dsp_run (ins, outs, n_samples)
	-- Silence while the transport stands: what the plug-ins hear before an
	-- export is then the same whatever the set-up took.
	if not Session:transport_rolling () then
		for c = 1, 2 do ARDOUR.DSP.memset (outs[c], 0, n_samples) end
		return
	end
	local start = Session:transport_sample ()
	local beat = math.floor (rate / 4)
	for c = 1, 2 do
		local out = outs[c]:array ()
		for i = 1, n_samples do
			local t = start + i - 1
			local phase = t % beat
			local bar = math.floor (t / beat) % 4
			local level = (bar == 0) and 0.9 or 0.35
			out[i] = level * math.exp (-phase / (0.03 * rate)) * math.sin (2 * math.pi * (60 + 40 * c + 30 * bar) * phase / rate)
		end
	end
end
