// The processor's audio block: the fixed order of steps every block goes through.
#include "PluginProcessor.h"

#include "Parameters.h"
#include "TempoSync.h"

#include <cmath>

namespace
{
template <typename T>
T clampTo (T value, T low, T high) noexcept
{
    return value < low ? low : (value > high ? high : value);
}

// A host can send a NaN that JUCE passes straight into a parameter: the audio path then uses the
// parameter's default, so nothing downstream (the render, the gain) ever sees it.
float finiteOr (const std::atomic<float>* raw, float fallback) noexcept
{
    const float v = raw->load();
    return std::isfinite (v) ? v : fallback;
}

// A choice's index; held far inside the int range before the cast, which is undefined beyond it.
int indexOr (const std::atomic<float>* raw, float fallback) noexcept
{
    return (int) clampTo (finiteOr (raw, fallback), -1.0e6f, 1.0e6f);
}

// The parameters' defaults, read from the table when this file is compiled.
namespace defaults
{
    namespace ids = qvn::params::ids;
    using qvn::params::defaultValueOf;
    constexpr float sensitivity = defaultValueOf (ids::sensitivity);
    constexpr float reverbType = defaultValueOf (ids::reverbType);
    constexpr float preDelayMs = defaultValueOf (ids::preDelayMs);
    constexpr float decaySec = defaultValueOf (ids::decaySec);
    constexpr float reverbTone = defaultValueOf (ids::reverbTone);
    constexpr float srcMs = defaultValueOf (ids::srcMs);
    constexpr float lowCutOn = defaultValueOf (ids::lowCutOn);
    constexpr float lowCutHz = defaultValueOf (ids::lowCutHz);
    constexpr float lowCutSlope = defaultValueOf (ids::lowCutSlope);
    constexpr float highCutOn = defaultValueOf (ids::highCutOn);
    constexpr float highCutHz = defaultValueOf (ids::highCutHz);
    constexpr float highCutSlope = defaultValueOf (ids::highCutSlope);
    constexpr float gapMs = defaultValueOf (ids::gapMs);
    constexpr float fadeShape = defaultValueOf (ids::fadeShape);
    constexpr float offsetMs = defaultValueOf (ids::offsetMs);
    constexpr float mode = defaultValueOf (ids::mode);
    constexpr float swellGainDb = defaultValueOf (ids::swellGainDb);
    constexpr float swellSync = defaultValueOf (ids::swellSync);
    constexpr float swellNote = defaultValueOf (ids::swellNote);
    constexpr float swellMs = defaultValueOf (ids::swellMs);
} // namespace defaults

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
    engine.runPreview (buffer, getTotalNumOutputChannels(), timeline.isPlaying && insideWindow);
}

void QuorvaneAudioProcessor::publishParameterMirror() noexcept
{
    storeIfChanged (engine.sensitivityAmount,
                    clampTo (finiteOr (sensitivity, defaults::sensitivity) / 100.0, 0.0, 1.0));
    storeIfChanged (engine.reverbTypeIndex, clampTo (indexOr (reverbType, defaults::reverbType), 0, 5));
    storeIfChanged (engine.preDelaySeconds, clampTo (finiteOr (preDelayMs, defaults::preDelayMs) / 1000.0, 0.0, 0.2));
    storeIfChanged (engine.decaySeconds, clampTo ((double) finiteOr (decaySec, defaults::decaySec), 0.1, 10.0));
    storeIfChanged (engine.toneAmount, clampTo (finiteOr (reverbTone, defaults::reverbTone) / 100.0, -1.0, 1.0));
    storeIfChanged (engine.bodySeconds, clampTo (finiteOr (srcMs, defaults::srcMs) / 1000.0, 0.05, 4.0));
    storeIfChanged (engine.lowCutEnabled, finiteOr (lowCutOn, defaults::lowCutOn) > 0.5f);
    storeIfChanged (engine.lowCutFrequency, clampTo ((double) finiteOr (lowCutHz, defaults::lowCutHz), 20.0, 500.0));
    storeIfChanged (engine.lowCutSlopeIndex, clampTo (indexOr (lowCutSlope, defaults::lowCutSlope), 0, 2));
    storeIfChanged (engine.highCutEnabled, finiteOr (highCutOn, defaults::highCutOn) > 0.5f);
    storeIfChanged (engine.highCutFrequency,
                    clampTo ((double) finiteOr (highCutHz, defaults::highCutHz), 1000.0, 20000.0));
    storeIfChanged (engine.highCutSlopeIndex, clampTo (indexOr (highCutSlope, defaults::highCutSlope), 0, 2));
    storeIfChanged (engine.gapSeconds, clampTo (finiteOr (gapMs, defaults::gapMs) / 1000.0, -0.5, 0.2));
    storeIfChanged (engine.fadeShapeIndex, clampTo (indexOr (fadeShape, defaults::fadeShape), 0, 2));
    storeIfChanged (engine.offsetSeconds, clampTo (finiteOr (offsetMs, defaults::offsetMs) / 1000.0, -0.4, 0.4));
    storeIfChanged (engine.swellOnlyMode, indexOr (mode, defaults::mode) > 0 ? 1 : 0);

    const float gainDb = finiteOr (swellGainDb, defaults::swellGainDb);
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
    storeIfChanged (engine.swellSeconds, qvn::swellSecondsFor (indexOr (swellSync, defaults::swellSync),
                                                               indexOr (swellNote, defaults::swellNote),
                                                               finiteOr (swellMs, defaults::swellMs), tempo));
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
