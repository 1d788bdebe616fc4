#include "PhrasePreview.h"

namespace qvn::engine
{
PhrasePreview::~PhrasePreview()
{
    clear();
}

void PhrasePreview::offer (std::unique_ptr<PreviewedPhrase> phrase) noexcept
{
    // The new phrase first: one the audio thread lets go of meanwhile is freed just after, so the
    // slot for it is never left full with a phrase waiting behind it.
    delete offered.exchange (phrase.release());
    delete retired.exchange (nullptr);
}

void PhrasePreview::clear() noexcept
{
    delete offered.exchange (nullptr);
    delete retired.exchange (nullptr);
    delete current;
    current = nullptr;
}

const PreviewedPhrase* PhrasePreview::takeOffered() noexcept
{
    // Only a phrase taken out of the offer is looked at: an offer may free one still on offer.
    if (retired.load() != nullptr)
        return nullptr;
    auto* fresh = offered.exchange (nullptr);
    if (fresh == nullptr)
        return nullptr;
    if (current != nullptr)
        retired.store (current);
    current = fresh;
    return fresh;
}
} // namespace qvn::engine
