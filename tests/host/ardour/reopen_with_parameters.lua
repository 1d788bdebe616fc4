-- Run by ardour7-lua (Ardour's headless session interpreter) from ArdourSessionTests.cpp.
-- Creates a session with one stereo track and the plug-in on it (QVN_PLUGIN_TYPE "LV2" or "VST3",
-- QVN_PLUGIN_ID its URI or unique ID), sets parameters through Ardour's own controls
-- (QVN_SET: "id=value,id=value"), lets the engine run so the plug-in receives them, saves, reopens,
-- prints what Ardour's controls show ("control <id> <value>"), and saves again.
local folder = os.getenv ("QVN_SESSION_FOLDER")
local name = os.getenv ("QVN_SESSION_NAME")
local pluginType = os.getenv ("QVN_PLUGIN_TYPE") == "VST3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2

local function each_property_control (insert, action)
  local automatable = insert:to_automatable ()
  for parameter in automatable:all_automatable_params ():iter () do
    local control = automatable:automation_control (parameter, false)
    local id = control:name ():match ("[:#]([%w]+)$") or control:name ()
    action (id, control)
  end
end

assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "no dummy backend")
assert (create_session (folder, name, 48000), "session not created")
local track = Session:new_audio_track (2, 2, nil, 1, "Vocal", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true):front ()
local plugin = ARDOUR.LuaAPI.new_plugin (Session, os.getenv ("QVN_PLUGIN_ID"), pluginType, "")
assert (not plugin:isnil (), "plug-in not found")
assert (track:add_processor_by_index (plugin, 0, nil, true) == 0, "plug-in not inserted")

local wanted = {}
for id, value in (os.getenv ("QVN_SET") or ""):gmatch ("(%w+)=([-%d.]+)") do wanted[id] = tonumber (value) end
each_property_control (plugin:to_insert (), function (id, control)
  if wanted[id] then control:set_value (wanted[id], PBD.GroupControlDisposition.NoGroup) end
end)
ARDOUR.LuaAPI.usleep (500000) -- blocks of the running engine carry the changes to the plug-in

Session:save_state ("", false, false, false, false, false)
close_session ()

assert (load_session (folder, name), "session not reopened")
for route in Session:get_routes ():iter () do
  local insert = route:nth_plugin (0)
  if not insert:isnil () then
    each_property_control (insert:to_insert (), function (id, control)
      print (string.format ("control %s %.6g", id, control:get_value ()))
    end)
  end
end
ARDOUR.LuaAPI.usleep (200000)
Session:save_state ("", false, false, false, false, false)
close_session ()
print ("finished")
