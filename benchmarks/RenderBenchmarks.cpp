// The worst-case render (Cathedral, 12 s swell, 10 s decay, 4 s body, 48 kHz stereo) in total and
// by stage (the onset also on a word that begins with a hiss before a stop), and its convolution against a bare FFTW
// r2c/c2r convolution of the same sizes; and the render that follows a change of each control, with what the render
// before it kept.
#include "core/Settings.h"
#include "engine/dsp/CutFilters.h"
#include "engine/dsp/FftConvolver.h"
#include "engine/render/SwellSegment.h"
#include "support/RenderRig.h"
#include "support/SyntheticWords.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using qvn::engine::SwellSettings;
constexpr double sampleRate = 48000.0;
constexpr int wordAt = 14 * 48000;

// The renderer holding a 20 s capture: 14 s of near silence, then a 5 s sung vowel, rendered with
// the heaviest settings.
struct WorstCaseRender
{
    qvn::test::RenderRig rig { sampleRate };

    WorstCaseRender()
    {
        auto& s = rig.settings;
        s = qvn::params::defaultSwellSettings();
        s.reverb.type = qvn::engine::ReverbType::cathedral;
        s.shape.swellSeconds = 12.0;
        s.reverb.decaySeconds = 10.0;
        s.shape.bodySeconds = 4.0;
        s.reverb.tone = 0.3;
        s.lowCut.enabled = true;
        s.lowCut.slope = qvn::engine::CutSlope::db18;
        s.highCut.enabled = true;
        s.highCut.slope = qvn::engine::CutSlope::db18;

        const int length = 20 * (int) sampleRate;
        juce::AudioBuffer<float> capture (2, length);
        juce::Random random (7);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
            {
                const double t = (i - wordAt) / sampleRate;
                const float voice =
                    i < wordAt ? 0.0f
                               : (float) (0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t)
                                          + 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * t + ch));
                capture.setSample (ch, i, voice + 0.0005f * (random.nextFloat() - 0.5f));
            }
        rig.setCapture (capture);
        rig.captureStartTL = 10 * (std::int64_t) sampleRate;
        rig.handOff();
    }
};

void BM_WorstCaseRender (benchmark::State& state)
{
    WorstCaseRender worst;
    for (auto _ : state)
    {
        worst.rig.swellRenderer().forgetKeptWork(); // a render from nothing, as after a new capture
        worst.rig.renderAgain();
    }
    state.counters["swell_samples"] = worst.rig.result().length;
}
BENCHMARK (BM_WorstCaseRender)->Unit (benchmark::kMillisecond)->UseRealTime();

// The render that follows one change of a swell-shaping control, with what the previous render
// kept: at the parameters' defaults (a 1 s word in a 3 s capture) and in the worst case above.
// Each iteration moves the control between two values, so every render sees a change.
struct ControlChange
{
    const char* name;
    std::function<void (SwellSettings&, bool other)> apply;
};

const std::vector<ControlChange>& controlChanges()
{
    using qvn::engine::FadeShape;
    using qvn::engine::ReverbType;
    static const std::vector<ControlChange> changes {
        { "swell length", [] (auto& s, bool o) { s.shape.swellSeconds *= o ? 0.9 : 1.0 / 0.9; } },
        { "decay", [] (auto& s, bool o) { s.reverb.decaySeconds *= o ? 0.8 : 1.25; } },
        { "pre-delay", [] (auto& s, bool o) { s.reverb.preDelaySeconds = o ? 0.03 : 0.0; } },
        { "reverb type",
          [] (auto& s, bool o)
          {
              s.reverb.type = (ReverbType) (((int) s.reverb.type + (o ? 1 : qvn::engine::numReverbTypes - 1))
                                            % qvn::engine::numReverbTypes);
          } },
        { "tone", [] (auto& s, bool o) { s.reverb.tone += o ? 0.2 : -0.2; } },
        { "body", [] (auto& s, bool o) { s.shape.bodySeconds *= o ? 0.8 : 1.25; } },
        { "start", [] (auto& s, bool o) { s.shape.offsetSeconds = o ? 0.02 : 0.0; } },
        { "gap", [] (auto& s, bool o) { s.shape.gapSeconds = o ? 0.05 : 0.0; } },
        { "fade", [] (auto& s, bool o) { s.shape.fade = o ? FadeShape::exponential : FadeShape::sCurve; } },
        { "low cut",
          [] (auto& s, bool o)
          {
              s.lowCut.frequency = o ? 150.0 : 120.0;
              s.lowCut.enabled = true;
          } },
        { "high cut",
          [] (auto& s, bool o)
          {
              s.highCut.frequency = o ? 9000.0 : 8000.0;
              s.highCut.enabled = true;
          } },
        { "sensitivity", [] (auto& s, bool o) { s.shape.sensitivity = o ? 0.6 : 0.5; } },
    };
    return changes;
}

