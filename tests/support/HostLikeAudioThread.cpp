/*
 * Runs a processor's blocks on a thread of its own that starts with the object and ends at stop or
 * destruction. The processor is held by reference and must outlive that thread.
 */
#include "support/HostLikeAudioThread.h"

#include <algorithm>
#include <chrono>

namespace qvn::test
{
HostLikeAudioThread::HostLikeAudioThread (juce::AudioProcessor& processor, int blockSize, Pace pace)
    : thread ([this, &processor, blockSize, pace] { run (processor, blockSize, pace); })
{
}

HostLikeAudioThread::~HostLikeAudioThread()
{
    stop();
}

void HostLikeAudioThread::stop()
{
    // The flag is set before joining, or the loop would never end. A second call finds nothing to
    // join and does no harm.
    stopping = true;
    if (thread.joinable())
        thread.join();
}

void HostLikeAudioThread::run (juce::AudioProcessor& processor, int blockSize, Pace pace)
{
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration> (
        std::chrono::duration<double> (blockSize / std::max (1.0, processor.getSampleRate())));
    auto deadline = std::chrono::steady_clock::now();

    while (! stopping)
    {
        block.clear();
        {
            const auto asked = std::chrono::steady_clock::now();
            const juce::ScopedLock lock (processor.getCallbackLock());
            const std::chrono::duration<double, std::milli> waited = std::chrono::steady_clock::now() - asked;
            longestMs = std::max (longestMs.load(), waited.count());
            processor.processBlock (block, midi);
        }

        if (pace == Pace::realTime)
        {
            // Deadlines add up from the start instead of from each wake-up, so a late block
            // doesn't shift later ones. 512 samples at 48 kHz give about 10.7 ms.
            deadline += period;
            std::this_thread::sleep_until (deadline);
        }
        else
        {
            std::this_thread::yield();
        }
    }
}
} // namespace qvn::test
