// The audio thread while the swell plays: processBlock per sample against the bare loop it must
// at least do, out += swell * gain, over the same block.
#include "PlayingPlayHead.h"
#include "Projects.h"
#include "core/Parameters.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{
// Measures the cost of playing a swell in two ways: a hand-written mix loop over noise as the
// floor, and a real processor driven block by block. The processor cases share one fixture, which
// restores a project, waits for its swell and then steps the play-head around the swell's window.
// Its constructor can end without a swell, so each benchmark checks ready() before calling next().
// One case reports throughput, the other the spread of single block times.
constexpr double sampleRate = 48000.0;
constexpr int swellSamples = 10 * 48000;

// The buffer must hold at least swellSamples per channel. The fixed seed gives every run the same
// noise.
void fillSwell (juce::AudioBuffer<float>& swell)
{
    juce::Random random (3);
    for (int ch = 0; ch < swell.getNumChannels(); ++ch)
        for (int i = 0; i < swellSamples; ++i)
            swell.setSample (ch, i, random.nextFloat() - 0.5f);
}

void BM_BareSwellMix (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    juce::AudioBuffer<float> swell (2, swellSamples), block (2, blockSize);
    fillSwell (swell);
    block.clear();
    const float gain = 0.7f;
    int read = 0;
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            float* out = block.getWritePointer (ch);
            const float* in = swell.getReadPointer (ch, read);
            for (int i = 0; i < blockSize; ++i)
                out[i] += in[i] * gain;
        }
        benchmark::DoNotOptimize (block.getReadPointer (0));
        // With the pointer escaped above, this makes the compiler treat the sums as read, so it
        // cannot drop the loop.
        benchmark::ClobberMemory();
        // Keeps read + blockSize inside the swell. At 128 the modulus is 479872, an exact
        // multiple, so read returns to 0; at 512 it is 479488, so 479232 + 512 wraps to 256.
        read = (read + blockSize) % (swellSamples - blockSize);
    }
    // Counts a stereo frame as one item, as the processor benchmark does, so the two rates compare
    // directly.
    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (BM_BareSwellMix)->Arg (128)->Arg (512);

// A processor playing a 10 s swell (a 10 s decay, so the reverb lasts that long) rendered from a
// restored project; the play-head loops over its window.
struct PlayingSwell
{
    qvn::PluginProcessor processor;
    qvn::bench::PlayingPlayHead playHead;
    std::int64_t windowStart = 0, windowLength = 0;
    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;

    explicit PlayingSwell (int blockSize) : block (2, blockSize)
    {
        // The processor is given the address of a member, so this object must stay where it was
        // built.
        processor.setPlayHead (&playHead);
        // prepareToPlay does not itself store the rate and block size that getSampleRate() and
        // getBlockSize() report.
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        const auto project = qvn::bench::projectWith (
            qvn::bench::noiseTake (2, 3 * (int) sampleRate, (int) sampleRate, 0.3f, 3), sampleRate,
            20 * (std::int64_t) sampleRate,
            { { qvn::params::ids::swellMs, 10000.0f }, { qvn::params::ids::decaySec, 10.0f } });
        processor.setStateInformation (project.getData(), (int) project.getSize());
        // On a timeout windowLength stays 0, which is what ready() tests.
        if (! qvn::bench::blocksUntilSwell (processor, blockSize))
            return;
        const auto placement = processor.core().status().swellPlacement();
        windowStart = placement.start;
        windowLength = placement.end - placement.start;
        playHead.position = windowStart;
        block.clear();
    }

    bool ready() const noexcept { return windowLength > 0; }

    void next()
    {
        processor.processBlock (block, midi);
        playHead.position += block.getNumSamples();
        // Wraps before a block would cross the window's end. With a length of 1000 and blocks of
        // 64, the last block starts at 896, since 960 + 64 exceeds 1000.
        if (playHead.position + block.getNumSamples() > windowStart + windowLength)
            playHead.position = windowStart;
    }
};

void BM_ProcessBlockPlayingSwell (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    PlayingSwell playing (blockSize);
    if (! playing.ready())
    {
        state.SkipWithError ("no swell was rendered");
        return;
    }
    state.counters["swell_s"] = (double) playing.windowLength / sampleRate;
    for (auto _ : state)
        playing.next();
    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (BM_ProcessBlockPlayingSwell)->Arg (64)->Arg (128)->Arg (512);

// The same at 64 samples, each block timed on its own: the mean and the 99.9th percentile, since a
// block that is rarely slow is what makes a host drop out.
void BM_PlayingSwellBlockTimes (benchmark::State& state)
{
    constexpr int blockSize = 64;
    constexpr size_t blocks = 200000;
    PlayingSwell playing (blockSize);
    if (! playing.ready())
    {
        state.SkipWithError ("no swell was rendered");
        return;
    }

    std::vector<double> nanoseconds;
    // Reserved up front so that no reallocation falls between timed blocks; this relies on the
    // single iteration registered below.
    nanoseconds.reserve (blocks);
    for (auto _ : state)
        for (size_t i = 0; i < blocks; ++i)
        {
            const auto start = std::chrono::steady_clock::now();
            playing.next();
            const auto end = std::chrono::steady_clock::now();
            nanoseconds.push_back (std::chrono::duration<double, std::nano> (end - start).count());
        }

    double sum = 0.0;
    for (const double t : nanoseconds)
        sum += t;
    std::sort (nanoseconds.begin(), nanoseconds.end());
    state.counters["mean_ns"] = sum / (double) nanoseconds.size();
    // For 200000 sorted times the index is 199799, leaving 200 slower blocks above it.
    state.counters["p99_9_ns"] = nanoseconds[(size_t) (0.999 * (double) (nanoseconds.size() - 1))];
    state.counters["max_ns"] = nanoseconds.back();
}
BENCHMARK (BM_PlayingSwellBlockTimes)->Iterations (1)->Unit (benchmark::kMillisecond);

} // namespace
