/*
 * Checks the look-and-feel in two ways: two drawing rules are tested as plain numbers, and the
 * controls are tested as pictures. Each picture test renders several states of a control, joins
 * the images into one sheet with row and column, and passes that sheet to matchesSnapshot under a
 * name. Images come either from a real component that has the look-and-feel attached, or from
 * calling its draw methods directly. Components that are attached let go of the look-and-feel
 * before it is destroyed.
 */
#include "editor/look/LookAndFeel.h"
#include "editor/look/Palette.h"
#include "support/Snapshot.h"

#include <gtest/gtest.h>

namespace
{
using qvn::test::column;
using qvn::test::matchesSnapshot;
using qvn::test::row;

// A knob as the window has it: rotary, no text box, its own arc colour.
struct Knob
{
    explicit Knob (qvn::LookAndFeel& lnf, double value, bool enabled = true, int size = 94)
    {
        slider.setLookAndFeel (&lnf);
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        slider.setRange (0.0, 1.0);
        // The range is set first because setValue limits the value to the range in force. No
        // notification is sent, as nothing listens.
        slider.setValue (value, juce::dontSendNotification);
        slider.setColour (juce::Slider::rotarySliderFillColourId, qvn::knobTone);
        slider.setEnabled (enabled);
        slider.setSize (size, size);
    }

    // The slider only refers to the look-and-feel, so the one passed in must outlive the Knob; the
    // reference is dropped here while both still exist.
    ~Knob() { slider.setLookAndFeel (nullptr); }

    juce::Slider slider;
};

juce::Image knobAt (qvn::LookAndFeel& lnf, double value, bool enabled = true, float scale = 1.0f)
{
    Knob knob (lnf, value, enabled);
    return qvn::test::snapshotOf (knob.slider, scale);
}

// Draws one control state straight through the look-and-feel, for states (hover, pressed) that a
// headless component cannot be put in.
template <typename Draw>
juce::Image drawn (int width, int height, Draw&& draw)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    // An opaque ground first, so that soft edges and translucent colours blend with the panel
    // colour and not with empty pixels.
    g.fillAll (qvn::panel);
    draw (g);
    return image;
}

// The count follows 22 × sweep with a floor of 12: a sweep of 0.5 gives 11 and is raised to 12,
// 0.6 gives 13.2 and becomes 13, 4.5 gives 99.
TEST (ThemeRules, KnobArcIsDrawnInAboutTwentyTwoSegmentsPerRadianAndNeverFewerThanTwelve)
{
    const struct
    {
        float sweep;
        int segments;
    } cases[] = { { 0.0f, 12 }, { 0.5f, 12 }, { 0.54f, 12 }, { 0.6f, 13 }, { 1.0f, 22 }, { 4.5f, 99 } };

    for (const auto& c : cases)
        EXPECT_EQ (qvn::theme::arcSegmentCount (c.sweep), c.segments) << "sweep " << c.sweep;
}

// The expected diameter is the height less 4, held between 0 and 14: 17 gives 13, 18 gives 14, 60
// stays at 14, and 2 gives 0, not a negative size.
TEST (ThemeRules, ToggleDotShrinksOnlyOnButtonsShorterThanEighteen)
{
    const struct
    {
        float height;
        float diameter;
    } cases[] = { { 2.0f, 0.0f },   { 10.0f, 6.0f },  { 17.0f, 13.0f },
                  { 18.0f, 14.0f }, { 24.0f, 14.0f }, { 60.0f, 14.0f } };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (qvn::theme::toggleDotDiameter (c.height), c.diameter) << "height " << c.height;
}

TEST (ThemeSnapshots, KnobAtMinimumMiddleAndMaximumEnabledAndDisabled)
{
    qvn::LookAndFeel lnf;
    const auto sheet =
        column ({ row ({ knobAt (lnf, 0.0), knobAt (lnf, 0.5), knobAt (lnf, 1.0) }),
                  row ({ knobAt (lnf, 0.0, false), knobAt (lnf, 0.5, false), knobAt (lnf, 1.0, false) }) });
    EXPECT_TRUE (matchesSnapshot (sheet, "knob_states"));
}

