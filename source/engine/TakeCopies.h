#pragma once

#include "CompactSwell.h"
#include "support/MappedBytes.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace qvn::engine
{
// At most this many phrases of a take get a swell; the take records on, and says it is full.
inline constexpr int maxTakePhrases = 500;

// The take's level overview: its loudest sample over each stretch of this length.
inline constexpr double takeLevelSeconds = 0.01;

// A take's level overview codes a peak level in 0.375 dB steps up from -95.625 dBFS (0) to full
// scale (255); quieter is 0, louder 255.
inline constexpr double levelStepDb = 0.375;
inline constexpr int levelCodes = 256;

inline std::uint8_t levelCode (float peak) noexcept
{
    if (! (peak > 0.0f))
        return 0;
    const double steps = (20.0 * std::log10 ((double) peak)) / levelStepDb + (levelCodes - 1);
    return (std::uint8_t) std::clamp (std::lround (steps), 0L, (long) levelCodes - 1);
}

inline float levelOf (std::uint8_t code) noexcept
{
    return code == 0 ? 0.0f : (float) std::pow (10.0, (code - (levelCodes - 1)) * levelStepDb / 20.0);
}

// A phrase's excerpt kept compactly: its samples in 24 bits, losslessly compressed, after a scale
// by 2^-headroom that keeps an input hotter than full scale whole. Immutable once made, so copies
// share the bytes; they lie in a mapping of their own, as long-held as the take.
struct EncodedExcerpt
{
    std::shared_ptr<const MappedBytes> bytes;
    int channels = 0;
    int length = 0;   // samples of each channel
    int headroom = 0; // 0 … maxHeadroom
    // Of the 24-bit samples encoded: a decode that gives other samples (damaged bytes a decoder
    // would take for silence) is refused.
    std::uint64_t checksum = 0;

    static constexpr int maxHeadroom = 6; // +36 dBFS, above anything a capture keeps

    // The most bytes an excerpt of `length` samples of `channels` channels encodes to: never more
    // than its samples in 32 bits, and the stream's headers.
    static constexpr std::uint64_t mostBytes (int channels, int length) noexcept
    {
        constexpr std::uint64_t headerBytes = 65536;
        return (std::uint64_t) std::max (0, channels) * (std::uint64_t) std::max (0, length) * 4u + headerBytes;
    }

    bool empty() const noexcept { return bytes == nullptr || length <= 0; }
};

// One phrase of a take as a save and an undo hold it. Take positions: samples from the take's
// first sample, at the take's rate.
struct SavedPhrase
{
    std::int64_t onset = 0;
    std::int64_t end = 0;
    float peakLevel = 0.0f;
    std::int64_t excerptFrom = 0; // where the excerpt's first sample lies
    EncodedExcerpt excerpt;
    bool on = true;
};

// A whole take as a save and an undo hold it: what it takes to render and place every swell again.
struct SavedTake
{
    double sampleRate = 0.0;
    int channels = 0;
    std::int64_t startTL = 0; // timeline position of the take's first sample
    std::int64_t length = 0;  // samples heard
    std::vector<SavedPhrase> phrases;
    // The loudest sample of each takeLevelSeconds of the take (levelCode).
    std::vector<std::uint8_t> levels;
};

// What the window, the status line and a save may know of the take.
struct TakeState
{
    int phrases = 0;          // found so far
    int swells = 0;           // rendered and handed to the audio thread
    bool rendering = false;   // swells are being rendered (new phrases, an edit, a conversion)
    bool full = false;        // the take reached maxTakePhrases: later phrases get no swell
    std::int64_t startTL = 0; // timeline position of the take's first sample
    std::int64_t length = 0;  // samples heard so far
    int version = 0;          // changes whenever its phrases, levels or swells do
};

// The take's switched-on swells as the audio thread plays them, for an export: each swell's place
// on the timeline and its samples (shared, never copied), and the level they play at.
struct TakeSwellsView
{
    struct Placed
    {
        std::int64_t startTL = 0;
        std::shared_ptr<const CompactSwell> samples;
    };
    std::vector<Placed> swells; // in the order of their phrases
    float gain = 1.0f;
};

// One phrase as the window shows it.
struct TakePhraseView
{
    std::int64_t onsetTL = 0;                      // where the phrase begins on the timeline
    std::int64_t endTL = 0;                        // where its level last stood above the quiet threshold
    std::int64_t swellStartTL = 0, swellEndTL = 0; // none when equal
    bool on = true;
};

// Where a SavedTake first breaks the rules a take read back from anywhere must keep: positions in
// order and inside the take, excerpts no longer than a capture reads, no more than maxTakePhrases,
// a usable rate. Why, or empty when it keeps them.
juce::String takeShapeProblem (const SavedTake& take);

// The same, and every excerpt decodes to the samples it was made from: for a take from outside.
juce::String takeProblem (const SavedTake& take);
} // namespace qvn::engine
