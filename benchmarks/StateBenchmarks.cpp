// Saving and reopening a project that holds the largest capture (30 s, stereo, 48 kHz): the whole
// save and restore on the message thread, and the parts that hold the callback lock, during which
// an audio block has to wait.
#include "core/PluginProcessor.h"
#include "core/PluginState.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int captureSamples = 30 * 48000;

juce::AudioBuffer<float> noise (int channels, int length)
{
    juce::AudioBuffer<float> buffer (channels, length);
    juce::Random random (3);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            buffer.setSample (ch, i, 0.2f * (random.nextFloat() - 0.5f));
    return buffer;
}

juce::MemoryBlock stateWithCapture (double savedRate)
{
    QuorvaneAudioProcessor source;
    auto xml = source.apvts.copyState().createXml();
    qvn::state::appendCapture (*xml, noise (2, captureSamples), captureSamples, savedRate, 480000);
    juce::MemoryBlock blob;
    qvn::state::writeBlob (*xml, blob);
    return blob;
}

struct PreparedProcessor
{
    QuorvaneAudioProcessor processor;
    PreparedProcessor() { processor.prepareToPlay (sampleRate, 512); }
    ~PreparedProcessor() { processor.releaseResources(); }
};

void BM_SaveProjectWith30sCapture (benchmark::State& state)
{
    PreparedProcessor rig;
    const auto blob = stateWithCapture (sampleRate);
    rig.processor.setStateInformation (blob.getData(), (int) blob.getSize());

    juce::MemoryBlock saved;
    for (auto _ : state)
        rig.processor.getStateInformation (saved);
    state.counters["megabytes"] = (double) saved.getSize() / 1.0e6;
}
BENCHMARK (BM_SaveProjectWith30sCapture)->Unit (benchmark::kMillisecond);

// What a save does while holding the lock: copying the capture into a buffer already touched.
void BM_SaveCopyUnderTheLock (benchmark::State& state)
{
    const auto capture = noise (2, captureSamples);
    juce::AudioBuffer<float> copy (2, captureSamples);
    copy.clear();
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            copy.copyFrom (ch, 0, capture, ch, 0, captureSamples);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_SaveCopyUnderTheLock)->Unit (benchmark::kMillisecond);

// Parsing and decoding, without the installation (the processor is not prepared yet).
void BM_OpenProjectWith30sCaptureBeforePrepare (benchmark::State& state)
{
    const auto blob = stateWithCapture (sampleRate);
    QuorvaneAudioProcessor processor;
    for (auto _ : state)
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
}
BENCHMARK (BM_OpenProjectWith30sCaptureBeforePrepare)->Unit (benchmark::kMillisecond);

// The installation, which runs under the lock: at the same rate, and converted from 44.1 kHz.
void BM_InstallRestoredCaptureUnderTheLock (benchmark::State& state)
{
    const double savedRate = (double) state.range (0);
    PreparedProcessor rig;
    auto& engine = rig.processor.engine;
    const auto capture = noise (2, (int) (30.0 * savedRate));

    for (auto _ : state)
    {
        state.PauseTiming();
        engine.restoreBuffer = capture;
        engine.restoreLength = capture.getNumSamples();
        engine.restoreSampleRate = savedRate;
        engine.restoreStartTL = 0;
        engine.restorePending = true;
        state.ResumeTiming();

        engine.applyPendingRestore();
    }
}
BENCHMARK (BM_InstallRestoredCaptureUnderTheLock)->Arg (48000)->Arg (44100)->Unit (benchmark::kMillisecond);
} // namespace
