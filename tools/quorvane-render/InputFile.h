#pragma once

#include "RenderOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// An input file opened for reading, or why it cannot be.
namespace qvn::render
{
struct OpenedInput
{
    std::unique_ptr<juce::AudioFormatReader> reader; // none when `code` says why
    ExitCode code = exitOk;
    juce::String error;

    // Mono stays mono; the first two channels of anything wider are used.
    int channels() const noexcept { return reader == nullptr ? 0 : juce::jmin (2, (int) reader->numChannels); }
};

// Opens `file` (WAV, AIFF, FLAC or Ogg Vorbis, by content) of at most `maxSeconds`.
OpenedInput openInput (const juce::File& file, double maxSeconds);
} // namespace qvn::render
