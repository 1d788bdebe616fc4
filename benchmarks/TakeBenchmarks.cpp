// A take in the plug-in, as a host holds it: the audio thread's block while a take records (paced
// as a host paces it, with the take's worker running meanwhile) and while its swells play with 5 or
// 500 phrases in place; the render after an edit that keeps the response and after one that
// rebuilds it, 30 phrases; the save of an unchanged 30-phrase take; and the resident memory of a
// 10-minute take of 100 phrases per instance, mono and stereo. Figures are counters; where the
// time column is not the figure, it says nothing.
#include "ProcessMemory.h"
#include "core/Parameters.h"
#include "support/ManualClock.h"
#include "support/PluginHarness.h"
#include "support/SyntheticWords.h"
#include "support/TakeSessions.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace
{
namespace ids = qvn::params::ids;
using Clock = std::chrono::steady_clock;

constexpr double rate = 48000.0;
constexpr std::int64_t takeStartTL = 48000;
constexpr int longWaitBlocks = 200000; // a long take's swells take seconds to render

enum class Voices
{
    mono,  // one voice, the same on both channels (a mono mic on a stereo track)
    stereo // a voice of its own on each channel
};

// A vocal pass on two channels: a made-up phrase of two or three syllables every `spacingSeconds`
// over a quiet noise bed.
juce::AudioBuffer<float> passOf (int phrases, double spacingSeconds, Voices voices)
{
    juce::AudioBuffer<float> silence (1, 1);
    silence.clear();
    auto pass = qvn::test::makeTake (silence, rate, 2, 0.0, phrases * spacingSeconds + 1.0, -70.0f);
    for (int k = 0; k < phrases; ++k)
    {
        qvn::test::WordShape shape;
        shape.syllables = { { 220.0 + 20.0 * (k % 5), 60.0 }, { 300.0, 40.0 } };
        if (k % 3 == 0)
            shape.syllables.push_back ({ 200.0 });
        shape.peak = 0.3f + 0.05f * (float) (k % 4);
        const auto at = (int) ((k * spacingSeconds + 0.7) * rate);
        const auto left = qvn::test::makeWord (shape, rate, k + 1);
        pass.addFrom (0, at, left, 0, 0, std::min (left.getNumSamples(), pass.getNumSamples() - at));
        if (voices == Voices::mono)
        {
            pass.addFrom (1, at, left, 0, 0, std::min (left.getNumSamples(), pass.getNumSamples() - at));
            continue;
        }
        // Another voice a little lower and later: a pair of singers on one stereo track.
        for (auto& syllable : shape.syllables)
            syllable.voicedMs *= 1.1;
        const auto right = qvn::test::makeWord (shape, rate * 1.07, k + 5001);
        const auto rightAt = at + (int) (0.013 * rate);
        pass.addFrom (1, rightAt, right, 0, 0, std::min (right.getNumSamples(), pass.getNumSamples() - rightAt));
    }
    return pass;
}

// A plug-in holding a take of `pass` recorded from takeStartTL. The pass is played offline so a
// long one need not take its own length; the host then plays in real time again.
struct TakeInPlace
{
    qvn::test::PluginHarness host;
    bool ready = false;

    TakeInPlace (const juce::AudioBuffer<float>& pass, int blockSize) : host (rate, blockSize)
    {
        host.processor.setNonRealtime (true);
        ready = qvn::test::recordTake (host, pass, takeStartTL, longWaitBlocks);
        host.processor.setNonRealtime (false);
    }

    int phrases() const { return host.status().takePhrases; }
};

struct BlockTimes
{
    std::vector<double> nanoseconds;

    void report (benchmark::State& state)
    {
        if (nanoseconds.empty())
            return;
        double sum = 0.0;
        for (const double t : nanoseconds)
            sum += t;
        std::sort (nanoseconds.begin(), nanoseconds.end());
        state.counters["mean_us"] = sum / (double) nanoseconds.size() / 1000.0;
        state.counters["median_us"] = nanoseconds[nanoseconds.size() / 2] / 1000.0;
        state.counters["p99_9_us"] = nanoseconds[(size_t) (0.999 * (double) (nanoseconds.size() - 1))] / 1000.0;
        state.counters["max_us"] = nanoseconds.back() / 1000.0;
    }
};

// Each 64-sample block of a 20 s take of 4 phrases while it records, at the pace a host keeps,
// so the take's worker finds phrases and renders swells on the other core meanwhile; the take ends
// with Stop.
void BM_TakeRecordingBlockTimes (benchmark::State& state)
{
    constexpr int blockSize = 64;
    const auto pass = passOf (4, 5.0, Voices::mono);
    BlockTimes times;
    for (auto _ : state)
    {
        qvn::test::PluginHarness host (rate, blockSize);
        host.set (ids::captureMode, 1.0);
        host.playHead.playing = true;
        host.playHead.timeInSamples = takeStartTL;
        host.press (qvn::engine::Command::arm);
        juce::AudioBuffer<float> block (2, blockSize);
        const auto blockPeriod = std::chrono::duration<double> (blockSize / rate);
        const auto begun = Clock::now();
        for (int at = 0, n = 0; at + blockSize <= pass.getNumSamples(); at += blockSize, ++n)
        {
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, pass, ch, at, blockSize);
            if (at + 2 * blockSize > pass.getNumSamples())
                host.press (qvn::engine::Command::stop); // Stop, in the last block
            const auto start = Clock::now();
            host.processOneBlock (block);
            const auto end = Clock::now();
            times.nanoseconds.push_back (std::chrono::duration<double, std::nano> (end - start).count());
            host.playHead.timeInSamples += blockSize;
            std::this_thread::sleep_until (begun + std::chrono::duration_cast<Clock::duration> ((n + 1) * blockPeriod));
        }
        if (! qvn::test::waitForTakeSwells (host, longWaitBlocks) || host.status().takePhrases != 4)
            state.SkipWithError ("the take's four phrases were not all found");
    }
    times.report (state);
}
BENCHMARK (BM_TakeRecordingBlockTimes)->Iterations (1)->Unit (benchmark::kMillisecond);

