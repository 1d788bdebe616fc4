// The drag export while the song plays: an audio thread runs 64-sample blocks at 48 kHz in real
// time against a 30 s stereo capture and its swell, and the longest block is measured with no
// export, with exports one after another (as drags would write them), and with exports that hold
// the callback lock for their copy, as the export once did. Five windows of 3 s each; the median of
// their longest blocks is the figure, the longest block of one window being at the mercy of the OS.
#include "PlayingPlayHead.h"
#include "Projects.h"
#include "core/SwellExport.h"
#include "engine/EngineStatus.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;
constexpr int captureSamples = 30 * 48000;

enum class Exporting
{
    none,
    withoutTheLock,
    underTheCallbackLock
};

juce::MemoryBlock stateWithLongCapture()
{
    return qvn::bench::projectWith (qvn::bench::noiseTake (2, captureSamples, 48000, 0.3f, 5), sampleRate, 480000);
}

void BM_LongestAudioBlockDuringExports (benchmark::State& state)
{
    const auto exporting = (Exporting) state.range (0);
    qvn::PluginProcessor processor;
    qvn::bench::PlayingPlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    const auto blob = stateWithLongCapture();
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    if (! qvn::bench::blocksUntilSwell (processor, blockSize))
    {
        state.SkipWithError ("no swell was rendered");
        return;
    }

    // The song plays over the swell, so every block sounds it.
    const auto status = processor.core().status();
    const auto swellLength = (std::int64_t) status.swellLength;
    const auto swellStart = status.swellPlacement().start;
    playHead.position = swellStart;

    const auto folder = juce::File::createTempFile ("exports");
    folder.createDirectory();
    std::vector<double> blockMicroseconds;
    int exports = 0;

    for (auto _ : state)
    {
        std::atomic<bool> stop { false }; // this thread writes; the audio thread reads
        blockMicroseconds.clear();
        blockMicroseconds.reserve (4000);

        std::thread audio (
            [&]
            {
                using clock = std::chrono::steady_clock;
                juce::AudioBuffer<float> block (2, blockSize);
                juce::MidiBuffer midi;
                const auto period = std::chrono::microseconds (1333);
                auto deadline = clock::now();
                while (! stop.load())
                {
                    block.clear();
                    const auto begin = clock::now();
                    {
                        const juce::ScopedLock lock (processor.getCallbackLock());
                        processor.processBlock (block, midi);
                    }
                    blockMicroseconds.push_back (
                        std::chrono::duration<double, std::micro> (clock::now() - begin).count());
                    playHead.position = swellStart + (playHead.position + blockSize - swellStart) % swellLength;
                    deadline += period;
                    std::this_thread::sleep_until (deadline);
                }
            });

        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (3);
        while (std::chrono::steady_clock::now() < end)
        {
            if (exporting == Exporting::none)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
                continue;
            }

            if (exporting == Exporting::underTheCallbackLock)
            {
                const juce::ScopedLock lock (processor.getCallbackLock());
                benchmark::DoNotOptimize (qvn::exporting::mixExport (processor.core()));
            }
            else
            {
                benchmark::DoNotOptimize (qvn::exporting::writeExportFile (
                                              processor.core(), qvn::exporting::BarGrid::of (processor.core()), folder)
                                              .file.deleteFile());
            }
            ++exports;
        }

        stop = true;
        audio.join();
    }

    // The first 100 blocks (the thread starting, its first page faults) are left out.
    blockMicroseconds.erase (blockMicroseconds.begin(), blockMicroseconds.begin() + 100);
    std::sort (blockMicroseconds.begin(), blockMicroseconds.end());
    state.counters["longestBlock_us"] = blockMicroseconds.back();
    state.counters["medianBlock_us"] = blockMicroseconds[blockMicroseconds.size() / 2];
    state.counters["blocks"] = (double) blockMicroseconds.size();
    state.counters["exports"] = (double) exports;
    processor.releaseResources();
    processor.setPlayHead (nullptr);
    folder.deleteRecursively();
}
// From the drag reaching its threshold to the file on disk: the whole export of the 30 s capture,
// as the drag writes it (argument 0) and as a file the user keeps, synced to the disk first (1).
void BM_DragExportOf30sCapture (benchmark::State& state)
{
    const auto sync = state.range (0) == 0 ? qvn::files::Sync::none : qvn::files::Sync::toDisk;
    qvn::PluginProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    const auto blob = stateWithLongCapture();
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    qvn::bench::blocksUntilSwell (processor, blockSize);

    const auto folder = juce::File::createTempFile ("exports");
    folder.createDirectory();
    std::int64_t bytes = 0;
    for (auto _ : state)
    {
        const auto file = qvn::exporting::writeExportFile (processor.core(),
                                                           qvn::exporting::BarGrid::of (processor.core()), folder, sync)
                              .file;
        bytes = file.getSize();
        state.PauseTiming();
        file.deleteFile();
        state.ResumeTiming();
    }
    if (bytes == 0)
        state.SkipWithError ("nothing was written");
    state.counters["megabytes"] = (double) bytes / 1.0e6;
    processor.releaseResources();
    folder.deleteRecursively();
}
} // namespace

BENCHMARK (BM_DragExportOf30sCapture)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

BENCHMARK (BM_LongestAudioBlockDuringExports)
    ->ArgName ("export")
    ->Arg ((int) Exporting::none)
    ->Arg ((int) Exporting::withoutTheLock)
    ->Arg ((int) Exporting::underTheCallbackLock)
    ->Iterations (1)
    ->Repetitions (5)
    ->ReportAggregatesOnly (true)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();
