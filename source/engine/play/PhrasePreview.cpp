#include "PhrasePreview.h"

namespace qvn::engine
{
PhrasePreview::~PhrasePreview()
{
    clear();
}

void PhrasePreview::offer (std::unique_ptr<PreviewedPhrase> phrase) noexcept
{
    delete retired.exchange (nullptr);
    delete offered.exchange (phrase.release());
}

void PhrasePreview::clear() noexcept
{
    delete offered.exchange (nullptr);
    delete retired.exchange (nullptr);
    delete current;
    current = nullptr;
}

const PreviewedPhrase* PhrasePreview::take() noexcept
{
    // Only a phrase taken out of the offer is looked at: an offer may free one still on offer.
    if (retired.load() != nullptr)
        return current;
    if (auto* fresh = offered.exchange (nullptr))
    {
        if (current != nullptr)
            retired.store (current);
        current = fresh;
    }
    return current;
}
} // namespace qvn::engine
