/*
 * Wraps a function that returns text in a read-only value and builds an accessibility handler
 * around it.
 */
#include "Accessibility.h"

namespace qvn
{
namespace
{
    class ReadOnlyText final : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit ReadOnlyText (std::function<juce::String()> valueToRead) : value (std::move (valueToRead)) {}

        bool isReadOnly() const override { return true; }
        // Calls the function on each read and keeps no copy, so the answer is current; whatever
        // the function captured has to live as long as the handler.
        juce::String getCurrentValueAsString() const override { return value(); }
        void setValueAsString (const juce::String&) override {}

    private:
        std::function<juce::String()> value;
    };
} // namespace

std::unique_ptr<juce::AccessibilityHandler> describedAs (juce::Component& component, juce::AccessibilityRole role,
                                                         std::function<juce::String()> currentValue)
{
    return std::make_unique<juce::AccessibilityHandler> (
        component, role, juce::AccessibilityActions(),
        juce::AccessibilityHandler::Interfaces { std::make_unique<ReadOnlyText> (std::move (currentValue)) });
}
} // namespace qvn
