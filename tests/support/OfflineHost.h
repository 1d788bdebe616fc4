#pragma once

#include "RenderGate.h"
#include "engine/Engine.h"
#include "engine/OfflineCapture.h"
#include "engine/take/PhraseSwells.h"

#include <atomic>

namespace qvn::test
{
// The engine driven as the command-line renderer drives it over one file: the file on a timeline
// after room for any swell, the capture armed ahead of it, blocks played until the capture ends by
// itself (or stopped after the file and a tail), then the published swell read back. One engine
// serves any number of files, as one process rendering them one after another would; its clock
// moves on between captures so that no arm falls in the lock-out after the last capture.
class OfflineHost
{
public:
    OfflineHost (double rate, int numChannels, const engine::SwellSettings& settings)
        : sampleRate (rate),
          channels (numChannels)
    {
        engine.setClock (&clock);
        engine.setNonRealtime (true);
        engine.setSettings (settings);
        engine.prepare (sampleRate, channels);
    }

    // The swell of a file holding `file` alone, held as a take holds its swells; its start and its
    // word's onset as file positions.
    engine::PhraseSwell swellOf (const juce::AudioBuffer<float>& file)
    {
        using engine::OfflineCapture;
        now += 60000;
        fileAt += (std::int64_t) (600.0 * sampleRate); // a fresh stretch of timeline for each file
        engine.post (engine::Command::arm);

        juce::AudioBuffer<float> block (channels, OfflineCapture::blockSize);
        const auto giveUpAt = fileAt + file.getNumSamples() + OfflineCapture::giveUpAfter (sampleRate);
        std::int64_t position = fileAt - OfflineCapture::armLead (sampleRate);
        for (; position < giveUpAt; position += OfflineCapture::blockSize)
        {
            OfflineCapture::fillFromFile (block, position, file, fileAt);
            engine.process (block, channels, { true, position, true });
            if (! engine.status().recording())
                break;
        }
        engine.post (engine::Command::stop);

        // Nothing is published but in a block: the swell that comes next is this capture's.
        const auto before = engine.status().swellGeneration;
        const auto published = [&]
        {
            block.clear();
            engine.process (block, channels, { true, position, false });
            return engine.status().swellGeneration != before && ! engine.isRendering();
        };
        waitFor (published, std::chrono::seconds (20));

        engine::PhraseSwell swell;
        engine.readWord (
            [&] (const engine::WordView& view)
            {
                swell.samples = engine::CompactSwell (view.swell, 0, view.status.swellLength);
                swell.start = view.status.swellPlacement().start - fileAt;
                if (view.status.wordOnset >= 0)
                    swell.wordOnset = view.status.captureStartTL + view.status.wordOnset - fileAt;
            });
        return swell;
    }

private:
    static juce::uint32 clock() { return now.load(); }
    static inline std::atomic<juce::uint32> now { 1000 }; // the host's thread moves it; the engine reads it

    const double sampleRate;
    const int channels;
    engine::Engine engine;
    std::int64_t fileAt = 0;
};
} // namespace qvn::test
