/*
 * Loads a CLAP plug-in from a shared library and plays the host's part for tests. The constructor
 * opens the module, initialises its entry, and creates and initialises the single plug-in; the
 * destructor undoes those steps in reverse. In between, a test activates, runs blocks, saves or
 * loads state and gives the main thread its turn. Calls from the plug-in come back through static
 * callbacks, which find their object in `host_data` and leave counters, timers and flags there.
 * The caller's thread serves as both main and audio thread, with `inProcess` telling which role it
 * has at the moment.
 */
#include "ClapHost.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>

#include <dlfcn.h>

namespace qvn::test
{
namespace
{
    // The plug-in's own events are taken and dropped: this host records none of them.
    const clap_output_events_t ignoredOutput { nullptr, [] (const clap_output_events_t*, const clap_event_header_t*)
                                               { return true; } };

    // The cursor behind the read callback in loadState(). `position` moves only by what was handed
    // out, so it stays within the size of `bytes`.
    struct ReadStream
    {
        // A reference, not a copy: the caller's vector has to outlive the load call.
        const std::vector<uint8_t>& bytes;
        size_t chunk;
        size_t position = 0;
    };
} // namespace

// Relies on the constructor having put `this` into `host_data`. That pointer, and the `&host`
// given to the plug-in, are why the object must stay at one address.
ClapPlugin& ClapPlugin::of (const clap_host_t* h)
{
    return *static_cast<ClapPlugin*> (h->host_data);
}

// The tables are static and shared by all instances, so their lambdas capture nothing and reach
// their object through of().
const void* ClapPlugin::getExtension (const clap_host_t* h, const char* id)
{
    static const clap_host_log_t log { [] (const clap_host_t*, clap_log_severity severity, const char* message)
                                       {
                                           if (severity >= CLAP_LOG_ERROR)
                                               std::cout << "plug-in log: " << message << std::endl;
                                       } };
    // A test drives blocks from the same thread that built the host, so the thread id alone can't
    // separate the roles. While `inProcess` is set, that thread answers as audio thread and no
    // longer as main thread.
    static const clap_host_thread_check_t threadCheck {
        [] (const clap_host_t* host)
        {
            const auto& self = of (host);
            return ! self.inProcess && std::this_thread::get_id() == self.mainThread;
        },
        [] (const clap_host_t* host) { return of (host).inProcess; },
    };
    static const clap_host_params_t params {
        [] (const clap_host_t*, clap_param_rescan_flags) {},
        [] (const clap_host_t*, clap_id, clap_param_clear_flags) {},
        [] (const clap_host_t*) {},
    };
    static const clap_host_state_t state { [] (const clap_host_t* host) { ++of (host).dirtyMarks; } };
    static const clap_host_latency_t latency { [] (const clap_host_t*) {} };
    static const clap_host_gui_t gui {
        [] (const clap_host_t*) {},
        [] (const clap_host_t* host, uint32_t width, uint32_t height)
        {
            auto& self = of (host);
            ++self.resizeRequests;
            self.lastRequestedWidth = width;
            self.lastRequestedHeight = height;
            return true;
        },
        [] (const clap_host_t*) { return true; },
        [] (const clap_host_t*) { return true; },
        [] (const clap_host_t*, bool) {},
    };
    // No clock runs here: the period is only stored, and runMainThreadDuties() does the firing.
    // Ids count up from 1 and are not reused after an unregister; unregistering an unknown id
    // returns false, since nothing is erased.
    static const clap_host_timer_support_t timerSupport {
        [] (const clap_host_t* host, uint32_t period, clap_id* timer)
        {
            auto& self = of (host);
            *timer = self.nextTimer++;
            self.timers[*timer] = period;
            return true;
        },
        [] (const clap_host_t* host, clap_id timer) { return of (host).timers.erase (timer) == 1; },
    };

    const auto& self = of (h);
    // A std::string makes the comparisons below go by content; comparing the raw pointers would
    // fail, as the plug-in has its own copy of each id.
    const std::string wanted (id);
    if (wanted == CLAP_EXT_LOG)
        return &log;
    if (wanted == CLAP_EXT_THREAD_CHECK)
        return &threadCheck;
    if (wanted == CLAP_EXT_PARAMS)
        return &params;
    if (wanted == CLAP_EXT_STATE)
        return &state;
    if (wanted == CLAP_EXT_LATENCY)
        return &latency;
    // An extension withheld through HostOffers gives null, just as an unknown id does, so a test
    // can see how the plug-in copes without it.
    if (wanted == CLAP_EXT_GUI && self.offers.gui)
        return &gui;
    if (wanted == CLAP_EXT_TIMER_SUPPORT && self.offers.timerSupport)
        return &timerSupport;
    return nullptr;
}

// Failure is reported through `problem`, with an early return. Each member is left as far as
// loading got, and the destructor releases just that much.
ClapPlugin::ClapPlugin (const std::string& path, HostOffers hostOffers) : offers (hostOffers)
{
    // The host struct has to be complete before create_plugin, because the plug-in may ask for
    // extensions while it is being created or initialised.
    host.clap_version = CLAP_VERSION;
    host.host_data = this;
    host.name = "Quorvane test host";
    host.vendor = "ZELVORN";
    host.url = "";
    host.version = "1.0.0";
    host.get_extension = &ClapPlugin::getExtension;
    host.request_restart = [] (const clap_host_t*) {};
    host.request_process = [] (const clap_host_t*) {};
    host.request_callback = [] (const clap_host_t* h) { of (h).callbackRequested = true; };

    // RTLD_NOW resolves the symbols at once, so a missing one shows up as an error here and not in
    // the middle of a test. RTLD_LOCAL keeps the module's symbols from being used by libraries
    // loaded later.
    module = ::dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
    {
        problem = std::string ("dlopen: ") + ::dlerror();
        return;
    }
    moduleEntry = static_cast<const clap_plugin_entry_t*> (::dlsym (module, "clap_entry"));
    if (moduleEntry == nullptr || ! moduleEntry->init (path.c_str()))
    {
        problem = "no clap_entry, or its init failed";
        // Cleared so that the destructor doesn't call deinit on an entry whose init failed.
        // `module` stays set and is still closed.
        moduleEntry = nullptr;
        return;
    }
    pluginFactory = static_cast<const clap_plugin_factory_t*> (moduleEntry->get_factory (CLAP_PLUGIN_FACTORY_ID));
    if (pluginFactory == nullptr || pluginFactory->get_plugin_count (pluginFactory) != 1)
    {
        problem = "no plug-in factory, or not one plug-in in it";
        return;
    }
    pluginDescriptor = pluginFactory->get_plugin_descriptor (pluginFactory, 0);
    instance = pluginDescriptor == nullptr ? nullptr
                                           : pluginFactory->create_plugin (pluginFactory, &host, pluginDescriptor->id);
    if (instance == nullptr || ! instance->init (instance))
    {
        problem = "the plug-in was not created or did not initialise";
        if (instance != nullptr)
            instance->destroy (instance);
        // Null marks the plug-in as absent: extension() then returns null, activate() refuses, and
        // the destructor doesn't destroy it a second time.
        instance = nullptr;
    }
}

// The order matters: a plug-in must be inactive before destroy, and its code lives in the module,
// so dlclose comes last. The members still exist while this body runs, so the plug-in may call the
// host back, for instance to unregister timers.
ClapPlugin::~ClapPlugin()
{
    if (instance != nullptr)
    {
        deactivate();
        instance->destroy (instance);
    }
    if (moduleEntry != nullptr)
        moduleEntry->deinit();
    if (module != nullptr)
        ::dlclose (module);
}

// Parameters that get_info refuses are left out. If two share a name, the one with the higher
// index replaces the other, so the map can be smaller than the count.
std::map<std::string, clap_param_info_t> ClapPlugin::parameterInfos() const
{
    std::map<std::string, clap_param_info_t> infos;
    const auto* params = extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    if (params == nullptr)
        return infos;
    for (uint32_t i = 0; i < params->count (instance); ++i)
    {
        clap_param_info_t info {};
        if (params->get_info (instance, i, &info))
            infos[info.name] = info;
    }
    return infos;
}

// Empty both when the plug-in has no params extension and when it refuses the id.
std::optional<double> ClapPlugin::value (clap_id id) const
{
    const auto* params = extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    double v = 0.0;
    if (params == nullptr || ! params->get_value (instance, id, &v))
        return std::nullopt;
    return v;
}

std::optional<std::string> ClapPlugin::text (clap_id id, double v) const
{
    const auto* params = extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    char display[256];
    // Filled with a non-zero byte so that a missing terminator can be noticed. In a zeroed buffer,
    // text written without one would look correctly ended.
    std::memset (display, 'x', sizeof (display));
    if (params == nullptr || ! params->value_to_text (instance, id, v, display, sizeof (display)))
        return std::nullopt;
    // Returned as a text of its own, so a test can tell it from a refusal, which gives nullopt.
    if (std::memchr (display, 0, sizeof (display)) == nullptr)
        return std::string ("<unterminated>");
    return std::string (display);
}

std::optional<double> ClapPlugin::valueOf (clap_id id, const std::string& t) const
{
    const auto* params = extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    double v = 0.0;
    if (params == nullptr || ! params->text_to_value (instance, id, t.c_str(), &v))
        return std::nullopt;
    return v;
}

bool ClapPlugin::activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames)
{
    if (instance == nullptr || active)
        return false;
    // Kept for process(), which turns the transport's sample position into seconds with it.
    rate = sampleRate;
    active = instance->activate (instance, sampleRate, minFrames, maxFrames);
    return active;
}

