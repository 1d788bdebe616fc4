// Saving and reopening a project that holds the largest capture (30 s, stereo): the whole save and
// restore on the message thread, and how long an audio thread that locks the callback lock around
// every block, as hosts do, waits for it meanwhile (the restore holds it only to trade buffers).
#include "Projects.h"
#include "support/HostLikeAudioThread.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int captureSamples = 30 * 48000;

juce::AudioBuffer<float> noise (int channels, int length)
{
    return qvn::bench::noiseTake (channels, length, 0, 0.2f, 3);
}

juce::MemoryBlock stateWithCapture (double savedRate, int length = captureSamples)
{
    return qvn::bench::projectWith (noise (2, length), savedRate, 480000);
}

struct PreparedProcessor
{
    qvn::PluginProcessor processor;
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

// A save of the parameters after restoring a clean state (argument 0) or one whose root carried
// 40,000 unknown attributes (1): what the restore kept decides what every later save costs.
void BM_SaveAfterRestoringAState (benchmark::State& state)
{
    std::string text = "<PARAMETERS";
    if (state.range (0) == 1)
        for (int i = 0; i < 40000; ++i)
            text += " unknown" + std::to_string (i) + "=\"x\"";
    text += "><PARAM id=\"gapMs\" value=\"-12\"/></PARAMETERS>";
    const auto xml = juce::parseXML (text);
    juce::MemoryBlock blob;
    qvn::state::writeBlob (*xml, blob);

    qvn::PluginProcessor processor;
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    juce::MemoryBlock saved;
    for (auto _ : state)
        processor.getStateInformation (saved);
    state.counters["bytes"] = (double) saved.getSize();
}
BENCHMARK (BM_SaveAfterRestoringAState)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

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
    qvn::PluginProcessor processor;
    for (auto _ : state)
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
}
BENCHMARK (BM_OpenProjectWith30sCaptureBeforePrepare)->Unit (benchmark::kMillisecond);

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

    qvn::PluginProcessor processor;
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
