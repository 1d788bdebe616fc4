#pragma once

#include <juce_graphics/juce_graphics.h>

// Text in the window is drawn in the typeface bundled with the plug-in, never in whatever the
// machine's font configuration finds: every machine draws the same glyphs, and a machine without
// fonts still shows its labels.
namespace qvn
{
enum class FontStyle
{
    plain,
    bold
};

// The one place a font is made from a height and a style (JUCE 8 would build a FontOptions here).
juce::Font makeFont (float height, FontStyle style = FontStyle::plain);

// The same height and weight as `font`, in the bundled typeface.
juce::Font inBundledTypeface (const juce::Font& font);

juce::Typeface::Ptr bundledTypeface (FontStyle style);
} // namespace qvn
