-- QVN_PHASE "create": a session with an empty track and the plug-in on it, saved.
-- QVN_PHASE "export": the session reopened (its plug-in state edited by the test in between),
-- given time to render the swell, then [QVN_EXPORT_FROM, QVN_EXPORT_TO) samples exported.
dofile (os.getenv ("QVN_ARDOUR_SCRIPTS") .. "/common.lua")

qvn.start_backend ()
if os.getenv ("QVN_PHASE") == "create" then
  assert (create_session (qvn.folder, qvn.name, 48000), "session not created")
  qvn.insert_plugin (qvn.add_track ())
  ARDOUR.LuaAPI.usleep (200000)
else
  assert (load_session (qvn.folder, qvn.name), "session not reopened")
  ARDOUR.LuaAPI.usleep (2000000) -- the plug-in renders the restored capture on its own thread
  qvn.export (tonumber (os.getenv ("QVN_EXPORT_FROM")), tonumber (os.getenv ("QVN_EXPORT_TO")))
end
qvn.save ()
qvn.mark ("finished")
close_session ()
