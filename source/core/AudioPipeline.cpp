// The processor's audio block: the fixed order of steps every block goes through.
#include "Processor.h"

#include "Settings.h"

namespace qvn::core
{
namespace
{
    // A sequentially consistent store costs a full barrier; most blocks change nothing, and a load
    // is nearly free, so a value is only written where it moved.
    template <typename T>
    void storeIfChanged (std::atomic<T>& target, T value) noexcept
    {
        if (target.load (std::memory_order_relaxed) != value)
            target.store (value);
    }
} // namespace

void Processor::process (juce::AudioBuffer<float>& buffer, int numInputs, int numOutputs,
                         juce::AudioPlayHead* playHead) noexcept
{
    const juce::ScopedNoDenormals noDenormals;

    completeOutputChannels (buffer, numInputs, numOutputs);
    if (! swellEngine.isPrepared())
        return;

    const auto timeline = readPlayHead (playHead);
    ownPosition += buffer.getNumSamples();

    const double tempo = bpm.load (std::memory_order_relaxed);
    if (settingsMoved (tempo))
        swellEngine.setSettings (params::swellSettings (parameters, tempo));
    swellEngine.process (buffer, numOutputs, timeline);
}

bool Processor::settingsMoved (double tempo) noexcept
{
    bool moved = ! settingsMade || tempo != settingsTempo;
    for (size_t i = 0; i < params::numParameters; ++i)
    {
        const float value = parameters[i]->load (std::memory_order_relaxed);
        moved = moved || value != settingsMadeFrom[i]; // a NaN always counts as moved
        settingsMadeFrom[i] = value;
    }
    settingsTempo = tempo;
    settingsMade = true;
    return moved;
}

engine::BlockTimeline Processor::readPlayHead (juce::AudioPlayHead* playHead) noexcept
{
    engine::BlockTimeline timeline;
    double tempo = defaultHostTempo.bpm;

    if (playHead != nullptr)
    {
        if (const auto position = playHead->getPosition())
        {
            if (const auto hostBpm = position->getBpm(); hostBpm.hasValue() && *hostBpm > 0.0)
                tempo = *hostBpm;

            if (const auto samples = position->getTimeInSamples())
            {
                timeline.hasPosition = true;
                timeline.position = *samples;
            }

            timeline.isPlaying = position->getIsPlaying();

            if (const auto signature = position->getTimeSignature())
            {
                storeIfChanged (numerator,
                                signature->numerator > 0 ? signature->numerator : defaultHostTempo.numerator);
                storeIfChanged (denominator,
                                signature->denominator > 0 ? signature->denominator : defaultHostTempo.denominator);
            }
        }
    }

    // The application's player gives no position, or (JUCE 7's) the samples it has streamed with
    // a transport that never runs: its own clock stands in for a song's timeline, running from the
    // moment audio starts. A stopped transport would hold every capture still.
    if (ownTimeline)
    {
        timeline.hasPosition = true;
        timeline.position = ownPosition;
        timeline.isPlaying = true;
    }

    storeIfChanged (bpm, tempo);
    return timeline;
}

void Processor::completeOutputChannels (juce::AudioBuffer<float>& buffer, int numInputs, int numOutputs) noexcept
{
    if (buffer.hasBeenCleared())
        return;

    const int outputs = juce::jmin (numOutputs, buffer.getNumChannels());
    const int numSamples = buffer.getNumSamples();

    for (int channel = numInputs; channel < outputs; ++channel)
    {
        if (numInputs > 0)
            buffer.copyFrom (channel, 0, buffer, 0, 0, numSamples);
        else
            buffer.clear (channel, 0, numSamples);
    }
}
} // namespace qvn::core