// Each 64-sample block while the swells of phrases 2 to 4 play, with 5 or 500 phrases in place
// (the same spacing, so the same swells overlap): what a block costs must not follow the count.
void BM_TakePlayingBlockTimes (benchmark::State& state)
{
    constexpr int blockSize = 64;
    constexpr size_t blocks = 100000;
    const auto phrases = (int) state.range (0);
    TakeInPlace take (passOf (phrases, 1.5, Voices::mono), blockSize);
    const auto placed = take.host.engine.takePhrases();
    if (! take.ready || take.phrases() != phrases || placed.size() < 4)
    {
        state.SkipWithError ("the take's phrases were not all found and rendered");
        return;
    }
    const auto windowStart = placed[1].swellStartTL, windowEnd = placed[3].onsetTL;
    auto& playHead = take.host.playHead;
    playHead.timeInSamples = windowStart;
    juce::AudioBuffer<float> block (2, blockSize);
    BlockTimes times;
    times.nanoseconds.reserve (blocks);
    float heard = 0.0f;
    for (auto _ : state)
        for (size_t i = 0; i < blocks; ++i)
        {
            block.clear();
            const auto start = Clock::now();
            take.host.processOneBlock (block);
            const auto end = Clock::now();
            times.nanoseconds.push_back (std::chrono::duration<double, std::nano> (end - start).count());
            heard = std::max (heard, block.getMagnitude (0, 0, blockSize));
            playHead.timeInSamples += blockSize;
            if (playHead.timeInSamples + blockSize > windowEnd)
                playHead.timeInSamples = windowStart;
        }
    if (heard < 0.001f)
        state.SkipWithError ("no swell was heard");
    state.counters["phrases"] = phrases;
    times.report (state);
}
BENCHMARK (BM_TakePlayingBlockTimes)->Arg (5)->Arg (500)->Iterations (1)->Unit (benchmark::kMillisecond);