// Does nothing when inactive, so the destructor can call it whatever the test did before.
void ClapPlugin::deactivate()
{
    if (! active)
        return;
    if (processing)
    {
        // CLAP has stop_processing called on the audio thread but deactivate on the main thread,
        // so the flag is up for the first and down again for the second.
        inProcess = true;
        instance->stop_processing (instance);
        inProcess = false;
        processing = false;
    }
    instance->deactivate (instance);
    active = false;
}

// Expects a loaded plug-in that activate() has accepted. Processing starts with the first block
// and lasts until deactivate().
clap_process_status ClapPlugin::process (const std::vector<std::vector<float>>& input,
                                         std::vector<std::vector<float>>& output, uint32_t frames,
                                         const std::vector<ParamChange>& changes, std::optional<Transport> transport)
{
    // Channels beyond `maxChannels` are not passed on: of ten input vectors the plug-in sees the
    // first eight.
    const auto channelsIn = std::min (input.size(), maxChannels);
    const auto channelsOut = std::min (output.size(), maxChannels);
    // CLAP's buffer type has no const samples, hence the cast. The plug-in reads the caller's
    // memory directly, without a copy.
    for (size_t ch = 0; ch < channelsIn; ++ch)
        inputPointers[ch] = const_cast<float*> (input[ch].data());
    for (size_t ch = 0; ch < channelsOut; ++ch)
        outputPointers[ch] = output[ch].data();
    clap_audio_buffer_t inputs { inputPointers.data(), nullptr, (uint32_t) channelsIn, 0, 0 };
    clap_audio_buffer_t outputs { outputPointers.data(), nullptr, (uint32_t) channelsOut, 0, 0 };

    // Changes past `maxChanges` are dropped: of 70, the first 64 are sent. They go out in the
    // order given, and CLAP expects events sorted by time, so the caller has to sort them.
    numEvents = std::min (changes.size(), maxChanges);
    for (size_t k = 0; k < numEvents; ++k)
    {
        auto& e = events[k];
        // The slots are reused from block to block; the reset also leaves the cookie null, so the
        // plug-in has to find the parameter by its id.
        e = {};
        e.header = { sizeof (e), changes[k].time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
        e.param_id = changes[k].id;
        // -1 is CLAP's wildcard: the change applies to the whole parameter, not to one note, port,
        // channel or key.
        e.note_id = -1;
        e.port_index = -1;
        e.channel = -1;
        e.key = -1;
        e.value = changes[k].value;
    }
    const clap_input_events_t eventsIn { this,
                                         [] (const clap_input_events_t* list) -> uint32_t
                                         { return (uint32_t) static_cast<ClapPlugin*> (list->ctx)->numEvents; },
                                         [] (const clap_input_events_t* list,
                                             uint32_t index) -> const clap_event_header_t*
                                         {
                                             auto& self = *static_cast<ClapPlugin*> (list->ctx);
                                             return index < self.numEvents ? &self.events[index].header : nullptr;
                                         } };

    // The position as hosts give it: the seconds and beats of the sample, rounded into CLAP's
    // fixed point.
    clap_event_transport_t where {};
    if (transport)
    {
        // With 96000 samples at 48000 Hz and 120 bpm: 2 seconds, 4 beats, so bar 1, which starts
        // at beat 4. The floor keeps this right before zero too: beat -1 lies in bar -1, starting
        // at beat -4.
        const double seconds = (double) transport->samples / rate;
        const double beats = seconds * transport->bpm / 60.0;
        where.header = { sizeof (where), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0 };
        where.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_HAS_SECONDS_TIMELINE
                      | CLAP_TRANSPORT_HAS_TIME_SIGNATURE
                      | (transport->playing ? (uint32_t) CLAP_TRANSPORT_IS_PLAYING : 0u);
        where.song_pos_seconds = (clap_sectime) std::llround (seconds * (double) CLAP_SECTIME_FACTOR);
        where.song_pos_beats = (clap_beattime) std::llround (beats * (double) CLAP_BEATTIME_FACTOR);
        where.tempo = transport->bpm;
        where.tsig_num = 4;
        where.tsig_denom = 4;
        where.bar_number = (int32_t) std::floor (beats / 4.0);
        where.bar_start = (clap_beattime) std::llround (where.bar_number * 4.0 * (double) CLAP_BEATTIME_FACTOR);
    }

    clap_process_t block {};
    block.steady_time = steadyTime;
    block.frames_count = frames;
    // Null tells the plug-in that the host is free running, with no timeline.
    block.transport = transport ? &where : nullptr;
    block.audio_inputs = &inputs;
    block.audio_outputs = &outputs;
    block.audio_inputs_count = 1;
    block.audio_outputs_count = 1;
    block.in_events = &eventsIn;
    block.out_events = &ignoredOutput;
    // Counts the frames of all blocks whatever the transport says, and carries on across a
    // reactivation. After a first block of 512, the second one gets 512.
    steadyTime += frames;

    inProcess = true;
    // start_processing is an audio-thread call, so it comes after the flag is raised. If the
    // plug-in refuses, the block is not processed, the status is an error, and the next call tries
    // again.
    if (! processing)
        processing = instance->start_processing (instance);
    const auto status = processing ? instance->process (instance, &block) : CLAP_PROCESS_ERROR;
    inProcess = false;
    return status;
}

// The stream takes each write whole and appends it. If save fails, the bytes written so far are
// thrown away, so an empty vector means a successful save of nothing.
std::optional<std::vector<uint8_t>> ClapPlugin::saveState() const
{
    const auto* state = extension<clap_plugin_state_t> (CLAP_EXT_STATE);
    std::vector<uint8_t> bytes;
    const clap_ostream_t stream { &bytes,
                                  [] (const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t
                                  {
                                      auto& out = *static_cast<std::vector<uint8_t>*> (s->ctx);
                                      const auto* b = static_cast<const uint8_t*> (data);
                                      out.insert (out.end(), b, b + size);
                                      return (int64_t) size;
                                  } };
    if (state == nullptr || ! state->save (instance, &stream))
        return std::nullopt;
    return bytes;
}

bool ClapPlugin::loadState (const std::vector<uint8_t>& bytes, size_t chunk) const
{
    const auto* state = extension<clap_plugin_state_t> (CLAP_EXT_STATE);
    ReadStream source { bytes, chunk };
    const clap_istream_t stream { &source,
                                  [] (const clap_istream_t* s, void* data, uint64_t size) -> int64_t
                                  {
                                      auto& from = *static_cast<ReadStream*> (s->ctx);
                                      // The smallest of what is asked for, the chunk and what is
                                      // left. With 10000 bytes, a chunk of 4096 and reads of 8192,
                                      // the plug-in gets 4096, 4096, 1808 and then 0, which means
                                      // end of stream. A chunk of 0 would look like the end at
                                      // once.
                                      const auto n =
                                          std::min<uint64_t> ({ size, (uint64_t) from.chunk,
                                                                (uint64_t) (from.bytes.size() - from.position) });
                                      std::memcpy (data, from.bytes.data() + from.position, n);
                                      from.position += n;
                                      return (int64_t) n;
                                  } };
    return state != nullptr && state->load (instance, &stream);
}

void ClapPlugin::runMainThreadDuties()
{
    // Each timer fires once per call, whatever its period. The loop runs over a copy because
    // on_timer may register or unregister timers, which would change the map during the walk; new
    // ones wait for the next call.
    if (const auto* timerSupport = extension<clap_plugin_timer_support_t> (CLAP_EXT_TIMER_SUPPORT))
        for (const auto& [id, period] : std::map<clap_id, uint32_t> (timers))
            timerSupport->on_timer (instance, id);
    if (callbackRequested)
    {
        // Cleared before the call, so that a request made from within on_main_thread is kept for
        // the next round.
        callbackRequested = false;
        instance->on_main_thread (instance);
    }
}
} // namespace qvn::test
