// The processor's audio block: the fixed order of steps every block goes through.
#include "PluginProcessor.h"

#include "TempoSync.h"

#include <cmath>

namespace
{
template <typename T>
T clampTo (T value, T low, T high) noexcept
{
    return value < low ? low : (value > high ? high : value);
}

int truncated (const std::atomic<float>* raw) noexcept
{
    return (int) raw->load();
}

// A sequentially consistent store costs a full barrier; most blocks change nothing, and a load
// is nearly free, so the mirror is only written where a value moved.
template <typename T>
void storeIfChanged (std::atomic<T>& target, T value) noexcept
{
    if (target.load (std::memory_order_relaxed) != value)
        target.store (value);
}
} // namespace

void QuorvaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    if (! engine.prepared)
    {
        completeOutputChannels (buffer);
        return;
    }

    publishParameterMirror();
    completeOutputChannels (buffer);

    const auto timeline = readPlayHead();
    const int numSamples = buffer.getNumSamples();
    ownTimeline += numSamples;

    engine.executePendingCommand();
    const bool insideWindow = engine.blockIsInsideSwellWindow (timeline.hasPosition, timeline.position, numSamples);
    engine.swapInPendingSwell (insideWindow);

    if (engine.captureState.load() == 1)
    {
        engine.runCaptureStep (buffer, timeline.hasPosition, timeline.position, timeline.isPlaying);
        return;
    }

    engine.runRebuildTrigger();
    engine.playSwell (buffer, getTotalNumOutputChannels(), timeline.hasPosition, timeline.position);
}

void QuorvaneAudioProcessor::publishParameterMirror() noexcept
{
    storeIfChanged (engine.sensitivityAmount, clampTo (sensitivity->load() / 100.0, 0.0, 1.0));
    storeIfChanged (engine.reverbTypeIndex, clampTo (truncated (reverbType), 0, 5));
    storeIfChanged (engine.preDelaySeconds, clampTo (preDelayMs->load() / 1000.0, 0.0, 0.2));
    storeIfChanged (engine.decaySeconds, clampTo ((double) decaySec->load(), 0.1, 10.0));
    storeIfChanged (engine.toneAmount, clampTo (reverbTone->load() / 100.0, -1.0, 1.0));
    storeIfChanged (engine.bodySeconds, clampTo (srcMs->load() / 1000.0, 0.05, 4.0));
    storeIfChanged (engine.lowCutEnabled, lowCutOn->load() > 0.5f);
    storeIfChanged (engine.lowCutFrequency, clampTo ((double) lowCutHz->load(), 20.0, 500.0));
    storeIfChanged (engine.lowCutSlopeIndex, clampTo (truncated (lowCutSlope), 0, 2));
    storeIfChanged (engine.highCutEnabled, highCutOn->load() > 0.5f);
    storeIfChanged (engine.highCutFrequency, clampTo ((double) highCutHz->load(), 1000.0, 20000.0));
    storeIfChanged (engine.highCutSlopeIndex, clampTo (truncated (highCutSlope), 0, 2));
    storeIfChanged (engine.gapSeconds, clampTo (gapMs->load() / 1000.0, -0.5, 0.2));
    storeIfChanged (engine.fadeShapeIndex, clampTo (truncated (fadeShape), 0, 2));
    storeIfChanged (engine.offsetSeconds, clampTo (offsetMs->load() / 1000.0, -0.4, 0.4));
    storeIfChanged (engine.swellOnlyMode, truncated (mode) > 0 ? 1 : 0);

    const float gainDb = swellGainDb->load();
    if (gainDb != mirroredGainDb)
    {
        mirroredGainDb = gainDb;
        engine.swellGainLinear = gainDb > -100.0f ? std::pow (10.0f, gainDb * 0.05f) : 0.0f;
    }
}

QuorvaneAudioProcessor::BlockTimeline QuorvaneAudioProcessor::readPlayHead() noexcept
{
    BlockTimeline timeline;
    double tempo = 120.0;

    if (auto* hostPlayHead = getPlayHead())
    {
        if (const auto position = hostPlayHead->getPosition())
        {
            if (const auto bpm = position->getBpm(); bpm.hasValue() && *bpm > 0.0)
                tempo = *bpm;

            if (const auto samples = position->getTimeInSamples())
            {
                timeline.hasPosition = true;
                timeline.position = *samples;
            }

            timeline.isPlaying = position->getIsPlaying();

            if (const auto signature = position->getTimeSignature())
            {
                storeIfChanged (hostTimeSigNumerator, signature->numerator > 0 ? signature->numerator : 4);
                storeIfChanged (hostTimeSigDenominator, signature->denominator > 0 ? signature->denominator : 4);
            }
        }
    }

    if (! timeline.hasPosition && wrapperType == wrapperType_Standalone)
    {
        timeline.hasPosition = true;
        timeline.position = ownTimeline;
        timeline.isPlaying = true;
    }

    storeIfChanged (hostBpm, tempo);
    publishSwellLength (tempo);
    return timeline;
}

void QuorvaneAudioProcessor::publishSwellLength (double tempo) noexcept
{
    storeIfChanged (engine.swellSeconds, qvn::swellSecondsFor (truncated (swellSync), truncated (swellNote), swellMs->load(), tempo));
}

void QuorvaneAudioProcessor::completeOutputChannels (juce::AudioBuffer<float>& buffer) const noexcept
{
    if (buffer.hasBeenCleared())
        return;

    const int numInputs = getTotalNumInputChannels();
    const int numOutputs = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());
    const int numSamples = buffer.getNumSamples();

    for (int channel = numInputs; channel < numOutputs; ++channel)
    {
        if (numInputs > 0)
            buffer.copyFrom (channel, 0, buffer, 0, 0, numSamples);
        else
            buffer.clear (channel, 0, numSamples);
    }
}