// From the block that asks for a render (the settings have settled) to the block that plays the
// new set of 30 swells: after a Gap edit, which keeps the response, and after a Decay edit, which
// builds it anew; edits in a row (a knob turned again and again), or each after the take has
// rested long enough to give back what renders need only while they run. The host plays silent
// blocks at its pace meanwhile.
void BM_TakeRenderAfterAnEdit (benchmark::State& state)
{
    constexpr int blockSize = 512;
    const bool rebuildsTheResponse = state.range (0) == 1;
    const bool afterARest = state.range (1) == 1;
    TakeInPlace take (passOf (30, 6.0, Voices::mono), blockSize);
    if (! take.ready || take.phrases() != 30)
    {
        state.SkipWithError ("the take's phrases were not all found and rendered");
        return;
    }
    auto& host = take.host;
    juce::AudioBuffer<float> block (2, blockSize);
    const auto playOneBlock = [&]
    {
        block.clear();
        host.processOneBlock (block);
        host.playHead.timeInSamples += blockSize;
    };
    std::vector<double> milliseconds;
    int edit = 0;
    for (auto _ : state)
    {
        ++edit;
        if (afterARest)
            for (const auto rested = Clock::now(); Clock::now() - rested < std::chrono::milliseconds (10500);)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
                playOneBlock();
            }
        if (rebuildsTheResponse)
            host.set (ids::decaySec, edit % 2 == 1 ? 3.0 : 2.0);
        else
            host.set (ids::gapMs, edit % 2 == 1 ? 40.0 : 0.0);
        playOneBlock(); // the engine sees the move
        qvn::test::ManualClock::advance (200);
        const auto asked = Clock::now();
        playOneBlock(); // settled: the render is asked for
        bool began = false;
        for (int i = 0; i < longWaitBlocks; ++i)
        {
            const auto s = host.status();
            began = began || s.takeRendering;
            if (began && ! s.takeRendering)
                break;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
            playOneBlock();
        }
        milliseconds.push_back (std::chrono::duration<double, std::milli> (Clock::now() - asked).count());
        if (! began || host.status().takeSwells != 30)
            state.SkipWithError ("the edit rendered no new set of swells");
    }
    std::sort (milliseconds.begin(), milliseconds.end());
    state.counters["median_ms"] = milliseconds[milliseconds.size() / 2];
    state.counters["max_ms"] = milliseconds.back();
}
BENCHMARK (BM_TakeRenderAfterAnEdit)
    ->ArgNames ({ "rebuildsTheResponse", "afterARest" })
    ->Args ({ 0, 0 })
    ->Args ({ 1, 0 })
    ->Iterations (9)
    ->Unit (benchmark::kMillisecond);
// Each edit after a rest of ten seconds: fewer of them.
BENCHMARK (BM_TakeRenderAfterAnEdit)
    ->ArgNames ({ "rebuildsTheResponse", "afterARest" })
    ->Args ({ 0, 1 })
    ->Args ({ 1, 1 })
    ->Iterations (5)
    ->Unit (benchmark::kMillisecond);

// The host saves a project whose 30-phrase take has not changed since the last save.
void BM_TakeSaveUnchanged (benchmark::State& state)
{
    TakeInPlace take (passOf (30, 6.0, Voices::mono), 512);
    if (! take.ready || take.phrases() != 30)
    {
        state.SkipWithError ("the take's phrases were not all found and rendered");
        return;
    }
    auto saved = take.host.saveState(); // the first save encodes the texts
    for (auto _ : state)
        saved = take.host.saveState();
    state.counters["megabytes"] = (double) saved.getSize() / 1.0e6;
}
BENCHMARK (BM_TakeSaveUnchanged)->Unit (benchmark::kMillisecond);

