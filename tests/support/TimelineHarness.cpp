#include "TimelineHarness.h"

#include <thread>

namespace qvn::test
{
TimelineHarness::TimelineHarness (double rate, int size, int inputs, int outputs)
    : engine (processor.engine),
      sampleRate (rate),
      blockSize (size)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (inputs));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outputs));
    processor.setBusesLayout (layout);
    processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (rate, size);
    processor.prepareToPlay (rate, size);
    engine.millisecondClock = &ManualClock::read;
}

TimelineHarness::~TimelineHarness()
{
    processor.releaseResources();
}

void TimelineHarness::processOneBlock (const juce::AudioBuffer<float>& block)
{
    juce::AudioBuffer<float> buffer (block);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

void TimelineHarness::play (const juce::AudioBuffer<float>& signal, std::int64_t start,
                            const std::function<bool (std::int64_t, int)>& afterBlock)
{
    playInto (signal, start, afterBlock, nullptr);
}

juce::AudioBuffer<float> TimelineHarness::record (const juce::AudioBuffer<float>& signal, std::int64_t start)
{
    const int channels = std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    juce::AudioBuffer<float> out (channels, signal.getNumSamples());
    playInto (signal, start, {}, &out);
    return out;
}

void TimelineHarness::playInto (const juce::AudioBuffer<float>& signal, std::int64_t start,
                                const std::function<bool (std::int64_t, int)>& afterBlock,
                                juce::AudioBuffer<float>* out)
{
    const int channels = std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;

    for (int offset = 0; offset < signal.getNumSamples(); offset += blockSize)
    {
        const int length = std::min (blockSize, signal.getNumSamples() - offset);
        block.setSize (channels, length, false, false, true);
        for (int ch = 0; ch < channels; ++ch)
            block.copyFrom (ch, 0, signal, std::min (ch, signal.getNumChannels() - 1), offset, length);

        playHead.timeInSamples = start + offset;
        processor.processBlock (block, midi);
        for (int ch = 0; out != nullptr && ch < channels; ++ch)
            out->copyFrom (ch, offset, block, ch, 0, length);

        if (afterBlock && ! afterBlock (start + offset, length))
        {
            playHead.timeInSamples = start + offset + length;
            return;
        }
    }

    playHead.timeInSamples = start + signal.getNumSamples();
}

bool TimelineHarness::processUntil (const std::function<bool()>& done, int maxBlocks)
{
    const int channels = std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;

    for (int i = 0; i < maxBlocks; ++i)
    {
        if (done())
            return true;

        block.clear();
        processor.processBlock (block, midi);
        playHead.timeInSamples += blockSize;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return done();
}

juce::AudioBuffer<float> makeSilenceThenLevel (int channels, int silentSamples, int loudSamples, float level)
{
    juce::AudioBuffer<float> signal (channels, silentSamples + loudSamples);
    signal.clear();
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (signal.getWritePointer (ch, silentSamples), level, loudSamples);
    return signal;
}
} // namespace qvn::test
