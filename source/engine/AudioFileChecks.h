#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// Checks on audio files from outside (the user's impulse responses, the renderer's input) that
// must pass before JUCE reads their samples.
namespace qvn::engine
{
// More than any real file has. JUCE 7's WAV and AIFF readers never finish a read when a frame is
// wider than their scratch space (a header declaring 4,096 channels, say).
inline constexpr unsigned int maxFileChannels = 64;
inline constexpr unsigned int maxFileBitsPerSample = 64;

// The reader's channel count and sample width are those of a real audio file.
bool hasPlausibleFrames (const juce::AudioFormatReader& reader);

// A regular file: not a folder, and not a FIFO or device, whose opening can block for ever.
bool isRegularFile (const juce::File& file);

// For an AIFF file, whether its marker and comment chunks are what they claim. JUCE's AIFF reader
// turns every declared marker into metadata while it opens the file: a 300-byte file declaring
// 65,535 of them takes most of a second. True for files that are not AIFF.
bool hasPlausibleAiffChunks (const juce::File& file);
} // namespace qvn::engine
