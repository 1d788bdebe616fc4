/*
 * Draws the window's controls with JUCE's vector calls and supplies the fonts for their text. JUCE
 * calls the overrides while it paints or lays out a component, and each takes its sizes from the
 * bounds it is given. The small functions in theme and the unnamed namespace hold the shared
 * arithmetic and the two stroke shapes. The constructor installs the colour ids first, and some
 * drawing depends on them: buttons compare their colour with the default face, and knobs look up
 * their arc colour. Fonts are built through makeFont or inBundledTypeface, so the typeface does
 * not depend on the system.
 */
#include "LookAndFeel.h"

#include "BinaryData.h"
#include "Fonts.h"
#include "Palette.h"

#include <cmath>

namespace qvn
{
namespace theme
{
    // Takes the size of the sweep, not its direction: a negative value would give the minimum of
    // 12, so the knob passes the absolute value. A sweep of 1.2 radians gives 26 strokes; one of
    // 0.3 rounds to 7 and is raised to 12.
    int arcSegmentCount (float sweepRadians)
    {
        return std::max (12, juce::roundToInt (22.0f * sweepRadians));
    }

    float toggleDotDiameter (float buttonHeight)
    {
        // Leaves 2 pixels above and below on a short button: height 16 gives 12, height 24 stops
        // at 14. Below a height of 4 the result is 0, never negative.
        return std::max (0.0f, std::min (buttonHeight - 4.0f, 14.0f));
    }

    juce::Rectangle<float> insetBounds (int width, int height)
    {
        // The size shrinks by a whole pixel because both sides move in by half: 100 by 24 becomes
        // 99 by 23, with edges at 0.5 and 99.5 across. An empty component gives a size of zero,
        // not a negative one.
        return { 0.5f, 0.5f, (float) std::max (0, width - 1), (float) std::max (0, height - 1) };
    }
} // namespace theme

namespace
{
    // Angles are in radians, clockwise from twelve o'clock, the same convention as addCentredArc,
    // so ticks, arcs and pointer agree.
    juce::Point<float> onCircle (juce::Point<float> centre, float radius, float angle)
    {
        return centre.getPointOnCircumference (radius, angle);
    }

    // Callers pass the smaller angle first. The rounded ends reach half the thickness past both
    // angles.
    void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius, float from, float to, float thickness,
                    juce::Colour colour)
    {
        g.setColour (colour);

        // JUCE strokes nothing for a path of no length; with rounded ends it is a dot.
        if (std::abs (to - from) * radius < 0.01f)
        {
            // The angles all but coincide here, so the start point stands for both, and the dot is
            // as wide as the stroke would have been.
            g.fillEllipse (juce::Rectangle<float> (thickness, thickness).withCentre (onCircle (centre, radius, from)));
            return;
        }

        juce::Path arc;
        arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
        g.strokePath (arc, { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded });
    }

    void strokeSegment (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to, float thickness,
                        juce::Colour colour)
    {
        juce::Path line;
        line.startNewSubPath (from);
        line.lineTo (to);
        g.setColour (colour);
        g.strokePath (line, { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded });
    }
} // namespace

// The decoded image comes from JUCE's cache, so a second instance can share it instead of decoding
// the data again.
LookAndFeel::LookAndFeel()
    : LookAndFeel (juce::ImageCache::getFromMemory (BinaryData::knob_alu_png, BinaryData::knob_alu_pngSize))
{
}

LookAndFeel::LookAndFeel (juce::Image knobCap) : knobImage (std::move (knobCap))
{
    setColour (juce::ResizableWindow::backgroundColourId, bg);
    setColour (juce::Slider::textBoxTextColourId, accentHi);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    // Only the default: drawRotarySlider asks the slider for this id, so a knob that sets its own
    // colour overrides it.
    setColour (juce::Slider::rotarySliderFillColourId, accentHi);
    setColour (juce::Label::textColourId, text);
    setColour (juce::ComboBox::backgroundColourId, panelDark);
    setColour (juce::ComboBox::textColourId, text);
    setColour (juce::ComboBox::outlineColourId, stroke);
    setColour (juce::ComboBox::arrowColourId, accentHi);
    setColour (juce::PopupMenu::backgroundColourId, panel);
    setColour (juce::PopupMenu::textColourId, text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, accent);
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
    // drawButtonBackground recognises an ordinary button by this exact colour; change both
    // together.
    setColour (juce::TextButton::buttonColourId, panel);
    setColour (juce::TextButton::textColourOnId, text);
    setColour (juce::TextButton::textColourOffId, text);
    setColour (juce::ToggleButton::textColourId, text);
}