TEST (ThemeSnapshots, KnobWithoutItsCapImageAndAtScaleTwo)
{
    // A null image stands in for the cap, so this knob must draw without one.
    qvn::LookAndFeel noCap { juce::Image() };
    qvn::LookAndFeel lnf;
    const auto sheet = row ({ knobAt (noCap, 0.5), knobAt (lnf, 0.5, true, 2.0f) });
    EXPECT_TRUE (matchesSnapshot (sheet, "knob_no_cap_and_scale2"));
}

TEST (ThemeSnapshots, ButtonsInTheirStates)
{
    qvn::LookAndFeel lnf;
    juce::TextButton plain ("Reset"), record ("Capture");
    plain.setSize (86, 32);
    record.setSize (86, 32);
    // A colour set on the button itself is what findColour returns first, so the second row is
    // drawn in this one.
    record.setColour (juce::TextButton::buttonColourId, qvn::recRed);

    auto state = [&lnf] (juce::TextButton& button, bool highlighted, bool down)
    {
        return drawn (button.getWidth(), button.getHeight(),
                      [&] (juce::Graphics& g)
                      {
                          // Background before text, or the fill would cover the label.
                          lnf.drawButtonBackground (g, button, button.findColour (juce::TextButton::buttonColourId),
                                                    highlighted, down);
                          lnf.drawButtonText (g, button, highlighted, down);
                      });
    };

    // Normal, hovered, pressed, and pressed while hovered (pressed wins).
    const auto sheet = column ({ row ({ state (plain, false, false), state (plain, true, false),
                                        state (plain, false, true), state (plain, true, true) }),
                                 row ({ state (record, false, false), state (record, true, false),
                                        state (record, false, true), state (record, true, true) }) });
    EXPECT_TRUE (matchesSnapshot (sheet, "buttons"));
}

TEST (ThemeSnapshots, ToggleComboBoxAndLinearSliderInTheirStates)
{
    qvn::LookAndFeel lnf;

    // The state is passed as arguments, so the button needs no look-and-feel of its own. At height
    // 12 the dot rule above gives a diameter of 8 instead of 14.
    auto toggle = [&lnf] (bool on, bool highlighted, int height)
    {
        juce::ToggleButton button ("Low Cut");
        button.setToggleState (on, juce::dontSendNotification);
        button.setSize (110, height);
        return drawn (110, height, [&] (juce::Graphics& g) { lnf.drawToggleButton (g, button, highlighted, false); });
    };

    juce::ComboBox box;
    box.setLookAndFeel (&lnf);
    box.addItem ("Vocal Swell", 1);
    box.setSelectedId (1, juce::dontSendNotification);
    box.setSize (156, 24);

    auto slider = [&lnf] (double value, bool enabled)
    {
        juce::Slider s (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        s.setLookAndFeel (&lnf);
        s.setRange (0.0, 1.0);
        s.setValue (value, juce::dontSendNotification);
        s.setEnabled (enabled);
        s.setSize (160, 24);
        // Taken while the look-and-feel is still attached; once detached, the slider would paint
        // with the default one.
        auto image = qvn::test::snapshotOf (s);
        s.setLookAndFeel (nullptr);
        return image;
    };

    const auto sheet =
        column ({ row ({ toggle (false, false, 24), toggle (true, false, 24), toggle (true, true, 24),
                         toggle (true, false, 12) }),
                  row ({ qvn::test::snapshotOf (box), slider (0.0, true), slider (0.7, true), slider (0.7, false) }) });
    box.setLookAndFeel (nullptr);
    EXPECT_TRUE (matchesSnapshot (sheet, "toggle_combo_slider"));
}
} // namespace
