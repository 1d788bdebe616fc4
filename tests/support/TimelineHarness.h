#pragma once

#include "FakePlayHead.h"
#include "ManualClock.h"
#include "core/Processor.h"

#include <functional>

namespace qvn::test
{
// Drives an engine the way a host drives the plug-in, on the test's thread: a play-head, a
// timeline and blocks of audio. The engine's clock is the test's ManualClock. What processes a
// block is the subclass's: the core processor (TimelineHarness) or the host wrapper (PluginHarness).
class Timeline
{
public:
    Timeline (engine::Engine& engine, double sampleRate, int blockSize, int inputs, int outputs);
    virtual ~Timeline() = default;

    Timeline (const Timeline&) = delete;
    Timeline& operator= (const Timeline&) = delete;

    engine::Engine& engine;
    FakePlayHead playHead;
    const double sampleRate;
    const int blockSize;
    const int inputs, outputs;

    void press (engine::Command command) { engine.post (command); }
    engine::Status status() const { return engine.status(); }

    // Sets a parameter's plain value, made legal as the host's parameter makes it.
    virtual void set (const char* id, double plainValue) = 0;

    // One block at the play-head's current position; the block comes back as the processor left it.
    virtual void processOneBlock (juce::AudioBuffer<float>& block) = 0;

    // Plays samples [from, to) of `signal` (all of it by default) with the play-head at `start` for
    // its first sample. Afterwards the play-head rests after the last sample played.
    // `afterBlock` may stop playback early by returning false.
    void play (const juce::AudioBuffer<float>& signal, std::int64_t start,
               const std::function<bool (std::int64_t blockStart, int blockLength)>& afterBlock = {});

    // Plays `signal` from timeline `start`, as `play` does, and returns what the processor put out.
    juce::AudioBuffer<float> record (const juce::AudioBuffer<float>& signal, std::int64_t start);

    // Keeps processing silent blocks until `done` holds or `maxBlocks` have run; true if it held.
    // Each block waits a millisecond, so the default allows a render 20 s at least: a sanitised
    // build on loaded cores may need many times the usual few tens of milliseconds.
    bool processUntil (const std::function<bool()>& done, int maxBlocks = 20000);

    // Copies of the capture's samples so far and of the published swell, as they stand.
    juce::AudioBuffer<float> capturedSamples();
    juce::AudioBuffer<float> swellSamples();

private:
    void playInto (const juce::AudioBuffer<float>& signal, std::int64_t start,
                   const std::function<bool (std::int64_t, int)>& afterBlock, juce::AudioBuffer<float>* out);
};

namespace detail
{
    // Constructed before the Timeline that drives them.
    struct CoreParts
    {
        CoreParts (bool ownTimeline) : processor (parameters.raw(), ownTimeline) {}

        params::ParameterValues parameters;
        core::Processor processor;
        // Held around every block, as a host wrapper holds its callback lock.
        juce::CriticalSection audioLock;
    };
} // namespace detail

// The core processor, prepared at `sampleRate` for max(inputs, outputs) channels.
class TimelineHarness : public detail::CoreParts, public Timeline
{
public:
    // `renderStarted` runs on the rebuild thread as each render starts reading the capture.
    TimelineHarness (double sampleRate, int blockSize, int inputs = 2, int outputs = 2, bool ownTimeline = false,
                     std::function<void()> renderStarted = {});
    ~TimelineHarness() override;

    void set (const char* id, double plainValue) override { parameters.set (id, plainValue); }
    void processOneBlock (juce::AudioBuffer<float>& block) override;

    // The state a host would save (the parameters and the capture), and its restore.
    juce::MemoryBlock saveState();
    void restoreState (const juce::MemoryBlock& blob);
};

// A channel-by-sample signal: silence, then a constant level (the simplest "word").
juce::AudioBuffer<float> makeSilenceThenLevel (int channels, int silentSamples, int loudSamples, float level);
} // namespace qvn::test
