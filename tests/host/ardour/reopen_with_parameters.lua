-- Sets parameters through Ardour's own controls (QVN_SET: "id=value,id=value"), lets the engine run
-- so the plug-in receives them, saves, reopens, prints what Ardour's controls show
-- ("control <id> <value>"), and saves again.
dofile (os.getenv ("QVN_ARDOUR_SCRIPTS") .. "/common.lua")

qvn.start_backend ()
assert (create_session (qvn.folder, qvn.name, 48000), "session not created")
local plugin = qvn.insert_plugin (qvn.add_track ())

local wanted = {}
for id, value in (os.getenv ("QVN_SET") or ""):gmatch ("(%w+)=([-%d.]+)") do wanted[id] = tonumber (value) end
qvn.each_parameter_control (plugin:to_insert (), function (id, control)
  if wanted[id] then control:set_value (wanted[id], PBD.GroupControlDisposition.NoGroup) end
end)
ARDOUR.LuaAPI.usleep (500000) -- blocks of the running engine carry the changes to the plug-in
qvn.save ()
close_session ()

assert (load_session (qvn.folder, qvn.name), "session not reopened")
for route in Session:get_routes ():iter () do
  local insert = route:nth_plugin (0)
  if not insert:isnil () then
    qvn.each_parameter_control (insert:to_insert (), function (id, control)
      print (string.format ("control %s %.6g", id, control:get_value ()))
    end)
  end
end
ARDOUR.LuaAPI.usleep (200000)
qvn.save ()
qvn.mark ("finished")
close_session ()