// The renderer at the parameters' defaults holding a 3 s capture with a 1 s word at 1 s.
struct DefaultRender
{
    qvn::test::RenderRig rig { sampleRate };

    DefaultRender()
    {
        rig.settings = qvn::params::defaultSwellSettings();
        const int length = 3 * (int) sampleRate;
        juce::AudioBuffer<float> capture (2, length);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
            {
                const double t = (i - (int) sampleRate) / sampleRate;
                capture.setSample (ch, i,
                                   t < 0.0 || t > 1.0
                                       ? 0.0f
                                       : (float) (0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t)));
            }
        rig.setCapture (capture);
        rig.captureStartTL = 10 * (std::int64_t) sampleRate;
        rig.handOff();
    }
};

void BM_RenderAfterAChange (benchmark::State& state)
{
    const auto& change = controlChanges()[(size_t) state.range (0)];
    std::unique_ptr<DefaultRender> defaults;
    std::unique_ptr<WorstCaseRender> worst;
    auto& rig = state.range (1) == 0 ? (defaults = std::make_unique<DefaultRender>())->rig
                                     : (worst = std::make_unique<WorstCaseRender>())->rig;
    const bool keeping = state.range (2) == 1; // 0: every render from nothing, as before renders kept anything
    rig.renderAgain();

    bool other = true;
    for (auto _ : state)
    {
        change.apply (rig.settings, other);
        other = ! other;
        if (! keeping)
            rig.swellRenderer().forgetKeptWork();
        rig.renderAgain();
    }
    state.SetLabel (juce::String (change.name + juce::String (state.range (1) == 0 ? ", defaults" : ", worst case")
                                  + (keeping ? ", keeping" : ", from nothing"))
                        .toStdString());
    state.counters["swell_samples"] = rig.result().length;
}
BENCHMARK (BM_RenderAfterAChange)
    ->ArgsProduct ({ benchmark::CreateDenseRange (0, 11, 1), { 0, 1 }, { 0, 1 } })
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();

void BM_RenderStageImpulseResponse (benchmark::State& state)
{
    WorstCaseRender worst;
    auto& response = worst.rig.impulseResponse();
    for (auto _ : state)
    {
        response.forget();
        response.build (worst.rig.settings.reverb, worst.rig.settings.shape.swellSeconds);
    }
    state.counters["ir_samples"] = response.length();
}
BENCHMARK (BM_RenderStageImpulseResponse)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_RenderStageOnsetAndBody (benchmark::State& state)
{
    WorstCaseRender worst;
    const auto& capture = worst.rig.capture;
    const int length = worst.rig.captureLength;
    qvn::engine::SegmentWork work; // kept from search to search, as a renderer keeps it
    for (auto _ : state)
    {
        const int onset = qvn::engine::findWordOnset (capture, length, sampleRate, 0.5, work);
        const float before = qvn::engine::levelBeforeWord (capture, length, onset, sampleRate, work);
        benchmark::DoNotOptimize (
            qvn::engine::findSegmentLength (capture, length, onset, sampleRate, 0.5, 4.0, before, work));
    }
}
BENCHMARK (BM_RenderStageOnsetAndBody)->Unit (benchmark::kMillisecond)->UseRealTime();

// The same on a 3 s capture of a word that begins with a hiss before a stop ("st"), over a
// -60 dBFS noise bed: the search steps back over the stop's closure to the hiss.
void BM_RenderStageOnsetAndBodyOfAHissBeforeAStop (benchmark::State& state)
{
    qvn::test::WordShape shape { 5.0, 70.0, 40.0, { qvn::test::Syllable { 400.0 } } };
    shape.closureMs = 30.0;
    shape.burstMs = 10.0;
    shape.fricativeLevel = 0.06f;
    const auto capture = qvn::test::makeTake (qvn::test::makeWord (shape, sampleRate), sampleRate, 2, 1.0, 1.4, -60.0f);
    const int length = capture.getNumSamples();
    qvn::engine::SegmentWork work;
    for (auto _ : state)
    {
        const int onset = qvn::engine::findWordOnset (capture, length, sampleRate, 0.5, work);
        const float before = qvn::engine::levelBeforeWord (capture, length, onset, sampleRate, work);
        benchmark::DoNotOptimize (
            qvn::engine::findSegmentLength (capture, length, onset, sampleRate, 0.5, 0.6, before, work));
    }
}
BENCHMARK (BM_RenderStageOnsetAndBodyOfAHissBeforeAStop)->Unit (benchmark::kMillisecond)->UseRealTime();

