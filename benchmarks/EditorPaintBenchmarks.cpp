// What the window pays each time it repaints a control: one knob, one segment selector and the
// filter view, at their sizes in the 900 × 480 design and at twice that (a 2× display or a window
// dragged to 1800 × 960). The editor's 15 Hz timer repaints the views, so this is its running cost.
#include "Projects.h"
#include "core/Parameters.h"
#include "editor/PluginEditor.h"
#include "editor/filter/FilterView.h"
#include "editor/look/LookAndFeel.h"
#include "editor/look/Palette.h"
#include "editor/swell/SwellView.h"
#include "editor/widgets/SegmentSelector.h"
#include "plugin/PluginProcessor.h"
#include "support/FakeEngine.h"

#include <benchmark/benchmark.h>

namespace
{
// Paints `component` (not its children) into an image as the window's renderer would.
void paintRepeatedly (benchmark::State& state, juce::Component& component)
{
    const auto scale = (float) state.range (0);
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) component.getWidth() * scale),
                       juce::roundToInt ((float) component.getHeight() * scale), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        component.paint (g);
        benchmark::DoNotOptimize (image.getPixelData());
    }
}

void BM_PaintKnob (benchmark::State& state)
{
    qvn::LookAndFeel lnf;
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setLookAndFeel (&lnf);
    knob.setColour (juce::Slider::rotarySliderFillColourId, qvn::knobDecay);
    knob.setRange (0.0, 1.0);
    knob.setValue (0.7, juce::dontSendNotification);
    knob.setSize (94, 94); // the Decay knob
    paintRepeatedly (state, knob);
    knob.setLookAndFeel (nullptr);
}

void BM_PaintSegmentSelector (benchmark::State& state)
{
    qvn::PluginProcessor processor;
    const auto* type = qvn::params::ids::reverbType;
    qvn::SegmentSelector selector (*processor.parameters().getParameter (type),
                                   qvn::params::shownChoices (qvn::params::definitionOf (type)), qvn::accent, {},
                                   qvn::segments::Orientation::horizontal);
    selector.setSize (436, 28); // the reverb-type row
    paintRepeatedly (state, selector);
}

void BM_PaintFilterView (benchmark::State& state)
{
    qvn::PluginProcessor processor;
    for (const auto* id : { qvn::params::ids::lowCutOn, qvn::params::ids::highCutOn })
        processor.parameters().getParameter (id)->setValueNotifyingHost (1.0f);

    qvn::FilterView view (processor.parameters());
    view.setSize (182, 152);
    paintRepeatedly (state, view);
}
// A stereo capture of quiet noise.
juce::AudioBuffer<float> quietNoise (int samples)
{
    juce::AudioBuffer<float> noise (2, samples);
    juce::Random random (7);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < samples; ++i)
            noise.setSample (ch, i, 0.3f * (random.nextFloat() - 0.5f));
    return noise;
}

// The swell view as a 1800 × 960 window holds it (1248 × 364), showing a 30 s stereo capture at
// 96 kHz: the first paint reduces the capture to its columns, later ones reuse them.
struct LongCaptureView
{
    qvn::PluginProcessor processor;
    qvn::test::FakeEngine engine;
    qvn::SwellView view { processor.parameters(), processor.core(), engine };

    LongCaptureView()
    {
        constexpr double rate = 96000.0;
        engine.showFinishedCapture (quietNoise ((int) (30 * rate)), rate,
                                    (int) (0.5 * rate)); // the window: 0.38 … 30 s
        view.setSize (1248, 364);
        view.setDesignScale (2.0f); // as the 1800 × 960 window scales it
    }
};

void BM_PaintSwellViewFirst (benchmark::State& state)
{
    LongCaptureView fixture;
    juce::Image image (juce::Image::ARGB, 1248, 364, true);
    for (auto _ : state)
    {
        ++fixture.engine.shown.captureGeneration; // as a new capture would: the columns go stale
        juce::Graphics g (image);
        fixture.view.paint (g);
    }
}

void BM_PaintSwellViewSteady (benchmark::State& state)
{
    LongCaptureView fixture;
    juce::Image image (juce::Image::ARGB, 1248, 364, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        fixture.view.paint (g);
    }
}
} // namespace

BENCHMARK (BM_PaintSwellViewFirst)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PaintSwellViewSteady)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PaintKnob)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PaintSegmentSelector)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PaintFilterView)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

