#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <thread>

namespace qvn::test
{
// An audio thread run as a host runs one: blocks of silence through processBlock, each under the
// processor's callback lock, either paced in real time at the processor's rate or back to back.
// It keeps the longest time it waited for that lock.
class HostLikeAudioThread
{
public:
    enum class Pace
    {
        realTime,
        withoutPause
    };

    HostLikeAudioThread (juce::AudioProcessor& processor, int blockSize, Pace pace);
    ~HostLikeAudioThread();

    HostLikeAudioThread (const HostLikeAudioThread&) = delete;
    HostLikeAudioThread& operator= (const HostLikeAudioThread&) = delete;

    double longestWaitMs() const noexcept { return longestMs.load(); }
    void forgetLongestWait() noexcept { longestMs = 0.0; }

    // Ends the thread after its current block; the destructor does it too.
    void stop();

private:
    void run (juce::AudioProcessor& processor, int blockSize, Pace pace);

    std::atomic<bool> stopping { false };  // the owner writes, the audio thread reads
    std::atomic<double> longestMs { 0.0 }; // the audio thread writes; the owner reads and resets
    std::thread thread;
};
} // namespace qvn::test
