// Saving and reopening a project that holds the largest capture (30 s, stereo): the whole save and
// restore on the message thread, the part that holds the callback lock, and how long an audio
// thread that locks it around every block, as hosts do, waits for it meanwhile.
#include "core/PluginProcessor.h"
#include "core/PluginState.h"
#include "support/HostLikeAudioThread.h"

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

juce::MemoryBlock stateWithCapture (double savedRate, int length = captureSamples)
{
    QuorvaneAudioProcessor source;
    auto xml = source.apvts.copyState().createXml();
    qvn::state::appendCapture (*xml, noise (2, length), length, savedRate, 480000);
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

// The installation, which runs under the lock (the conversion and the buffers are made before):
// at the same rate, and converted from 44.1 kHz.
void BM_InstallRestoredCaptureUnderTheLock (benchmark::State& state)
{
    const double savedRate = (double) state.range (0);
    PreparedProcessor rig;
    auto& engine = rig.processor.engine;
    const auto capture = noise (2, (int) (30.0 * savedRate));

    for (auto _ : state)
    {
        state.PauseTiming();
        auto ready = CaptureReverseEngine::makeReadyCapture (*engine.installShape(), capture, capture.getNumSamples(),
                                                             savedRate, 0);
        state.ResumeTiming();

        const bool renderWanted = engine.installReadyCapture (*ready);

        state.PauseTiming();
        if (renderWanted)
            engine.requestRebuild();
        ready.reset(); // the replaced buffers are freed after the lock
        state.ResumeTiming();
    }
}
BENCHMARK (BM_InstallRestoredCaptureUnderTheLock)
    ->Arg (48000)
    ->Arg (44100)
    ->Iterations (20)
    ->Unit (benchmark::kMicrosecond);

enum class Operation
{
    restoreAtTheSameRate,
    restoreConverted,
    save
};

// An audio thread plays 64-sample blocks in real time at `rate`, locking the callback lock around
// each as a host does, while a 30 s capture is restored (saved at the same rate, or at 44.1/48 of
// it) or saved, over and over. The figure is its longest wait for the lock.
void BM_AudioThreadsLongestWait (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    const auto operation = (Operation) state.range (1);
    constexpr int blockSize = 64;

    QuorvaneAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    const double savedRate = operation == Operation::restoreConverted ? rate * 44100.0 / 48000.0 : rate;
    const auto blob = stateWithCapture (savedRate, (int) (29.5 * savedRate));
    processor.setStateInformation (blob.getData(), (int) blob.getSize());

    qvn::test::HostLikeAudioThread audio (processor, blockSize, qvn::test::HostLikeAudioThread::Pace::realTime);

    juce::MemoryBlock saved;
    for (auto _ : state)
    {
        if (operation == Operation::save)
        {
            // The first save copies and encodes the capture; the later ones reuse its encoding.
            processor.getStateInformation (saved);
        }
        else
        {
            processor.setStateInformation (blob.getData(), (int) blob.getSize());
        }
    }

    audio.stop();
    state.counters["longestWait_us"] = 1000.0 * audio.longestWaitMs();
    processor.releaseResources();
}
BENCHMARK (BM_AudioThreadsLongestWait)
    ->ArgNames ({ "rate", "operation" })
    ->ArgsProduct ({ { 48000, 192000 },
                     { (int) Operation::restoreAtTheSameRate, (int) Operation::restoreConverted,
                       (int) Operation::save } })
    ->Iterations (5)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();
} // namespace