void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                        bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // A colour of zero ARGB counts as not set and falls back to the panel colour. Any other colour
    // that differs from the panel is treated as the button's own.
    const bool custom = backgroundColour.getARGB() != 0 && backgroundColour != panel;
    const auto base = custom ? backgroundColour : panel;

    auto fill = base;
    if (shouldDrawButtonAsDown)
        fill = base.darker (0.25f);
    else if (shouldDrawButtonAsHighlighted)
        fill = base.brighter (0.12f);

    const auto bounds = theme::insetBounds (button.getWidth(), button.getHeight());
    g.setColour (fill);
    g.fillRoundedRectangle (bounds, 6.0f);
    // A button with its own colour gets an outline derived from the current fill, so it brightens
    // and darkens with hover and press; the ordinary outline stays fixed.
    g.setColour (custom ? fill.brighter (0.3f) : stroke);
    g.drawRoundedRectangle (bounds, 6.0f, 1.2f);
}

void LookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                                    bool /*shouldDrawButtonAsDown*/)
{
    const bool on = button.getToggleState();
    const auto h = (float) button.getHeight();
    const auto d = theme::toggleDotDiameter (h);
    // The offset leaves room for the halo on the left. With d at 14 the centre is at 10.4, the
    // halo's outer edge ends at 20.9, and the text starts at 22.
    const auto dot = juce::Rectangle<float> (d, d).withCentre ({ 2.0f + 0.6f * d, h / 2.0f });

    g.setColour (on ? accentHi : stroke.darker (0.3f));
    g.fillEllipse (dot);

    if (on)
    {
        const auto haloSize = std::max (0.0f, d + 5.0f);
        g.setColour (accentHi.withAlpha ((juce::uint8) 0x59));
        g.drawEllipse (juce::Rectangle<float> (haloSize, haloSize).withCentre (dot.getCentre()), 2.0f);
    }

    // Hovering takes precedence over the on/off state for the text; the dot keeps showing the
    // state.
    if (shouldDrawButtonAsHighlighted)
        g.setColour (accentHi);
    else
        g.setColour (on ? text : textDim);

    g.setFont (makeFont (12.5f));
    const auto textX = d + 8.0f;
    g.drawText (button.getButtonText(),
                juce::Rectangle<float> (textX, 0.0f, std::max (0.0f, (float) button.getWidth() - textX), h),
                juce::Justification::centredLeft, false);
}

void LookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto bounds = theme::insetBounds (width, height);
    g.setColour (panelDark);
    g.fillRoundedRectangle (bounds, 5.0f);
    g.setColour (box.isMouseOver (false) ? accent : stroke);
    g.drawRoundedRectangle (bounds, 5.0f, 1.2f);

    // Drawn for a 24-pixel box and scaled with it, as the window is.
    const auto s = (float) height / 24.0f;
    const auto w = (float) width;
    const auto midY = (float) height / 2.0f;
    // The points are measured from the right edge, so the arrow stays there at any width. In a box
    // 100 by 24 it runs from (84, 10) down to (88, 14.4) and up to (92, 10).
    juce::Path chevron;
    chevron.startNewSubPath (w - 16.0f * s, midY - 2.0f * s);
    chevron.lineTo (w - 12.0f * s, midY + 2.4f * s);
    chevron.lineTo (w - 8.0f * s, midY - 2.0f * s);
    g.setColour (accentHi);
    g.strokePath (chevron, { 1.6f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded });

    // A box whose choice was changed since (the preset bar's settings) carries a dot before its arrow.
    if (box.getProperties()[theme::modifiedMarkProperty])
    {
        // Uses the arrow's colour, still set on the context. In a box 100 by 24 the dot spans 72.5
        // to 77.5; a box without the property skips it.
        const auto d = 5.0f * s;
        g.fillEllipse (w - 25.0f * s - d / 2.0f, midY - d / 2.0f, d, d);
    }
}

void LookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The text stops short of the dot and the arrow at every scale.
    const auto s = (float) box.getHeight() / 24.0f;
    // Must match the dot's position in drawComboBox: in a box 100 by 24 the label ends at 71, just
    // before the dot at 72.5.
    label.setBounds (1, 1, std::max (0, box.getWidth() - juce::roundToInt (30.0f * s)), box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

void LookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                    float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                    juce::Slider& slider)
{
    // The geometry below assumes a horizontal track with one thumb; other styles go to the base
    // class.
    if (style != juce::Slider::LinearHorizontal)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                                slider);
        return;
    }

    const auto left = (float) x;
    const auto cy = (float) y + (float) height / 2.0f;
    // Track and thumb follow the slider's height, so they scale with the window.
    const auto track = std::max (2.0f, 0.28f * (float) height);
    const auto thumb = std::max (6.0f, 0.78f * (float) height);

    g.setColour (stroke); // seen on the panels as on the window's background
    g.fillRoundedRectangle (left, cy - track / 2.0f, (float) width, track, track / 2.0f);
    g.setColour (accent);
    // sliderPos is a pixel position in the same coordinates as x, so the lit length is a
    // difference. At least one pixel is drawn, which also keeps the width positive.
    g.fillRoundedRectangle (left, cy - track / 2.0f, std::max (1.0f, sliderPos - left), track, track / 2.0f);
    g.setColour (slider.isEnabled() ? accentHi : textDim);
    g.fillEllipse (sliderPos - thumb / 2.0f, cy - thumb / 2.0f, thumb, thumb);
}

