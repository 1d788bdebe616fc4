#pragma once

#include "support/FakePlayHead.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

// The built plug-in loaded through JUCE's own hosting classes, as a host loads it, and what such a
// host keeps of it.
namespace qvn::test
{
struct Loaded
{
    std::unique_ptr<juce::AudioPluginFormat> format;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

// The one plug-in in `fileOrIdentifier`, checked for the product's name and maker, at 48 kHz.
Loaded load (std::unique_ptr<juce::AudioPluginFormat> format, const juce::String& fileOrIdentifier);
Loaded loadVst3 (const juce::String& bundle);
Loaded loadLv2 (const juce::String& folder, const juce::String& uri);

// What a host keeps for a VST3 plug-in (JUCE's host: the component's state in Base64 inside
// XML) starts, for this plug-in, with its own blob; JUCE's wrapper appends private data to it.
struct Vst3State
{
    std::unique_ptr<juce::XmlElement> hostXml;
    juce::MemoryBlock pluginBlob;
    juce::MemoryBlock wrapperTrailer;
};

Vst3State splitHostState (const juce::MemoryBlock& hostState);
std::unique_ptr<juce::XmlElement> pluginXml (const Vst3State& state);
// The host's state with the plug-in's XML replaced by `xml`.
juce::MemoryBlock joinHostState (const Vst3State& state, const juce::XmlElement& xml);
juce::MemoryBlock hostStateOf (juce::AudioPluginInstance& instance);

// A "CAPTURE" element written from the published layout: frame-interleaved little-endian floats
// in JUCE's own Base64 variant.
void appendCapture (juce::XmlElement& xml, const juce::AudioBuffer<float>& samples, double rate, std::int64_t startTL);

// Plays silence over [from, to) seconds of the timeline until the swell is heard (the plug-in
// renders it on its own thread) and returns the seconds where the heard sound begins and ends.
juce::Range<double> heardSwell (juce::AudioPluginInstance& instance, FakePlayHead& playHead, double rate, double from,
                                double to);
} // namespace qvn::test