namespace
{
// Collects what the window asks to have repainted, as a host's window would.
struct DirtyRegion final : juce::CachedComponentImage
{
    juce::Rectangle<int> whole;
    juce::RectangleList<int> dirty;

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        dirty = whole;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        dirty.add (area);
        return true;
    }
    void releaseResources() override {}
};

// The whole window at 1800 × 960 holding a 30 s capture and its swell: one tick of its 66 ms timer,
// then the repaints it asked for, painted as the host would paint them.
struct OpenWindow
{
    qvn::PluginProcessor processor;
    std::unique_ptr<qvn::PluginEditor> editor;
    DirtyRegion* region = new DirtyRegion(); // owned by the editor
    juce::Image screen { juce::Image::ARGB, 1800, 960, true };
    int paintedPixels = 0;

    OpenWindow()
    {
        constexpr double rate = 48000.0;
        constexpr int blockSize = 512;
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
        const auto project = qvn::bench::projectWith (
            qvn::bench::noiseTake (2, (int) (30 * rate), (int) (12 * rate), 0.3f, 7), rate, (std::int64_t) (60 * rate));
        processor.setStateInformation (project.getData(), (int) project.getSize());
        qvn::bench::blocksUntilSwell (processor, blockSize);

        editor.reset (dynamic_cast<qvn::PluginEditor*> (processor.createEditorIfNeeded()));
        editor->setSize (1800, 960);
        editor->setVisible (true);
        region->whole = editor->getLocalBounds();
        editor->setCachedComponentImage (region);
        region->invalidateAll();
        tick();
    }

    void tick()
    {
        editor->timerCallback();
        if (region->dirty.isEmpty())
            return;

        juce::Graphics g (screen);
        g.reduceClipRegion (region->dirty);
        editor->paintEntireComponent (g, true);
        for (const auto& area : region->dirty)
            paintedPixels += area.getWidth() * area.getHeight();
        region->dirty.clear();
    }
};

void BM_EditorIdleTick (benchmark::State& state)
{
    OpenWindow window;
    window.paintedPixels = 0;
    for (auto _ : state)
        window.tick();
    state.counters["painted_px"] =
        benchmark::Counter ((double) window.paintedPixels, benchmark::Counter::kAvgIterations);
}

// For comparison: a tick while automation moves the level, so the swell view repaints.
void BM_EditorTickWhileAutomated (benchmark::State& state)
{
    OpenWindow window;
    auto* level = window.processor.parameters().getParameter (qvn::params::ids::swellGainDb);
    float value = 0.0f;
    window.paintedPixels = 0;
    for (auto _ : state)
    {
        value = value > 0.5f ? 0.2f : value + 0.01f;
        level->setValueNotifyingHost (value);
        window.tick();
    }
    state.counters["painted_px"] =
        benchmark::Counter ((double) window.paintedPixels, benchmark::Counter::kAvgIterations);
}

// A tick while a capture records: the input arriving in one tick's worth of audio (66 ms, quiet
// noise that holds no word) is drawn; only its new columns are repainted. The audio is not timed.
void BM_EditorTickWhileRecording (benchmark::State& state)
{
    OpenWindow window;
    constexpr int blockSize = 512;
    constexpr int blocksPerTick = 6; // 61 ms at 48 kHz
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (3);
    const auto audio = [&]
    {
        for (int b = 0; b < blocksPerTick; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    block.setSample (ch, i, 0.002f * (random.nextFloat() - 0.5f));
            window.processor.processBlock (block, midi);
        }
    };

    window.processor.core().post (qvn::engine::Command::arm);
    audio();
    window.tick(); // the window shows the recording
    window.paintedPixels = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        audio();
        state.ResumeTiming();
        window.tick();
    }
    if (! window.processor.core().status().recording())
        state.SkipWithError ("the capture ended");
    state.counters["painted_px"] =
        benchmark::Counter ((double) window.paintedPixels, benchmark::Counter::kAvgIterations);
}

// For scale: the whole window painted again.
void BM_EditorFullRepaint (benchmark::State& state)
{
    OpenWindow window;
    for (auto _ : state)
    {
        window.region->invalidateAll();
        window.tick();
    }
}
} // namespace

BENCHMARK (BM_EditorFullRepaint)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_EditorIdleTick)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_EditorTickWhileAutomated)->Unit (benchmark::kMicrosecond);
// 300 ticks: 18 s of a capture that can hold 30.
BENCHMARK (BM_EditorTickWhileRecording)->Iterations (300)->Unit (benchmark::kMicrosecond);