// Paints from back to front: bezel, ticks, track, value arc, cap, pointer. Later layers cover the
// edges of earlier ones, so the order matters. The radii derive from R: at 100 by 100, R is 48, r0
// about 34.3, the arc's radius ra about 41.1 and its thickness T about 5.8.
void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                                    float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const auto R = (float) std::min (width, height) / 2.0f - 2.0f;
    const juce::Point<float> centre { (float) x + (float) width / 2.0f, (float) y + (float) height / 2.0f };
    const auto r0 = R / 1.4f;
    const auto ra = 1.2f * r0;
    const auto T = std::max (0.17f * r0, 3.0f);
    // The angle of the current value, shared by the arc's end and the pointer so they cannot
    // disagree.
    const auto A = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    const bool enabled = slider.isEnabled();
    const auto cx = centre.x;
    const auto cy = centre.y;

    // Bezel: shadow, body, rim, a highlight along the top, five ticks.
    g.setColour (knob::shadow);
    g.fillEllipse (cx - R, cy - R + 2.0f, 2.0f * R, 2.0f * R);
    g.setGradientFill ({ knob::bezelTop, cx, cy - R, knob::bezelBottom, cx, cy + R, false });
    g.fillEllipse (cx - R, cy - R, 2.0f * R, 2.0f * R);
    g.setColour (knob::rim);
    g.drawEllipse (cx - R, cy - R, 2.0f * R, 2.0f * R, 1.4f);

    {
        juce::Path highlight;
        highlight.addCentredArc (cx, cy, R - 0.9f, R - 0.9f, 0.0f, -1.0f, 1.0f, true);
        g.setColour (knob::rimHighlight);
        g.strokePath (highlight, { 1.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt });
    }

    g.setColour (knob::tick);
    for (int k = 0; k <= 4; ++k)
    {
        // Five ticks divide the sweep into quarters, with the first and last at its two ends.
        const auto angle = rotaryStartAngle + (float) k * (rotaryEndAngle - rotaryStartAngle) / 4.0f;
        g.drawLine ({ onCircle (centre, R - 1.0f, angle), onCircle (centre, R - 7.0f, angle) }, 1.8f);
    }

    // Track and value arc.
    strokeArc (g, centre, ra, rotaryStartAngle, rotaryEndAngle, T, knob::track);

    const auto c = slider.findColour (juce::Slider::rotarySliderFillColourId);
    // A control on both sides of zero (Tone, Gap, Start) grows its arc from zero, so its centre
    // reads as "no change"; the others grow from their minimum.
    const bool bipolar = slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0;
    // Asking the slider for zero's proportion respects a skewed range, where zero need not sit in
    // proportion to the limits.
    const auto origin =
        bipolar
            ? rotaryStartAngle + (float) slider.valueToProportionOfLength (0.0) * (rotaryEndAngle - rotaryStartAngle)
            : rotaryStartAngle;
    const auto sweep = A - origin; // negative below zero

    // At the origin nothing is drawn over the track; without this test strokeArc would leave a dot
    // there.
    if (enabled && std::abs (sweep) > 0.0008f)
    {
        // Below zero A lies before the origin, so the pair is sorted for strokeArc.
        const auto lo = std::min (origin, A);
        const auto hi = std::max (origin, A);
        strokeArc (g, centre, ra, lo, hi, 1.55f * T, c.brighter (0.2f).withAlpha ((juce::uint8) 0x4c));

        // Dark at the origin, bright at the value.
        const auto dark = c.darker (1.4f);
        const auto bright = c.brighter (0.2f);
        const int n = theme::arcSegmentCount (std::abs (sweep));
        for (int i = 0; i < n; ++i)
        {
            // Steps from the origin towards the value, backwards when the sweep is negative. The
            // last stroke has the full bright colour, and each stroke's rounded end overlaps the
            // one before.
            const auto from = origin + sweep * (float) i / (float) n;
            const auto to = origin + sweep * (float) (i + 1) / (float) n;
            strokeArc (g, centre, ra, std::min (from, to), std::max (from, to), 0.78f * T,
                       dark.interpolatedWith (bright, (float) (i + 1) / (float) n));
        }

        // The shine covers the last 40 percent of the arc, towards the value. Shifted out by 0.2 T
        // and 0.22 T wide, it stays within the coloured stroke, whose outer edge is at 0.39 T.
        const auto glint = origin + 0.6f * sweep;
        strokeArc (g, centre, ra + 0.2f * T, std::min (glint, A), std::max (glint, A), 0.22f * T, knob::arcHighlight);
    }
    else if (! enabled)
    {
        // There is no minimum sweep here: at the origin strokeArc draws its dot in the dimmed
        // colour.
        strokeArc (g, centre, ra, std::min (origin, A), std::max (origin, A), 0.78f * T, textDim);
    }

    // Cap and pointer.
    g.setColour (knob::capShadow);
    // Slightly larger than the cap, 1.07 against 1.03 times r0, so a thin dark ring remains around
    // it.
    g.fillEllipse (juce::Rectangle<float> (2.14f * r0, 2.14f * r0).withCentre (centre));

    const auto k = 1.03f * r0;
    const juce::Rectangle<float> cap { cx - k, cy - k, 2.0f * k, 2.0f * k };
    if (knobImage.isValid())
        g.drawImage (knobImage, cap, juce::RectanglePlacement::stretchToFit);
    g.setColour (knob::capTint);
    g.fillEllipse (cap);

    const auto inner = onCircle (centre, 0.28f * r0, A);
    const auto outer = onCircle (centre, 0.94f * r0, A);
    // The rounded ends add half of this at the tip: at 100 by 100 the pointer reaches about 34.8,
    // inside the cap's radius of 35.3.
    const auto pw = std::max (0.15f * r0, 2.6f);
    const juce::Point<float> down { 0.0f, 1.0f };

    // The shadow is shifted down the screen, not along the pointer, so the light seems to come
    // from above at every angle. It must be drawn before the pointer.
    strokeSegment (g, inner + down, outer + down, pw + 1.6f, knob::pointerShadow);
    strokeSegment (g, inner, outer, pw, enabled ? c.brighter (0.4f) : textDim);
    if (enabled)
        strokeSegment (g, inner, outer, 0.3f * pw, knob::pointerGloss);
}