// Four instances each hold a 10-minute take of 100 phrases, restored from a project or recorded
// by the instance itself, and render its swells: the resident memory each adds above an idle
// instance as the render ends and at rest (once what renders need only while they run is given
// back). Then each takes an edit, renders every swell again and rests: resident again. These
// figures also count what the C library's allocator keeps of what this process freed, and reuses
// for later allocations: so the last is also measured once the allocator has given those pages back.
void BM_TakeResidentMemoryPerInstance (benchmark::State& state)
{
    constexpr int instances = 4;
    const auto voices = state.range (0) == 0 ? Voices::mono : Voices::stereo;
    const bool recorded = state.range (1) == 1;
    const auto pass = passOf (100, 6.0, voices);
    juce::MemoryBlock project;
    if (! recorded)
    {
        TakeInPlace take (pass, 512);
        if (! take.ready || take.phrases() != 100)
        {
            state.SkipWithError ("the take's phrases were not all found and rendered");
            return;
        }
        project = take.host.saveState();
    }

    for (auto _ : state)
    {
        std::vector<std::unique_ptr<qvn::test::PluginHarness>> hosts;
        // What making the project left free in the allocator's heaps goes back first: the instances
        // would otherwise reuse it unseen, and their own figures would look smaller than they are.
        qvn::bench::giveBackFreedPages();
        const double before = qvn::bench::residentMegabytes();
        for (int i = 0; i < instances; ++i)
            hosts.push_back (std::make_unique<qvn::test::PluginHarness> (rate, 512));
        const double idle = qvn::bench::residentMegabytes();
        for (auto& host : hosts)
        {
            if (recorded)
            {
                host->processor.setNonRealtime (true); // played offline: a long pass need not take its length
                qvn::test::recordTake (*host, pass, takeStartTL, longWaitBlocks);
                host->processor.setNonRealtime (false);
            }
            else
                host->restoreState (project);
            if (! qvn::test::waitForTakeSwells (*host, longWaitBlocks) || host->status().takeSwells != 100)
                state.SkipWithError ("a take did not render its swells");
        }
        state.counters["take_MB_each_above_idle_as_the_render_ends"] =
            (qvn::bench::residentMegabytes() - idle) / instances;
        // At rest: what renders need only while they run is given back after a rest of 10 s.
        std::this_thread::sleep_for (std::chrono::milliseconds (10500));
        const double holding = qvn::bench::residentMegabytes();
        for (auto& host : hosts)
            host->saveState(); // as a host's autosave does
        state.counters["take_MB_each_above_idle_after_a_save"] = (qvn::bench::residentMegabytes() - idle) / instances;
        for (auto& host : hosts)
        {
            host->set (ids::gapMs, 40.0);
            if (! qvn::test::waitForNewTakeSwells (*host, longWaitBlocks))
                state.SkipWithError ("an edit rendered no new set of swells");
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (10500));
        state.counters["take_MB_each_above_idle_after_an_edit"] = (qvn::bench::residentMegabytes() - idle) / instances;
        // What stays resident once the allocator gives back the pages of what was freed (the
        // restores' and the renders' passing buffers), which it otherwise keeps for later.
        qvn::bench::giveBackFreedPages();
        state.counters["take_MB_each_above_idle_after_an_edit_freed_pages_given_back"] =
            (qvn::bench::residentMegabytes() - idle) / instances;
        double swellSamples = 0.0;
        for (const auto& phrase : hosts.front()->engine.takePhrases())
            swellSamples += (double) (phrase.swellEndTL - phrase.swellStartTL);
        state.counters["swells_MB_as_float"] = swellSamples * 2.0 * sizeof (float) / 1.0e6;
        state.counters["idle_MB_each"] = (idle - before) / instances;
        state.counters["take_MB_each_above_idle"] = (holding - idle) / instances;
    }
    if (! recorded)
        state.counters["project_MB"] = (double) project.getSize() / 1.0e6;
}
BENCHMARK (BM_TakeResidentMemoryPerInstance)
    ->ArgNames ({ "stereoVoices", "recorded" })
    ->Args ({ 0, 0 })
    ->Args ({ 1, 0 })
    ->Args ({ 0, 1 })
    ->Args ({ 1, 1 })
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);
} // namespace
