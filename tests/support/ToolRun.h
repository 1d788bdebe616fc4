#pragma once

#include "Subprocess.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

// Running the built command-line renderer as a user does, and the WAV files it reads and writes.
namespace qvn::test
{
struct Run
{
    int exitCode = -1;
    juce::String output; // standard output and standard error together
};

// Runs `tool` with `arguments`, both its streams on `streams` (one pipe unless said); waits at
// most a minute.
Run runTool (const juce::String& tool, const juce::StringArray& arguments, SharedStreams streams = SharedStreams::pipe);

#ifndef QVN_RENDER_TOOL
#error "QVN_RENDER_TOOL must name the built quorvane-render"
#endif

// The built quorvane-render.
inline Run runRenderTool (const juce::StringArray& arguments, SharedStreams streams = SharedStreams::pipe)
{
    return runTool (QVN_RENDER_TOOL, arguments, streams);
}

// 24-bit integer PCM.
void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate);

struct Read
{
    juce::AudioBuffer<float> audio;
    double rate = 0.0;
    unsigned bits = 0;
};

// Nothing (no channels, rate 0) when it cannot be read.
Read readWav (const juce::File& file);
} // namespace qvn::test
