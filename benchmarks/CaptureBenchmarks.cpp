// The audio thread's cost while idle and while recording, against a bare block copy, the cost of
// the block that arms a capture at two rates, and of the block that ends a capture (snapshot and
// kept copy) for several capture lengths.
#include "PlayingPlayHead.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;

struct Rig
{
    qvn::PluginProcessor processor;
    qvn::bench::PlayingPlayHead playHead;
    juce::AudioBuffer<float> block { 2, blockSize };
    juce::MidiBuffer midi;

    explicit Rig (double rate = sampleRate)
    {
        playHead.position = 1'000'000;
        processor.setPlayHead (&playHead);
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
        juce::Random random (1);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (ch, i, 0.01f * (random.nextFloat() - 0.5f));
    }

    void process()
    {
        processor.processBlock (block, midi);
        playHead.position += blockSize;
    }

    void arm()
    {
        processor.core().post (qvn::engine::Command::arm);
        process();
    }
};

void BM_BareBlockCopy (benchmark::State& state)
{
    juce::AudioBuffer<float> in (2, blockSize), out (2, blockSize);
    in.clear();
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, 0, in, ch, 0, blockSize);
        benchmark::DoNotOptimize (out.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (BM_BareBlockCopy);

void BM_ProcessBlockIdle (benchmark::State& state)
{
    Rig rig;
    for (auto _ : state)
        rig.process();
    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (BM_ProcessBlockIdle);

void BM_ProcessBlockRecording (benchmark::State& state)
{
    Rig rig;
    rig.arm();
    int blocks = 0;
    for (auto _ : state)
    {
        // Quiet input never ends the capture; start over before the 30 s buffer fills.
        if (++blocks == 10000)
        {
            state.PauseTiming();
            rig.arm();
            blocks = 0;
            state.ResumeTiming();
        }
        rig.process();
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (BM_ProcessBlockRecording);

// The block that arms a capture after one that recorded, with the engine's 30 s buffers at the
// given rate: it must not cost the buffer's length.
void BM_BlockThatArmsACapture (benchmark::State& state)
{
    Rig rig ((double) state.range (0));
    auto& core = rig.processor.core();

    for (auto _ : state)
    {
        state.PauseTiming();
        rig.arm();
        for (int i = 0; i < 100; ++i)
            rig.process();
        core.post (qvn::engine::Command::stop);
        rig.process();
        while (core.engine().isRendering() || core.status().swellWaiting)
            rig.process();
        core.post (qvn::engine::Command::arm);
        state.ResumeTiming();

        rig.process();
    }
    state.counters["block_period_us"] = 1e6 * blockSize / (double) state.range (0);
}
BENCHMARK (BM_BlockThatArmsACapture)->Arg (48000)->Arg (192000)->Iterations (30)->Unit (benchmark::kMicrosecond);

// The block in which a capture of the given length ends: the hand-off of its snapshot and the
// render request.
void BM_BlockThatEndsACapture (benchmark::State& state)
{
    Rig rig;
    auto& core = rig.processor.core();
    // Short of the buffer's end by a block, where a full buffer would end the capture by itself.
    const int length = (int) state.range (0) * (int) sampleRate - blockSize;

    for (auto _ : state)
    {
        state.PauseTiming();
        // Let the previous render be published so the engine is idle again.
        while (core.engine().isRendering() || core.status().swellWaiting)
            rig.process();
        // Quiet noise: recorded, but never a word that would end the capture early.
        rig.arm();
        while (core.status().captureProgress < length)
            rig.process();
        core.post (qvn::engine::Command::stop);
        state.ResumeTiming();

        rig.process();
    }
    state.counters["block_period_ms"] = 1000.0 * blockSize / sampleRate;
}
BENCHMARK (BM_BlockThatEndsACapture)->Arg (2)->Arg (10)->Arg (30)->Iterations (30)->Unit (benchmark::kMicrosecond);
} // namespace

namespace
{
// What a host waits for when it prepares the plug-in (buffers sized for 30 s, the impulse
// response synthesised, the rebuild thread started), at the common rates; the argument is the rate
// in Hz.
void BM_Prepare (benchmark::State& state)
{
    qvn::PluginProcessor processor;
    for (auto _ : state)
    {
        processor.prepareToPlay ((double) state.range (0), 512);
        state.PauseTiming();
        processor.releaseResources();
        state.ResumeTiming();
    }
}
} // namespace

BENCHMARK (BM_Prepare)->Arg (44100)->Arg (96000)->Arg (192000)->Arg (384000)->Unit (benchmark::kMillisecond);
