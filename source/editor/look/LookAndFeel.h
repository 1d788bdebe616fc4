#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qvn
{
// Rules of the control drawing that a picture would not show clearly.
namespace theme
{
    // The value arc of a knob is drawn as short strokes whose colour runs from dark to bright:
    // at least 12, about 22 per radian of sweep.
    int arcSegmentCount (float sweepRadians);

    // Diameter of a toggle button's dot: 14, or less on a button shorter than 18.
    float toggleDotDiameter (float buttonHeight);

    // A component's bounds pulled in by half a pixel, so a 1-pixel outline lands on whole pixels.
    juce::Rectangle<float> insetBounds (int width, int height);

    // The property that sets a text button's text height as a share of its height (0.5 without it).
    inline constexpr const char* textShareProperty = "textShare";

    // The property that makes a combo box carry the changed-settings dot before its arrow.
    inline constexpr const char* modifiedMarkProperty = "modified";
} // namespace theme

// The window's look: its colours as JUCE colour ids, five drawing overrides (buttons, toggles,
// combo boxes, linear sliders and the rotary knob) and the bundled typeface for every text the
// base class draws.
class LookAndFeel final : public juce::LookAndFeel_V4
{
public:
    // With the aluminium knob cap compiled into the plug-in.
    LookAndFeel();
    // With another cap; an invalid image draws knobs with the dark tint alone.
    explicit LookAndFeel (juce::Image knobCap);

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    // Text the base class draws keeps its size and weight but takes the bundled typeface.
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
    juce::Font getLabelFont (juce::Label&) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getSliderPopupFont (juce::Slider&) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

private:
    juce::Image knobImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
};
} // namespace qvn
