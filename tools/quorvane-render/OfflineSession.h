#pragma once

#include "RenderOptions.h"

#include "core/ParameterValues.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

// Runs the real processor over a simulated host timeline, faster than real time: captures the
// word from the input, waits for the swell, writes the export file and the played-back track.
namespace qvn::render
{
struct SessionResult
{
    ExitCode code = exitOk;
    juce::String error; // why, when code is not exitOk
    juce::File exportFile;
    juce::File trackFile;
    juce::String status; // the plug-in's status line after the render
    double leadInSeconds = 0.0;
};

// Where the stages spend their time, for the progress output: the stage, how far it has come
// (0 … 1), and where it stands in its own words ("phrase 3 of 30"), or nothing.
using Progress = std::function<void (const juce::String& stage, double fraction, const juce::String& detail)>;

// Sets `parameters` from the options' preset, then their --set values; empty, or why it could not.
juce::String applyOptionSettings (const Options& options, qvn::params::ParameterValues& parameters);

SessionResult renderSwell (const Options& options, const juce::AudioBuffer<float>& input, double sampleRate,
                           const Progress& progress);
} // namespace qvn::render
