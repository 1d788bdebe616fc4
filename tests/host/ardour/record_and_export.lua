-- Records 2 s of the dummy backend's sine wave on a track, inserts the plug-in after it (with
-- nothing captured), and exports the first 1.5 s of the master bus.
dofile (os.getenv ("QVN_ARDOUR_SCRIPTS") .. "/common.lua")

qvn.start_backend ("Sine Wave")
assert (create_session (qvn.folder, qvn.name, 48000), "session not created")
local track = qvn.add_track ()

track:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
Session:maybe_enable_record (false)
Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
-- Two seconds on the timeline, and the take's region once the transport has stopped, however long
-- a loaded machine makes Ardour take (its butler writes the region after the stop).
assert (qvn.wait_until (function () return Session:transport_sample () >= 2 * 48000 end, 30), "the transport never rolled")
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
assert (qvn.wait_until (function () return not Session:transport_rolling () end, 10), "the transport never stopped")
qvn.wait_until (function () return track:playlist ():region_list ():size () == 1 end, 10)
track:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)
assert (track:playlist ():region_list ():size () == 1, "nothing was recorded")

qvn.insert_plugin (track)
ARDOUR.LuaAPI.usleep (200000)
qvn.export (0, 72000)
qvn.mark ("finished")
qvn.save ()
close_session ()
