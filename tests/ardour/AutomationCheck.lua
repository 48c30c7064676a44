-- Run by tests/ardour/run-ardour-check.sh with ardour7-lua (dummy backend, no GUI):
--   arg[1] the session folder to create, arg[2] the LXVST folder (the simulated-units build
--   only), arg[3] the folder where the preloaded unit driver takes requests.
-- A new session with one track and the plug-in linked to a simulated unit. INPUT's automation
-- in Touch, then in Write, transport rolling: the unit's moves of INPUT must be recorded in
-- Ardour's automation list for INPUT, and in Touch the gesture must end while the transport
-- rolls. The same with the plug-in deactivated: Ardour must hear nothing until it is active
-- again, then the unit's last value. Transport stopped: the moves must reach Ardour's control.
-- Prints one line per check and "ARDOUR CHECK: PASS" or "ARDOUR CHECK: FAIL" at the end.

local sessionDir, pluginDir, driverDir = arg[1], arg[2], arg[3]
local failures = 0

local function check (ok, what)
	print ((ok and "ok    " or "FAIL  ") .. what)
	if not ok then failures = failures + 1 end
	return ok
end

local function finish ()
	print ("ARDOUR CHECK: " .. (failures == 0 and "PASS" or "FAIL"))
end

-- Polls condition every 20 ms for at most seconds.
local function waitUntil (seconds, condition)
	local waited = 0
	while waited < seconds do
		if condition () then return true end
		sleep (0.02)
		waited = waited + 0.02
	end
	return condition ()
end

