/*
 * Shows the recorded take as a strip and lets the mouse pick its phrases and switch their swells.
 * refresh() copies the take's phrases, levels, start and sample rate out of the engine, and
 * painting, hit tests and the spoken description work from those copies. Timeline positions become
 * design units through span() and the takestrip functions, which drawing and hit testing share.
 * The pick goes through select(), which clamps it and tells onSelectionChange; a switch goes
 * through toggle(), which changes the copy and the engine together.
 */
#include "TakeStrip.h"

#include "core/EngineAccess.h"
#include "editor/look/Fonts.h"
#include "editor/look/Palette.h"
#include "editor/widgets/Accessibility.h"

#include <cmath>

namespace qvn
{
namespace
{
    constexpr float cornerRadius = 6.0f;
    constexpr float badgeTextSize = 9.5f;
    // Speech spans some 40 dB: the square root of the level keeps its soft parts visible.
    float shownHeight (float level) noexcept
    {
        // Clamped first, so the root never sees a negative number. A level of 0.01, which is 40 dB
        // down, comes out as 0.1 and not as a hundredth of the height.
        return std::sqrt (std::clamp (level, 0.0f, 1.0f));
    }
} // namespace

TakeStrip::TakeStrip (qvn::core::EngineAccess& engineAccess) : engine (engineAccess)
{
    setTitle ("Take");
}

takestrip::Span TakeStrip::span() const
{
    // The stored levels give the take its length: if each covered 0.01 s, 100 of them at 48 kHz
    // would make 48000 samples. No levels give 0, which spanOf raises to one sample.
    const auto length =
        (std::int64_t) std::llround ((double) shownLevels.size() * engine::takeLevelSeconds * sampleRate);
    return takestrip::spanOf (takeStartTL, length, shownPhrases);
}

bool TakeStrip::refresh()
{
    const auto status = engine.status();
    // With no take before or now, the version is not compared, so a change of version alone causes
    // no repaint.
    if (status.take == shownTake && (! status.take || status.takeVersion == shownVersion))
        return false;

    // The copies are all replaced before select() runs below, since it clamps against shownPhrases
    // and its callback may read phrases().
    shownTake = status.take;
    shownVersion = status.takeVersion;
    shownPhrases = status.take ? engine.takePhrases() : std::vector<engine::TakePhraseView>();
    shownLevels = status.take ? engine.takeLevels() : std::vector<std::uint8_t>();
    takeStartTL = status.takeStartTL;
    sampleRate = status.sampleRate;

    // A take heard whole shows its first phrase below, until one is picked.
    if (shownPhrases.empty())
        select (std::nullopt);
    else if (! selection.has_value() && ! status.recording())
        select (0);
    else if (selection.has_value())
        select (*selection); // clamped to what the take has now
    repaint();
    return true;
}

void TakeStrip::select (std::optional<int> index)
{
    // A pick past either end lands on the end phrase: of 3 phrases, -1 becomes 0 and 5 becomes 2.
    // Without phrases any pick becomes none.
    if (index.has_value())
        index = shownPhrases.empty() ? std::nullopt
                                     : std::optional<int> (std::clamp (*index, 0, (int) shownPhrases.size() - 1));
    // Compared after the clamping, so a step beyond the last phrase, or a refresh that leaves the
    // pick alone, does not run the callback.
    if (index == selection)
        return;
    selection = index;
    repaint();
    if (onSelectionChange)
        onSelectionChange();
}

bool TakeStrip::step (int direction)
{
    if (! shownTake || shownPhrases.empty())
        return false;
    // With nothing picked, either direction starts at the first phrase. At the ends select() holds
    // the pick, and the result is still true.
    select (selection.has_value() ? *selection + direction : 0);
    return true;
}

void TakeStrip::toggle (int index)
{
    if (index < 0 || index >= (int) shownPhrases.size())
        return;
    // The copy is flipped here as well, so the repaint shows the new state without waiting for
    // refresh().
    auto& phrase = shownPhrases[(size_t) index];
    phrase.on = ! phrase.on;
    engine.setTakePhraseOn (index, phrase.on);
    repaint();
}

takestrip::Hit TakeStrip::hitTest (juce::Point<float> designPosition) const
{
    return takestrip::hitTest (designPosition, shownPhrases, span(),
                               takestrip::layoutFor (designWidth(), designHeight()));
}

void TakeStrip::mouseDown (const juce::MouseEvent& e)
{
    const auto hit = hitTest (toDesign (e.position));
    if (hit.kind == takestrip::Hit::Kind::none)
        return;
    select (hit.phrase);
    if (hit.kind == takestrip::Hit::Kind::badge)
        toggle (hit.phrase);
}

void TakeStrip::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Badges are left out: each press of a double-click has already reached mouseDown and switched
    // the swell there, so one here would be a third switch.
    if (const auto hit = hitTest (toDesign (e.position)); hit.kind == takestrip::Hit::Kind::phrase)
        toggle (hit.phrase);
}

