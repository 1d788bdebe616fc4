-- Shared by the scripts that ArdourSessionTests.cpp runs with ardour7-lua. Everything comes in
-- through environment variables: QVN_SESSION_FOLDER, QVN_SESSION_NAME, QVN_PLUGIN_TYPE ("LV2" or
-- "VST3") and QVN_PLUGIN_ID (the LV2 URI, or the plug-in's name for the VST3).
qvn = {}

-- A marker the test reads (see ArdourSessionTests.cpp), written through at once: into a pipe
-- ardour7-lua's print is buffered, and a run that Ardour's own crash ends would lose it.
function qvn.mark (marker)
  print (marker)
  io.stdout:flush ()
end

qvn.folder = os.getenv ("QVN_SESSION_FOLDER")
qvn.name = os.getenv ("QVN_SESSION_NAME")

-- The dummy backend; `device` chooses what its inputs play ("Silence", "Sine Wave" …). Every script
-- starts its work here: "started" tells the test that Ardour itself came up (see
-- ArdourSessionTests.cpp), as "finished", printed once a script's result is in place, tells that
-- only Ardour's own teardown follows.
function qvn.start_backend (device)
  qvn.mark ("started")
  assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "no dummy backend")
  if device then AudioEngine:set_device_name (device) end
end

-- A stereo track, once it is connected to the master bus: Ardour connects new tracks from a
-- background thread, and a session saved before that plays into nothing.
function qvn.add_track ()
  local track = Session:new_audio_track (2, 2, nil, 1, "Vocal", ARDOUR.PresentationInfo.max_order,
                                         ARDOUR.TrackMode.Normal, true):front ()
  for _ = 1, 100 do
    if track:output ():audio (0):connected () and track:output ():audio (1):connected () then return track end
    ARDOUR.LuaAPI.usleep (50000)
  end
  error ("the track was never connected to the master bus")
end

-- Waits, in steps of 50 ms and at most `seconds`, until `done ()` holds; whether it does.
function qvn.wait_until (done, seconds)
  for _ = 1, math.ceil (seconds * 20) do
    if done () then return true end
    ARDOUR.LuaAPI.usleep (50000)
  end
  return done ()
end

function qvn.insert_plugin (track)
  local pluginType = os.getenv ("QVN_PLUGIN_TYPE") == "VST3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
  local plugin = ARDOUR.LuaAPI.new_plugin (Session, os.getenv ("QVN_PLUGIN_ID"), pluginType, "")
  assert (not plugin:isnil (), "plug-in not found")
  assert (track:add_processor_by_index (plugin, 0, nil, true) == 0, "plug-in not inserted")
  return plugin
end

-- Calls action (id, control) for each of the plug-in's parameters as Ardour's controls see them.
-- The id is the LV2 property's name ("reverbType"), or the VST3 parameter's name without its
-- spaces and dots ("ReverbType", "LowCutFreq").
function qvn.each_parameter_control (insert, action)
  local automatable = insert:to_automatable ()
  for parameter in automatable:all_automatable_params ():iter () do
    local control = automatable:automation_control (parameter, false)
    local name = control:name ()
    action (name:match ("[:#]([%w]+)$") or (name:gsub ("[^%w]", "")), control)
  end
end

-- Ardour's own export of the master bus over [from, to) samples, as 32-bit float WAV, into
-- QVN_EXPORT_FOLDER (the preset and its format are written into the test's home folder).
function qvn.export (from, to)
  qvn.mark ("exporting") -- Ardour's own export may crash from here on: see ArdourSessionTests.cpp
  local export = Session:simple_export ()
  assert (export:set_preset ("5a0f7c22-6a1e-4a52-9a4b-2f7c0d6e1b01"), "no float export preset")
  export:set_folder (os.getenv ("QVN_EXPORT_FOLDER"))
  export:set_range (from, to)
  assert (export:run_export (), "the export failed")
end

function qvn.save ()
  Session:save_state ("", false, false, false, false, false)
end
