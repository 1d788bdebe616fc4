#pragma once

#include "engine/SwellAndWord.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace qvn::engine
{
// A phrase of a take as Preview plays it: its excerpt (decoded off the audio thread) as the
// capture, its swell, the mix a word's preview would make of them, and where that mix lies on the
// timeline.
struct PreviewedPhrase
{
    juce::AudioBuffer<float> excerpt;
    std::shared_ptr<const juce::AudioBuffer<float>> swell;
    SwellAndWord mix;
    std::int64_t mixStartTL = 0;
};

// Hands the phrase to preview from the window to the audio thread. The audio thread takes an
// offered phrase only while no preview plays, and never frees one: it leaves the one it let go of
// for the next offer (or a clear) to free.
class PhrasePreview
{
public:
    PhrasePreview() = default;
    ~PhrasePreview();

    PhrasePreview (const PhrasePreview&) = delete;
    PhrasePreview& operator= (const PhrasePreview&) = delete;

    // --- Any thread but the audio thread ------------------------------------------------------------
    // Offers `phrase` for the next preview; frees what the audio thread let go of, and an offer it
    // had not taken.
    void offer (std::unique_ptr<PreviewedPhrase> phrase) noexcept;

    // --- Host thread, no block running --------------------------------------------------------------
    void clear() noexcept;

    // --- Audio thread -------------------------------------------------------------------------------
    // Only while no preview plays: takes the phrase offered, once the last one let go of has been
    // freed, and returns it; nullptr when none was taken.
    const PreviewedPhrase* takeOffered() noexcept;
    bool hasOffer() const noexcept { return offered.load() != nullptr; }
    const PreviewedPhrase* inHand() const noexcept { return current; }

private:
    std::atomic<PreviewedPhrase*> offered { nullptr }; // the window writes; the audio thread takes it
    std::atomic<PreviewedPhrase*> retired { nullptr }; // the audio thread leaves one; offers and clears free it
    PreviewedPhrase* current = nullptr;                // the audio thread's
};
} // namespace qvn::engine
