#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qvn
{
// A screen reader's view of a custom control: its role, and what it shows now as a read-only text
// value (its edits go through the parameters, which hosts expose on their own).
std::unique_ptr<juce::AccessibilityHandler> describedAs (juce::Component& component, juce::AccessibilityRole role,
                                                         std::function<juce::String()> currentValue);
} // namespace qvn
