// A swell before every phrase of a long take, against the same swells made one capture at a time:
// the take's phrases found as it streams past, rendered two at a time from one response and mixed
// into the output, for 5, 30 and 120 phrases; and the same 30 phrases as 30 single-word renders in
// one process (one engine, each phrase's excerpt played to it as a file of its own).
#include "engine/take/PhraseFinder.h"
#include "engine/take/PhraseSwells.h"
#include "support/EngineSettings.h"
#include "support/OfflineHost.h"
#include "support/PhraseTakes.h"
#include "support/SyntheticWords.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double rate = 48000.0;
constexpr double secondsPerPhrase = 6.0; // a 3-minute take holds 30
constexpr int streamChunk = 1 << 16;     // what the renderer mixes and writes at a time

// A mono vocal take: a phrase of two or three syllables every six seconds over a quiet noise bed.
juce::AudioBuffer<float> takeOf (int phrases)
{
    juce::AudioBuffer<float> silence (1, 1);
    silence.clear();
    auto take = qvn::test::makeTake (silence, rate, 1, 0.0, phrases * secondsPerPhrase, -70.0f);
    for (int k = 0; k < phrases; ++k)
    {
        qvn::test::WordShape shape;
        shape.syllables = { { 220.0 + 20.0 * (k % 5), 60.0 }, { 300.0, 40.0 } };
        if (k % 3 == 0)
            shape.syllables.push_back ({ 400.0 });
        shape.peak = 0.3f + 0.05f * (float) (k % 4);
        const auto word = qvn::test::makeWord (shape, rate, k + 1);
        const auto at = (int) ((k * secondsPerPhrase + 0.7) * rate);
        take.addFrom (0, at, word, 0, 0, word.getNumSamples());
    }
    return take;
}

// The whole pass the renderer makes over a take, but for the files: find, render two at a time,
// mix into the output chunk by chunk.
void BM_EveryPhrase (benchmark::State& state)
{
    const auto phrases = (int) state.range (0);
    const auto take = takeOf (phrases);
    const auto settings = qvn::test::engineTestSettings();
    juce::AudioBuffer<float> out (1, streamChunk);

    for (auto _ : state)
    {
        const auto found = qvn::test::phrasesOf (take, rate, settings.shape.sensitivity);
        const auto excerpts = qvn::engine::phraseExcerpts (found, take.getNumSamples(), rate);
        qvn::engine::PhraseSwellRenderer renderer (rate, 1);
        qvn::engine::SwellMixdown mixdown;
        for (size_t k = 0; k < excerpts.size(); k += 2)
        {
            std::vector<juce::AudioBuffer<float>> audio;
            std::vector<qvn::engine::PhraseJob> jobs;
            for (size_t i = k; i < std::min (k + 2, excerpts.size()); ++i)
                audio.push_back (qvn::test::excerptOf (take, excerpts[i]));
            for (size_t i = 0; i < audio.size(); ++i)
                jobs.push_back ({ audio[i], excerpts[k + i].from });
            for (auto& swell : renderer.renderAll (jobs, settings))
                mixdown.add (std::move (swell));
        }
        for (std::int64_t position = 0; position < take.getNumSamples(); position += streamChunk)
        {
            out.clear();
            mixdown.mixInto (out, position, streamChunk, 1.0f);
            mixdown.forgetBefore (position + streamChunk);
        }
        benchmark::DoNotOptimize (out.getReadPointer (0));
        if ((int) found.size() != phrases)
            state.SkipWithError ("the phrases were not all found");
    }
    state.counters["per_phrase"] = benchmark::Counter ((double) phrases, benchmark::Counter::kIsIterationInvariantRate
                                                                             | benchmark::Counter::kInvert);
}
BENCHMARK (BM_EveryPhrase)->Arg (5)->Arg (30)->Arg (120)->Unit (benchmark::kMillisecond)->UseRealTime();

// The same phrases, each played to the engine as a file of its own, one after another.
void BM_SingleWordRenders (benchmark::State& state)
{
    const auto phrases = (int) state.range (0);
    const auto take = takeOf (phrases);
    const auto settings = qvn::test::engineTestSettings();
    const auto excerpts = qvn::engine::phraseExcerpts (qvn::test::phrasesOf (take, rate, settings.shape.sensitivity),
                                                       take.getNumSamples(), rate);
    std::vector<juce::AudioBuffer<float>> files;
    for (const auto& excerpt : excerpts)
        files.push_back (qvn::test::excerptOf (take, excerpt));

    for (auto _ : state)
    {
        qvn::test::OfflineHost host (rate, 1, settings);
        for (const auto& file : files)
            if (host.swellOf (file).length() == 0)
                state.SkipWithError ("a phrase made no swell");
    }
    state.counters["per_phrase"] = benchmark::Counter ((double) phrases, benchmark::Counter::kIsIterationInvariantRate
                                                                             | benchmark::Counter::kInvert);
}
BENCHMARK (BM_SingleWordRenders)->Arg (30)->Unit (benchmark::kMillisecond)->UseRealTime();

// The parts of the pass: finding the phrases of the take, and rendering them.
void BM_FindPhrases (benchmark::State& state)
{
    const auto take = takeOf ((int) state.range (0));
    const auto settings = qvn::test::engineTestSettings();
    for (auto _ : state)
        benchmark::DoNotOptimize (qvn::test::phrasesOf (take, rate, settings.shape.sensitivity).size());
}
BENCHMARK (BM_FindPhrases)->Arg (30)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