-- One request to the unit driver; its reply without the id, or nil after timeoutSeconds.
local lastId = 0
local function ask (request, timeoutSeconds)
	lastId = lastId + 1
	local tmp = driverDir .. "/request.tmp"
	local f = assert (io.open (tmp, "w"))
	f:write (lastId .. " " .. request .. "\n")
	f:close ()
	os.rename (tmp, driverDir .. "/request")

	local reply = nil
	waitUntil (timeoutSeconds, function ()
		local r = io.open (driverDir .. "/reply", "r")
		if not r then return false end
		local line = r:read ("l")
		r:close ()
		local prefix = lastId .. " "
		if line and line:sub (1, #prefix) == prefix then
			reply = line:sub (#prefix + 1)
			os.remove (driverDir .. "/reply")
			return true
		end
		return false
	end)
	return reply
end

ARDOUR.config ():set_plugin_path_lxvst (pluginDir)
AudioEngine:set_backend ("None (Dummy)", "", "")

if not check (create_session (sessionDir, "kr-check", 48000) ~= nil, "scratch session created") then
	finish ()
	return
end

-- The engine's start reads the plug-in cache on a thread of its own: wait until it lists ours.
local plugin = nil
waitUntil (10, function ()
	plugin = ARDOUR.LuaAPI.new_plugin (Session, "KR Olvex", ARDOUR.PluginType.LXVST, "")
	return not plugin:isnil ()
end)
if not check (not plugin:isnil (), "plug-in found on the LXVST path and instantiated") then
	finish ()
	return
end

local tracks = Session:new_audio_track (2, 2, nil, 1, "Olvex", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local track = tracks:front ()
check (track:add_processor_by_index (plugin, 0, nil, true) == 0, "plug-in inserted on a track")

check (ask ("single-unit", 5) == "ok", "one simulated unit attached")
check (waitUntil (10, function () return ask ("is-open", 2) == "1" end), "the plug-in claimed and opened the unit")
-- The link's first main frames: the unit's settings are stored, then replaced by the plug-in's.
sleep (1.0)

local input = plugin:to_insert ():to_automatable ():automation_control (
	Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, 1), false)
check (not input:isnil () and input:name () == "INPUT LEVEL", "INPUT LEVEL is the plug-in's control 1")

-- Points of the list between from and to (samples), and how many distinct values of moved (a
-- set of the unit's INPUT bytes) they hold.
local function recorded (from, to, moved)
	local seen, matched, points = {}, 0, 0
	for e in input:alist ():events ():iter () do
		local when = e.when:samples ()
		if when >= from and when <= to then
			points = points + 1
			for byte, _ in pairs (moved) do
				if math.abs (e.value - byte / 200) < 0.003 and not seen[byte] then
					seen[byte] = true
					matched = matched + 1
				end
			end
		end
	end
	return matched, points
end

-- The unit driver's sequence: count values from first, stepping by step, wrapped within 10..190.
local function moveValues (count, first, step)
	local values = {}
	for i = 0, count - 1 do
		values[10 + ((first - 10 + i * step) % 181)] = true
	end
	return values
end

-- Of the 25 moves, each mode must record at least this many. On an idle machine both record all
-- 25; on a loaded one a few go: Ardour samples the control every 30 ms on a thread of its own,
-- and moves that reach the plug-in within one audio block are told to the host as one.
local minRecorded = 15

local firstValue = 20
for _, mode in ipairs ({ { "Touch", ARDOUR.AutoState.Touch }, { "Write", ARDOUR.AutoState.Write } }) do
	input:set_automation_state (mode[2])
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	check (waitUntil (5, function () return Session:transport_rolling () end), mode[1] .. ": transport rolling")
	local from = Session:transport_sample ()

	-- 25 moves 80 ms apart, in two runs with no pause between them, then time for the gesture
	-- to end (at most a second after the last move).
	local first = ask ("move-input 10 80 " .. firstValue .. " 23", 20)
	if mode[1] == "Touch" then
		check (input:alist ():touching (), "Touch: Ardour's control is touched while the unit moves")
	end
	local last = ask ("move-input 15 80 " .. (10 + (firstValue - 10 + 10 * 23) % 181) .. " 23", 20)
	check (first ~= nil and last ~= nil, mode[1] .. ": the unit moved INPUT")
	sleep (1.5)

	if mode[1] == "Touch" then
		-- Still rolling: the gesture's end reached Ardour, which stopped writing by itself.
		check (not input:alist ():touching (), "Touch: the gesture ended while the transport rolled")
	end

	local to = Session:transport_sample ()
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	check (waitUntil (5, function () return not Session:transport_rolling () end), mode[1] .. ": transport stopped")

	local matched, points = recorded (from, to, moveValues (25, firstValue, 23))
	print (string.format ("      %s: %d points for INPUT, holding %d of the unit's 25 values", mode[1], points, matched))
	check (matched >= minRecorded, string.format ("%s: at least %d of the unit's moves are recorded in INPUT's automation list", mode[1], minRecorded))
	firstValue = firstValue + 7
end

-- The plug-in deactivated in its processor box: Ardour calls no processReplacing, and must hear
-- nothing meanwhile (told from another thread it crashes while automation records). Once it is
-- active again, the first blocks tell it the unit's last value, one gesture, which Touch and
-- Write record.
for _, mode in ipairs ({ { "Touch", ARDOUR.AutoState.Touch }, { "Write", ARDOUR.AutoState.Write } }) do
	local what = "deactivated, " .. mode[1]
	input:set_automation_state (mode[2])
	plugin:deactivate ()
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	check (waitUntil (5, function () return Session:transport_rolling () end), what .. ": transport rolling")
	sleep (0.2)
	local from = Session:transport_sample ()

	-- 10 moves 80 ms apart, then time for the gesture to end on the plug-in's side.
	local moved = moveValues (10, firstValue, 23)
	local last = ask ("move-input 10 80 " .. firstValue .. " 23", 20)
	check (last ~= nil, what .. ": the unit moved INPUT")
	sleep (1.5)
	local target = tonumber (last or "0") or 0
	local matched = recorded (from, Session:transport_sample (), moved)
	check (matched == 0, string.format ("%s: Ardour heard none of the moves (%d recorded)", what, matched))
	-- Ardour reads the plug-in's value: the unit's, which its lane (played back into the
	-- deactivated plug-in in Touch) does not undo; the unit keeps it too.
	check (math.abs (input:get_value () - target / 200) < 0.003,
		string.format ("%s: the plug-in holds the unit's value (%.3f, expected %.3f)", what, input:get_value (), target / 200))
	check (ask ("input", 2) == tostring (target), what .. ": the unit keeps its value")
	if mode[1] == "Touch" then
		check (not input:alist ():touching (), what .. ": Ardour's control is not touched")
	end

	-- Active again while rolling: the unit's last value is recorded, and only that one. (Ardour
	-- records at the audible sample, a little behind the transport: counted from the start.)
	plugin:activate ()
	local arrived = waitUntil (3, function ()
		return recorded (from, Session:transport_sample (), { [target] = true }) == 1
	end)
	check (arrived, string.format ("%s: once active again, the unit's last value (%d) is recorded", what, target))
	local after = recorded (from, Session:transport_sample (), moved)
	check (after == 1, string.format ("%s: the held moves arrive as one value (%d of the unit's values recorded)", what, after))
	if mode[1] == "Touch" then
		sleep (0.2)
		check (not input:alist ():touching (), what .. ": the gesture ended")
	end

	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	check (waitUntil (5, function () return not Session:transport_rolling () end), what .. ": transport stopped")
	firstValue = firstValue + 7
end

-- Transport stopped: a move still reaches the control. Manual, so that no playback of the list
-- at the stop sets the plug-in (and with it the unit) back.
input:set_automation_state (ARDOUR.AutoState.Off)
sleep (0.5)
local target = 157
check (ask ("move-input 1 0 " .. target .. " 0", 5) == tostring (target), "stopped: the unit moved INPUT to " .. target)
check (waitUntil (5, function () return math.abs (input:get_value () - target / 200) < 0.003 end),
	string.format ("stopped: Ardour's INPUT control follows the unit (%.3f, expected %.3f)", input:get_value (), target / 200))

ask ("quit", 2)
finish ()
