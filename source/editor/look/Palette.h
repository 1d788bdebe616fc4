#pragma once

#include <juce_graphics/juce_graphics.h>

// Every colour of the window, and the only place one is written down. The editor and the views
// read these names; the look-and-feel also installs the main ones as JUCE colour ids.
namespace qvn
{
inline const juce::Colour bg { 0xff242322 };        // window background, top of its gradient
inline const juce::Colour bgDark { 0xff0f0f0e };    // bottom of the window's gradient
inline const juce::Colour panel { 0xff2b2b2f };     // panels (top), default button face, menus
inline const juce::Colour panelDark { 0xff1c1c1f }; // panels (bottom), combo face, tracks, unlit segments
inline const juce::Colour stroke { 0xff3a3a3c };    // outlines of panels, buttons, boxes and cells
inline const juce::Colour display { 0xffd2d3cf };   // the swell display and its handles
inline const juce::Colour dispGrid { 0xffa39e8f };  // grid, base line and pre-delay of the display
inline const juce::Colour dispText { 0xff5a564a };  // text and the waveform outside the body
inline const juce::Colour accent { 0xff3f93d6 };    // main blue: curves, lit segments, lights, nodes
inline const juce::Colour accentHi { 0xff74c3f8 };  // light blue: active toggles, thumbs, readouts
inline const juce::Colour accent2 { 0xffbf7a30 };   // orange: the reverb tail and its handles
inline const juce::Colour text { 0xffcbc8bf };
inline const juce::Colour textDim { 0xff86837b }; // secondary text, disabled controls
inline const juce::Colour recRed { 0xffbf3a32 };

// Arc colours of the eight knobs.
inline const juce::Colour knobTone { 0xffe0912e };
inline const juce::Colour knobLength { 0xff3f93d6 };
inline const juce::Colour knobDecay { 0xffe0912e };
inline const juce::Colour knobPre { 0xffe0912e };
inline const juce::Colour knobBody { 0xff3f93d6 };
inline const juce::Colour knobGap { 0xff3f93d6 };
inline const juce::Colour knobStart { 0xff3f93d6 }; // also the start marker of the swell display
inline const juce::Colour knobLevel { 0xffe0912e };

// The rotary knob's own shades, outside and inside its value arc.
namespace knob
{
    inline const juce::Colour shadow { 0x66000000 };
    inline const juce::Colour bezelTop { 0xff7e7f87 };
    inline const juce::Colour bezelBottom { 0xff1d1d22 };
    inline const juce::Colour rim { 0x99000000 };
    inline const juce::Colour rimHighlight { 0x4cffffff };
    inline const juce::Colour tick { 0xb20f0f11 };
    inline const juce::Colour track { 0xff26262a };
    inline const juce::Colour arcHighlight { 0x73ffffff };
    inline const juce::Colour capShadow { 0x80000000 };
    inline const juce::Colour capTint { 0x990e0f12 }; // darkens the aluminium image
    inline const juce::Colour pointerShadow { 0x8c000000 };
    inline const juce::Colour pointerGloss { 0x80ffffff };
} // namespace knob

// The filter panel's dark plot and its cells.
namespace filter
{
    inline const juce::Colour panelTop { 0xff232428 };
    inline const juce::Colour panelBottom { 0xff17181b };
    inline const juce::Colour plot { 0xff101114 }; // also the inside of the nodes
    inline const juce::Colour grid { 0x1affffff };
    inline const juce::Colour lightOff { 0xff3a3b40 };
    inline const juce::Colour slopeBox { 0xff26272b };
    inline const juce::Colour nodeOff { 0xff4a4b52 };
    inline const juce::Colour readoutBox { 0xe626272b };
} // namespace filter

// The swell display's own shades, on its light panel.
namespace swell
{
    inline const juce::Colour border { 0xff24241d };
    inline const juce::Colour tailDark { 0xff6e441a };  // the tail with the tone turned up (darker)
    inline const juce::Colour tailLight { 0xffd99a4e }; // and turned down
    inline const juce::Colour bodyBand { 0x1a3a382f };
    inline const juce::Colour bodyBandActive { 0x293a382f };
    inline const juce::Colour bodyLine { 0xff45433a };
    inline const juce::Colour bodyLineActive { 0xff2c2a22 };
    inline const juce::Colour waveformBody { 0xff3a382f }; // the word inside its body
    inline const juce::Colour tick { 0xb8000000 };         // second ticks and the length label
    inline const juce::Colour captionText { 0xf2ffffff };
} // namespace swell
} // namespace qvn
