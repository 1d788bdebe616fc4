/*
 * Feeds audio through the engine block by block, moving a play head as a host's transport would.
 * play and record share playInto, which cuts a signal into blocks, while processUntil runs silent
 * blocks until a condition holds. Both reach the audio code through processOneBlock, which
 * TimelineHarness implements by calling the processor under `audioLock`, the lock it also passes
 * when restoring a take or capture.
 */
#include "TimelineHarness.h"

#include "core/Parameters.h"

#include <thread>

namespace qvn::test
{
Timeline::Timeline (engine::Engine& e, double rate, int size, int numInputs, int numOutputs)
    : engine (e),
      sampleRate (rate),
      blockSize (size),
      inputs (numInputs),
      outputs (numOutputs)
{
}

void Timeline::play (const juce::AudioBuffer<float>& signal, std::int64_t start,
                     const std::function<bool (std::int64_t, int)>& afterBlock)
{
    playInto (signal, start, afterBlock, nullptr);
}

juce::AudioBuffer<float> Timeline::record (const juce::AudioBuffer<float>& signal, std::int64_t start)
{
    juce::AudioBuffer<float> out (std::max (inputs, outputs), signal.getNumSamples());
    playInto (signal, start, {}, &out);
    return out;
}

void Timeline::playInto (const juce::AudioBuffer<float>& signal, std::int64_t start,
                         const std::function<bool (std::int64_t, int)>& afterBlock, juce::AudioBuffer<float>* out)
{
    const int channels = std::max (inputs, outputs);
    juce::AudioBuffer<float> block (channels, blockSize);

    for (int offset = 0; offset < signal.getNumSamples(); offset += blockSize)
    {
        const int length = std::min (blockSize, signal.getNumSamples() - offset);
        // The last block may be shorter: 1200 samples in blocks of 512 run as 512, 512 and 176.
        // The final argument lets the buffer keep its memory when it shrinks.
        block.setSize (channels, length, false, false, true);
        // A signal with fewer channels than the block repeats its last one, so mono feeds every
        // channel. The signal needs at least one channel.
        for (int ch = 0; ch < channels; ++ch)
            block.copyFrom (ch, 0, signal, std::min (ch, signal.getNumChannels() - 1), offset, length);

        playHead.timeInSamples = start + offset;
        processOneBlock (block);
        // Processing happens in place, so `block` now holds the output.
        for (int ch = 0; out != nullptr && ch < channels; ++ch)
            out->copyFrom (ch, offset, block, ch, 0, length);

        // A false return ends the run early with the play head just after the block played: from
        // start 0, stopping after two blocks of 512 leaves it at 1024.
        if (afterBlock && ! afterBlock (start + offset, length))
        {
            playHead.timeInSamples = start + offset + length;
            return;
        }
    }

    playHead.timeInSamples = start + signal.getNumSamples();
}

bool Timeline::processUntil (const std::function<bool()>& done, int maxBlocks)
{
    juce::AudioBuffer<float> block (std::max (inputs, outputs), blockSize);

    for (int i = 0; i < maxBlocks; ++i)
    {
        // Asked before each block, so a condition that already holds costs no block and leaves the
        // play head alone.
        if (done())
            return true;

        // Cleared each time round, since the last block's output is still in it and would come
        // back as input.
        block.clear();
        processOneBlock (block);
        playHead.timeInSamples += blockSize;
        // Gives other threads real time to work between blocks; 20000 blocks therefore wait at
        // least 20 seconds in all.
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    // The last block may have brought the condition about.
    return done();
}

namespace
{
    // The first `length` samples of `buffer`, every channel.
    juce::AudioBuffer<float> copyOf (const juce::AudioBuffer<float>& buffer, int length)
    {
        // A negative length gives an empty copy.
        juce::AudioBuffer<float> copy (buffer.getNumChannels(), std::max (0, length));
        for (int ch = 0; ch < copy.getNumChannels(); ++ch)
            copy.copyFrom (ch, 0, buffer, ch, 0, copy.getNumSamples());
        return copy;
    }
} // namespace

juce::AudioBuffer<float> Timeline::capturedSamples()
{
    juce::AudioBuffer<float> copy;
    // The samples are copied inside the callback, so the result doesn't lean on the view after
    // readWord returns. Only the part captured so far is taken, not the whole buffer.
    engine.readWord ([&] (const engine::WordView& view) { copy = copyOf (view.capture, view.status.captureProgress); });
    return copy;
}

juce::AudioBuffer<float> Timeline::swellSamples()
{
    juce::AudioBuffer<float> copy;
    engine.readWord ([&] (const engine::WordView& view) { copy = copyOf (view.swell, view.status.swellLength); });
    return copy;
}

TimelineHarness::TimelineHarness (double rate, int size, int numInputs, int numOutputs, bool ownTimeline,
                                  std::function<void()> renderStarted)
    : detail::CoreParts (ownTimeline),
      Timeline (processor.engine(), rate, size, numInputs, numOutputs)
{
    // The manual clock and the hook are set before prepare, so they are already in place for
    // whatever it sets going.
    engine.setClock (&ManualClock::read);
    engine.setRenderStartedHook (std::move (renderStarted));
    processor.prepare (rate, std::max (numInputs, numOutputs));
}

TimelineHarness::~TimelineHarness()
{
    processor.release();
}

void TimelineHarness::processOneBlock (juce::AudioBuffer<float>& block)
{
    const juce::ScopedLock lock (audioLock);
    processor.process (block, inputs, outputs, &playHead);
}

juce::MemoryBlock TimelineHarness::saveState()
{
    juce::MemoryBlock blob;
    // Without XML from the parameter tree the blob stays empty.
    if (const auto xml = parameters.tree().createXml())
        processor.writeState (*xml, blob);
    return blob;
}

void TimelineHarness::restoreState (const juce::MemoryBlock& blob)
{
    auto read = processor.readState (blob.getData(), (int) blob.getSize());
    // A blob that can't be read changes nothing: parameters, take and capture stay as they were.
    if (! read.has_value())
        return;
    parameters.set (read->parameters);
    // A take wins over a capture when the state holds both; with neither, only the parameters are
    // set.
    if (read->take.has_value())
        processor.restoreTake (std::move (*read->take), audioLock);
    else if (read->capture.has_value())
        processor.restoreCapture (std::move (*read->capture), audioLock);
}

juce::AudioBuffer<float> makeSilenceThenLevel (int channels, int silentSamples, int loudSamples, float level)
{
    juce::AudioBuffer<float> signal (channels, silentSamples + loudSamples);
    signal.clear();
    // The level begins exactly at index `silentSamples`, with no ramp, so a test knows the onset
    // to the sample.
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (signal.getWritePointer (ch, silentSamples), level, loudSamples);
    return signal;
}
} // namespace qvn::test
