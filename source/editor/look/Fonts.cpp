#include "Fonts.h"

#include "BinaryData.h"

namespace qvn
{
namespace
{
    struct BundledTypefaces
    {
        juce::Typeface::Ptr regular =
            juce::Typeface::createSystemTypefaceFor (BinaryData::InterRegular_otf, BinaryData::InterRegular_otfSize);
        juce::Typeface::Ptr bold =
            juce::Typeface::createSystemTypefaceFor (BinaryData::InterBold_otf, BinaryData::InterBold_otfSize);
    };

    const BundledTypefaces& typefaces()
    {
        static const BundledTypefaces loaded;
        return loaded;
    }
} // namespace

juce::Typeface::Ptr bundledTypeface (FontStyle style)
{
    return style == FontStyle::bold ? typefaces().bold : typefaces().regular;
}

juce::Font makeFont (float height, FontStyle style)
{
    // A font built on a typeface keeps it only while its style is untouched: the weight is chosen
    // by picking the typeface, never with setBold.
    return juce::Font (bundledTypeface (style)).withHeight (height);
}

juce::Font inBundledTypeface (const juce::Font& font)
{
    return makeFont (font.getHeight(), font.isBold() ? FontStyle::bold : FontStyle::plain);
}
} // namespace qvn
