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

// The reader's channel count and sample width are those of a real audio file: 1 to 64 channels of
// 8 to 64 bits.
bool hasPlausibleFrames (const juce::AudioFormatReader& reader);

// A regular file: not a folder, and not a FIFO or device, whose opening can block for ever.
bool isRegularFile (const juce::File& file);

// For a WAV or AIFF file, whether its chunks are what they claim: none but the sound data reaches
// past the end of the file, and no marker or comment chunk claims more entries than it holds.
// JUCE's readers allocate and parse such chunks whole while they open the file: a "bext" chunk
// claiming 4 GiB is allocated, and each of 65,535 claimed markers becomes metadata. True for files
// of other formats.
bool hasPlausibleChunks (const juce::File& file);
} // namespace qvn::engine
