#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// Reading the user's impulse-response files.
namespace qvn::engine
{
// Documents/QVN/IRs: "Plate.wav", "Room.aiff", ... replace the synthetic responses.
juce::File impulseResponseFolder();

// WAV, AIFF, FLAC and Ogg Vorbis (and CoreAudio on Apple platforms), in that order.
void registerImpulseResponseFormats (juce::AudioFormatManager& formats);

// Reads at most 24 s (at the engine rate) of `file`, resamples it to `sampleRate` and keeps at
// most `maxLength` samples of its first one or two channels. False when the file is not a regular
// file, cannot be read, has frames no real file has, or holds samples that are not finite, beyond
// +30 dBFS or all silent; `destination` and `length` are then untouched.
bool loadImpulseResponseFile (const juce::File& file, double sampleRate, int maxLength,
                              juce::AudioBuffer<float>& destination, int& length);
} // namespace qvn::engine