void TakeStrip::mouseMove (const juce::MouseEvent& e)
{
    const bool over = hitTest (toDesign (e.position)).kind != takestrip::Hit::Kind::none;
    setMouseCursor (over ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

juce::String TakeStrip::getTooltip()
{
    if (shownPhrases.empty())
        return "The take: a swell rises into every phrase";
    return juce::String::fromUTF8 ("Click a phrase to show it below; double-click it, or click its number, to switch "
                                   "its swell off or on; \xe2\x86\x90 \xe2\x86\x92 step through the phrases");
}

std::unique_ptr<juce::AccessibilityHandler> TakeStrip::createAccessibilityHandler()
{
    return qvn::describedAs (*this, juce::AccessibilityRole::group,
                             [this]
                             {
                                 // Counted each time the text is asked for, so it follows the
                                 // current copies, for example "3 phrases, 2 with their swell;
                                 // phrase 1 shown".
                                 int on = 0;
                                 for (const auto& p : shownPhrases)
                                     on += p.on ? 1 : 0;
                                 auto said = juce::String ((int) shownPhrases.size()) + " phrases, " + juce::String (on)
                                             + " with their swell";
                                 if (selection.has_value())
                                     said += "; phrase " + juce::String (*selection + 1) + " shown";
                                 return said;
                             });
}

void TakeStrip::paint (juce::Graphics& g)
{
    drawInDesignUnits (g);
    const auto w = designWidth(), h = designHeight();
    g.setGradientFill ({ qvn::display, 0.0f, 0.0f, qvn::display.darker (0.07f), 0.0f, h, false });
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, cornerRadius);
    g.setColour (qvn::dispGrid);
    // Inset by half the 1.2 line width so the whole stroke stays inside the view; the max keeps a
    // tiny view from giving a negative size.
    g.drawRoundedRectangle (0.6f, 0.6f, std::max (0.0f, w - 1.2f), std::max (0.0f, h - 1.2f), cornerRadius, 1.2f);

    const auto layout = takestrip::layoutFor (w, h);
    if (! shownTake)
        return;
    const auto shownSpan = span();
    paintLevels (g, layout, shownSpan);
    paintPhrases (g, layout, shownSpan);
}

void TakeStrip::paintLevels (juce::Graphics& g, const takestrip::Layout& layout, const takestrip::Span& shown) const
{
    const auto& plot = layout.plot;
    const int columns = std::max (1, (int) std::floor (plot.getWidth()));
    const auto levels = takestrip::levelColumns (shownLevels, takeStartTL, sampleRate, shown, columns);
    const float mid = plot.getCentreY(), reach = plot.getHeight() * 0.45f, width = plot.getWidth() / (float) columns;
    g.setColour (qvn::dispText.withAlpha ((juce::uint8) 0x99));
    for (int c = 0; c < columns; ++c)
        if (levels[(size_t) c] > 0.0f)
        {
            // A sounding column is at least 0.6 units tall, so quiet input still shows, while a
            // level of 0 draws nothing. At full level the bar takes 90 % of the plot's height.
            const float half = std::max (0.3f, shownHeight (levels[(size_t) c]) * reach);
            g.fillRect (plot.getX() + (float) c * width, mid - half, width, 2.0f * half);
        }
}

void TakeStrip::paintPhrases (juce::Graphics& g, const takestrip::Layout& layout, const takestrip::Span& shown) const
{
    const auto& plot = layout.plot;
    const bool numbered = takestrip::badgesFit (shownPhrases, shown, layout);
    g.setFont (qvn::makeFont (badgeTextSize, qvn::FontStyle::bold));
    for (size_t k = 0; k < shownPhrases.size(); ++k)
    {
        const auto& p = shownPhrases[k];
        const bool picked = selection == (int) k;
        const float onset = takestrip::xOf (p.onsetTL, shown, plot);

        if (picked)
        {
            // Starts with the swell if there is one and it begins before the onset, else at the
            // onset; hitTest begins the phrase's stretch at the same place.
            const auto from = takestrip::xOf (
                std::min (p.onsetTL, p.swellEndTL > p.swellStartTL ? p.swellStartTL : p.onsetTL), shown, plot);
            g.setColour (qvn::accentHi.withAlpha ((juce::uint8) 0x30));
            g.fillRect (juce::Rectangle<float>::leftTopRightBottom (
                from, plot.getY(), std::max (from + 1.0f, takestrip::xOf (p.endTL, shown, plot)), plot.getBottom()));
        }

        if (p.swellEndTL > p.swellStartTL)
        {
            const float x0 = takestrip::xOf (p.swellStartTL, shown, plot);
            const float x1 = takestrip::xOf (p.swellEndTL, shown, plot);
            juce::Path ramp;
            ramp.startNewSubPath (x0, plot.getBottom());
            ramp.lineTo (x1, plot.getY() + 1.0f);
            ramp.lineTo (x1, plot.getBottom());
            ramp.closeSubPath();
            const auto colour = p.on ? qvn::accent : qvn::textDim;
            g.setColour (colour.withAlpha ((juce::uint8) (p.on ? 0x59 : 0x26)));
            g.fillPath (ramp);
            g.setColour (colour.withAlpha ((juce::uint8) (p.on ? 0xe6 : 0x59)));
            g.drawLine (x0, plot.getBottom(), x1, plot.getY() + 1.0f, 1.2f);
        }

        g.setColour ((p.on ? qvn::knobStart : qvn::textDim).withAlpha ((juce::uint8) (p.on ? 0xff : 0x80)));
        g.fillRect (onset - 0.6f, plot.getY(), 1.2f, plot.getHeight());

        const auto badge = takestrip::badgeAt (onset, layout);
        // A badge that would run past the row's right end is left out, which keeps the Fit
        // switch's room free. hitTest makes the same test, so a number that is not drawn cannot be
        // clicked.
        if (! numbered || badge.getRight() > layout.badges.getRight())
            continue;
        g.setColour (picked ? qvn::accent : (p.on ? qvn::display.brighter (0.2f) : qvn::display.darker (0.1f)));
        g.fillRoundedRectangle (badge, 3.0f);
        g.setColour (picked ? qvn::accent.darker (0.3f) : qvn::dispGrid);
        g.drawRoundedRectangle (badge.reduced (0.4f), 3.0f, 0.8f);
        g.setColour (picked ? juce::Colours::white : (p.on ? qvn::dispText : qvn::dispGrid));
        g.drawText (juce::String ((int) k + 1), badge, juce::Justification::centred, false);
        if (! p.on)
            g.drawLine (badge.getX() + 2.0f, badge.getCentreY(), badge.getRight() - 2.0f, badge.getCentreY(), 1.0f);
    }
}
} // namespace qvn
