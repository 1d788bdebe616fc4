#pragma once

#include <clap/clap.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// A small CLAP host over the C ABI alone: the module opened with dlopen, its entry, its factory and
// one instance of its one plug-in, driven as a host drives it. Nothing of the plug-in's own code
// is known here.
namespace qvn::test
{
// What the host offers the plug-in besides log, thread-check, params, state and latency.
struct HostOffers
{
    bool gui = true;          // clap.gui: the plug-in may ask for its window to be resized
    bool timerSupport = true; // clap.timer-support: the plug-in's timers (a JUCE editor lives on them)
};

// A parameter change inside a block, in the parameter's own value.
struct ParamChange
{
    clap_id id = CLAP_INVALID_ID;
    double value = 0.0;
    uint32_t time = 0; // sample offset in the block
};

// Where the host's transport stands at a block's first sample.
struct Transport
{
    int64_t samples = 0; // timeline position
    bool playing = true;
    double bpm = 120.0;
};

class ClapPlugin
{
public:
    explicit ClapPlugin (const std::string& path, HostOffers offers = {});
    ~ClapPlugin();

    ClapPlugin (const ClapPlugin&) = delete;
    ClapPlugin& operator= (const ClapPlugin&) = delete;

    // Empty when the module, its entry, factory and plug-in were all found and initialised.
    const std::string& error() const noexcept { return problem; }

    const clap_plugin_entry_t* entry() const noexcept { return moduleEntry; }
    const clap_plugin_factory_t* factory() const noexcept { return pluginFactory; }
    const clap_plugin_descriptor_t* descriptor() const noexcept { return pluginDescriptor; }
    const clap_plugin_t* plugin() const noexcept { return instance; }

    template <typename Extension>
    const Extension* extension (const char* id) const
    {
        return instance == nullptr ? nullptr : static_cast<const Extension*> (instance->get_extension (instance, id));
    }

    // --- Parameters -------------------------------------------------------------------------------
    std::map<std::string, clap_param_info_t> parameterInfos() const; // by name
    std::optional<double> value (clap_id id) const;
    std::optional<std::string> text (clap_id id, double value) const;
    std::optional<double> valueOf (clap_id id, const std::string& text) const;

    // --- Processing -------------------------------------------------------------------------------
    bool activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    bool isActive() const noexcept { return active; }

    // One block of `frames` on the audio side: `input` and `output` hold `channels` channels of
    // at least `frames` samples. A transport, when given, is sent with the block. The host itself
    // allocates nothing here (up to eight channels and `maxChanges` changes), so a guard around the
    // call counts the plug-in alone.
    clap_process_status process (const std::vector<std::vector<float>>& input, std::vector<std::vector<float>>& output,
                                 uint32_t frames, const std::vector<ParamChange>& changes = {},
                                 std::optional<Transport> transport = std::nullopt);

    // --- State ------------------------------------------------------------------------------------
    std::optional<std::vector<uint8_t>> saveState() const;
    // `chunk`: the most the stream gives the plug-in per read, as hosts that stream from disk do.
    bool loadState (const std::vector<uint8_t>& bytes, size_t chunk = 4096) const;

    // --- The main thread's duties -----------------------------------------------------------------
    // Runs every timer the plug-in registered, and a callback it asked for.
    void runMainThreadDuties();
    size_t timersRegistered() const noexcept { return timers.size(); }

    // What the plug-in asked of the host.
    int dirtyMarks = 0;
    int resizeRequests = 0;
    uint32_t lastRequestedWidth = 0, lastRequestedHeight = 0;

private:
    static const void* getExtension (const clap_host_t* host, const char* id);
    static ClapPlugin& of (const clap_host_t* host);

    HostOffers offers;
    std::string problem;
    void* module = nullptr;
    const clap_plugin_entry_t* moduleEntry = nullptr;
    const clap_plugin_factory_t* pluginFactory = nullptr;
    const clap_plugin_descriptor_t* pluginDescriptor = nullptr;
    const clap_plugin_t* instance = nullptr;
    clap_host_t host {};
    std::thread::id mainThread = std::this_thread::get_id();
    bool inProcess = false;
    bool active = false, processing = false;
    bool callbackRequested = false;
    double rate = 48000.0;
    int64_t steadyTime = 0;
    std::map<clap_id, uint32_t> timers; // id, period
    clap_id nextTimer = 1;

    // The block's pointers and events, made before any block.
    static constexpr size_t maxChannels = 8, maxChanges = 64;
    std::vector<float*> inputPointers = std::vector<float*> (maxChannels);
    std::vector<float*> outputPointers = std::vector<float*> (maxChannels);
    std::vector<clap_event_param_value_t> events = std::vector<clap_event_param_value_t> (maxChanges);
    size_t numEvents = 0;
};
} // namespace qvn::test
