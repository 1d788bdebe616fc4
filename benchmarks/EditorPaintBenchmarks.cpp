// What the window pays each time it repaints a control: one knob, one segment selector and the
// filter view, at their sizes in the 900 × 480 design and at twice that (a 2× display or a window
// dragged to 1800 × 960). The editor's 15 Hz timer repaints the views, so this is its running cost.
#include "core/Parameters.h"
#include "core/PluginProcessor.h"
#include "editor/FilterView.h"
#include "editor/LookAndFeel.h"
#include "editor/Palette.h"
#include "editor/SegmentSelector.h"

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
    QuorvaneAudioProcessor processor;
    SegmentSelector selector (*processor.apvts.getParameter (qvn::params::ids::reverbType),
                              { "Plate", "Room", "Hall", "Chamber", "Space", "Cathedral" }, qvn::accent, {}, false);
    selector.setSize (436, 28); // the reverb-type row
    paintRepeatedly (state, selector);
}

void BM_PaintFilterView (benchmark::State& state)
{
    QuorvaneAudioProcessor processor;
    for (const auto* id : { qvn::params::ids::lowCutOn, qvn::params::ids::highCutOn })
        processor.apvts.getParameter (id)->setValueNotifyingHost (1.0f);

    FilterView view (processor);
    view.setSize (182, 152);
    paintRepeatedly (state, view);
}
} // namespace

BENCHMARK (BM_PaintKnob)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PaintSegmentSelector)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PaintFilterView)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
