#pragma once

#include "TakeStripGeometry.h"
#include "editor/widgets/ScaledView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

namespace qvn::core
{
class EngineAccess;
}

namespace qvn
{
// The whole take at a glance, over the swell view in Take mode: the recorded input's levels, each
// phrase as a numbered marker, its swell as a ramp rising into it, a switched-off phrase dimmed,
// and the phrase the swell view shows picked out. A click picks a phrase; a double-click, or a
// click on its number, switches its swell off or on (through the engine, not a parameter: the
// switches belong to the take and are saved with it).
class TakeStrip final : public qvn::ScaledView, public juce::TooltipClient
{
public:
    explicit TakeStrip (qvn::core::EngineAccess& engine);

    // Follows the engine: reads the take again when it changed, and repaints only then or when the
    // pick moved. For the editor's timer; returns whether it repainted.
    bool refresh();

    std::optional<int> selected() const noexcept { return selection; }
    // Picks phrase `index` (clamped to the take's), or none.
    void select (std::optional<int> index);
    // Picks the phrase `direction` (-1, +1) from the one picked; false when there is no take.
    bool step (int direction);
    // Switches phrase `index`'s swell off or on.
    void toggle (int index);
    // Called whenever the pick changes.
    std::function<void()> onSelectionChange;

    const std::vector<engine::TakePhraseView>& phrases() const noexcept { return shownPhrases; }
    takestrip::Hit hitTest (juce::Point<float> designPosition) const;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    juce::String getTooltip() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    takestrip::Span span() const;
    void paintLevels (juce::Graphics&, const takestrip::Layout&, const takestrip::Span&) const;
    void paintPhrases (juce::Graphics&, const takestrip::Layout&, const takestrip::Span&) const;

    qvn::core::EngineAccess& engine;
    int shownVersion = -1;
    bool shownTake = false;
    std::vector<engine::TakePhraseView> shownPhrases;
    std::vector<std::uint8_t> shownLevels;
    std::int64_t takeStartTL = 0;
    double sampleRate = 0.0;
    std::optional<int> selection;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TakeStrip)
};
} // namespace qvn