// Catches fonts made elsewhere by name. Only the weight is considered; the requested name and any
// italic style are ignored.
juce::Typeface::Ptr LookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    return bundledTypeface (font.isBold() ? FontStyle::bold : FontStyle::plain);
}

juce::Font LookAndFeel::getLabelFont (juce::Label& label)
{
    // A knob's value box scales with the knob: its text fills its height.
    if (dynamic_cast<juce::Slider*> (label.getParentComponent()) != nullptr)
        return makeFont ((float) label.getHeight());

    // Reached for a label without a parent too, since the cast then gives null. A combo box's
    // label keeps the height positionComboBoxText gave it.
    return inBundledTypeface (label.getFont());
}

juce::Font LookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    // Half the button's height, so a button's text scales with the window; a small button may ask
    // for a larger share.
    const auto share = (float) (double) button.getProperties().getWithDefault (theme::textShareProperty, 0.5);
    // With the default share a button 30 pixels high gets text of height 15.
    return makeFont ((float) buttonHeight * share);
}

juce::Font LookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // The base class's 16 pixels in a 24-pixel box, scaled with the box as the window scales.
    return makeFont ((float) box.getHeight() * (16.0f / 24.0f));
}

juce::Font LookAndFeel::getPopupMenuFont()
{
    // The base class is named explicitly, as an unqualified call would recurse. Only height and
    // boldness carry over; other attributes of the base font are dropped.
    return inBundledTypeface (juce::LookAndFeel_V4::getPopupMenuFont());
}

juce::Font LookAndFeel::getSliderPopupFont (juce::Slider& slider)
{
    return inBundledTypeface (juce::LookAndFeel_V4::getSliderPopupFont (slider));
}

// If the base font is bold, the bold typeface is picked, so the title keeps its weight.
juce::Font LookAndFeel::getAlertWindowTitleFont()
{
    return inBundledTypeface (juce::LookAndFeel_V4::getAlertWindowTitleFont());
}

juce::Font LookAndFeel::getAlertWindowMessageFont()
{
    return inBundledTypeface (juce::LookAndFeel_V4::getAlertWindowMessageFont());
}

juce::Font LookAndFeel::getAlertWindowFont()
{
    return inBundledTypeface (juce::LookAndFeel_V4::getAlertWindowFont());
}
} // namespace qvn
