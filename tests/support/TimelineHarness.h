#pragma once

#include "FakePlayHead.h"
#include "ManualClock.h"
#include "core/PluginProcessor.h"

#include <functional>

namespace qvn::test
{
// Drives the real processor as a host would: a play-head, a timeline and blocks of audio.
class TimelineHarness
{
public:
    TimelineHarness (double sampleRate, int blockSize, int inputs = 2, int outputs = 2);
    ~TimelineHarness();

    QuorvaneAudioProcessor processor;
    FakePlayHead playHead;
    CaptureReverseEngine& engine;
    const double sampleRate;
    const int blockSize;

    void press (CaptureReverseEngine::Command command) { engine.pendingCommand = command; }

    // Plays samples [from, to) of `signal` (all of it by default) with the play-head at `start` for
    // its first sample. Afterwards the play-head rests after the last sample played.
    // `afterBlock` may stop playback early by returning false.
    void play (const juce::AudioBuffer<float>& signal, std::int64_t start,
               const std::function<bool (std::int64_t blockStart, int blockLength)>& afterBlock = {});

    // Plays `signal` from timeline `start`, as `play` does, and returns what the processor put out.
    juce::AudioBuffer<float> record (const juce::AudioBuffer<float>& signal, std::int64_t start);

    // One block of the given length at the play-head's current position.
    void processOneBlock (const juce::AudioBuffer<float>& block);

    // Keeps processing silent blocks until `done` holds or `maxBlocks` have run; true if it held.
    bool processUntil (const std::function<bool()>& done, int maxBlocks = 2000);

private:
    void playInto (const juce::AudioBuffer<float>& signal, std::int64_t start,
                   const std::function<bool (std::int64_t, int)>& afterBlock, juce::AudioBuffer<float>* out);
};

// A channel-by-sample signal: silence, then a constant level (the simplest "word").
juce::AudioBuffer<float> makeSilenceThenLevel (int channels, int silentSamples, int loudSamples, float level);
} // namespace qvn::test
