#pragma once

#include "EngineSettings.h"
#include "engine/render/SwellRenderer.h"
#include "engine/support/BufferSizes.h"

#include <atomic>

namespace qvn::test
{
// The engine's renderer on its own, rendering on the test's thread: a capture, the settings and
// where the capture lies on the timeline go in; a rendered swell comes out. Its impulse-response
// folder is a private, empty one.
class RenderRig
{
public:
    explicit RenderRig (double rate, int channels = 2) : sampleRate (rate)
    {
        folder.getFile().createDirectory();
        renderer.impulseResponse().setFolder (folder.getFile());
        renderer.prepare (rate, channels, engine::samplesFor (engine::maxCaptureSeconds, rate),
                          engine::samplesFor (engine::maxSwellSeconds, rate));
    }

    ~RenderRig() { folder.getFile().deleteRecursively(); }

    const double sampleRate;
    engine::SwellSettings settings = engineTestSettings();
    juce::AudioBuffer<float> capture;
    int captureLength = 0;
    std::int64_t captureStartTL = 0;

    // Uses `take` (its whole length) as the capture.
    void setCapture (const juce::AudioBuffer<float>& take)
    {
        capture.makeCopyOf (take);
        captureLength = take.getNumSamples();
    }

    // Hands the capture to the renderer and renders it with the settings, on this thread.
    const engine::RenderedSwell& render()
    {
        handOff();
        return renderAgain();
    }

    // The capture (a copy) becomes the renderer's finished capture.
    void handOff()
    {
        auto handedOff = engine::SampleBuffer::copyOf (capture);
        renderer.takeCaptureWaiting (handedOff, captureLength, generation.load(), captureStartTL);
    }

    // Renders the capture handed off last with the settings as they are now.
    const engine::RenderedSwell& renderAgain()
    {
        sharedSettings.store (settings);
        renderer.renderNow();
        return renderer.result();
    }

    const engine::RenderedSwell& result() { return renderer.result(); }
    engine::SwellRenderer& swellRenderer() { return renderer; }
    engine::ImpulseResponse& impulseResponse() { return renderer.impulseResponse(); }

private:
    juce::TemporaryFile folder;
    engine::SharedValue<engine::SwellSettings> sharedSettings;
    std::atomic<int> generation { 0 };
    engine::SwellRenderer renderer { sharedSettings, generation };
};
} // namespace qvn::test