// The cuts on a 12 s swell of noise, refilled before each run so that every run filters the same.
void BM_RenderStageFilters (benchmark::State& state)
{
    WorstCaseRender worst;
    const auto& s = worst.rig.settings;
    const int length = 12 * (int) sampleRate;
    juce::AudioBuffer<float> noise (2, length), swell (2, length);
    juce::Random random (11);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            noise.setSample (ch, i, random.nextFloat() - 0.5f);
    for (auto _ : state)
    {
        state.PauseTiming();
        swell.makeCopyOf (noise, true);
        state.ResumeTiming();
        qvn::engine::applyCutFilters (swell, length, s.lowCut, s.highCut, sampleRate);
    }
}
BENCHMARK (BM_RenderStageFilters)->Unit (benchmark::kMillisecond)->UseRealTime();

// The worst-case convolution sizes: a 4 s segment with a 15 s response, two channels.
constexpr int segmentLength = 4 * 48000;
constexpr int responseLength = 15 * 48000;
constexpr int resultLength = segmentLength + responseLength - 1;

std::vector<float> noise (int length, int seed)
{
    juce::Random random (seed);
    std::vector<float> v ((size_t) length);
    for (auto& x : v)
        x = random.nextFloat() - 0.5f;
    return v;
}

void BM_RenderStageConvolution (benchmark::State& state)
{
    const auto segment = noise (segmentLength, 1), response = noise (responseLength, 2);
    std::vector<float> out ((size_t) resultLength);
    qvn::engine::FftConvolver convolver;
    qvn::engine::FftConvolver::Scratch scratch;
    for (auto _ : state)
        for (int channel = 0; channel < 2; ++channel)
            convolver.convolve (segment.data(), segmentLength, response.data(), responseLength, out.data(), scratch);
    state.counters["fft_size"] = 1 << qvn::engine::FftConvolver::orderFor (resultLength);
}
BENCHMARK (BM_RenderStageConvolution)->Unit (benchmark::kMillisecond)->UseRealTime();

// The same two convolutions straight on FFTW: planned once, buffers reused, nothing else.
void BM_BareFftwConvolution (benchmark::State& state)
{
    const auto segment = noise (segmentLength, 1), response = noise (responseLength, 2);
    const int size = 1 << qvn::engine::FftConvolver::orderFor (resultLength);
    const int bins = size / 2 + 1;

    auto* time = fftwf_alloc_real ((size_t) size);
    auto* a = fftwf_alloc_complex ((size_t) bins);
    auto* b = fftwf_alloc_complex ((size_t) bins);
    auto forward = fftwf_plan_dft_r2c_1d (size, time, a, FFTW_ESTIMATE);
    auto inverse = fftwf_plan_dft_c2r_1d (size, a, time, FFTW_ESTIMATE);
    std::vector<float> out ((size_t) resultLength);

    for (auto _ : state)
        for (int channel = 0; channel < 2; ++channel)
        {
            std::fill (time, time + size, 0.0f);
            std::copy (response.begin(), response.end(), time);
            fftwf_execute_dft_r2c (forward, time, b);

            std::fill (time, time + size, 0.0f);
            std::copy (segment.begin(), segment.end(), time);
            fftwf_execute_dft_r2c (forward, time, a);

            for (int k = 0; k < bins; ++k)
            {
                const float re = a[k][0] * b[k][0] - a[k][1] * b[k][1];
                const float im = a[k][0] * b[k][1] + a[k][1] * b[k][0];
                a[k][0] = re;
                a[k][1] = im;
            }
            fftwf_execute_dft_c2r (inverse, a, time);
            const float scale = 1.0f / (float) size;
            for (int i = 0; i < resultLength; ++i)
                out[(size_t) i] = time[i] * scale;
            benchmark::DoNotOptimize (out.data());
        }

    fftwf_destroy_plan (forward);
    fftwf_destroy_plan (inverse);
    fftwf_free (time);
    fftwf_free (a);
    fftwf_free (b);
}
BENCHMARK (BM_BareFftwConvolution)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
