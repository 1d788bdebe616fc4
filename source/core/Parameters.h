#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>

// The plug-in's host parameters: the only place where their identifiers, names, ranges,
// defaults, labels and choices are written down. Everything else names a parameter
// through the identifiers below.
namespace qvn::params
{
namespace ids
{
    inline constexpr const char* sensitivity = "sensitivity";
    inline constexpr const char* swellMs = "swellMs";
    inline constexpr const char* swellSync = "swellSync";
    inline constexpr const char* swellNote = "swellNote";
    inline constexpr const char* reverbType = "reverbType";
    inline constexpr const char* preDelayMs = "preDelayMs";
    inline constexpr const char* decaySec = "decaySec";
    inline constexpr const char* reverbTone = "reverbTone";
    inline constexpr const char* bodyMs = "srcMs"; // "Body": saved projects know it by this identifier
    inline constexpr const char* lowCutOn = "lowCutOn";
    inline constexpr const char* lowCutHz = "lowCutHz";
    inline constexpr const char* lowCutSlope = "lowCutSlope";
    inline constexpr const char* highCutOn = "highCutOn";
    inline constexpr const char* highCutHz = "highCutHz";
    inline constexpr const char* highCutSlope = "highCutSlope";
    inline constexpr const char* gapMs = "gapMs";
    inline constexpr const char* fadeShape = "fadeShape";
    inline constexpr const char* offsetMs = "offsetMs";
    inline constexpr const char* mode = "mode";
    inline constexpr const char* swellGainDb = "swellGainDb";
    inline constexpr const char* captureMode = "captureMode";
    inline constexpr const char* takeFit = "takeFit";
} // namespace ids

// Saved projects and presets are tied to these identifiers through this hint.
inline constexpr int versionHint = 1;

enum class Kind
{
    continuous, // juce::AudioParameterFloat
    choice,     // juce::AudioParameterChoice, value = zero-based index
    toggle      // juce::AudioParameterBool, value 0 or 1
};

inline constexpr int maxChoices = 6;

// How a parameter is saved with a project and in a preset.
enum class Saving
{
    always,
    // Written only when it differs from its default: a parameter added after projects and presets
    // were saved, so that one that never touched it saves the bytes it always did. Read as its
    // default from a project that does not hold it.
    whenSet,
    // As whenSet in a project, and never in a preset: how the next Capture records is no part of
    // a sound, and loading a preset leaves it as it is.
    whenSetNotInPresets,
};

struct Definition
{
    const char* id;
    const char* name;
    Kind kind;
    float minimum;      // choices: 0; toggles: 0
    float maximum;      // choices: count - 1; toggles: 1
    float step;         // continuous only
    float skew;         // continuous only; not symmetric
    float defaultValue; // denormalised: a value in its unit, an index, or 0/1
    const char* label;
    std::array<const char*, maxChoices> choices; // unused entries are nullptr
    // What the window's selector shows where a choice's name is too long for its segment; none:
    // the names themselves.
    std::array<const char*, maxChoices> shortChoices {};
    Saving saving = Saving::always;

    int numChoices() const noexcept
    {
        int n = 0;
        while (n < maxChoices && choices[(size_t) n] != nullptr)
            ++n;
        return n;
    }
};

inline constexpr std::array<const char*, maxChoices> noChoices {};
inline constexpr std::array<const char*, maxChoices> slopeChoices { "6 dB/Oct", "12 dB/Oct", "18 dB/Oct" };

// In host order.
inline constexpr std::array<Definition, 22> table { {
    { ids::sensitivity, "Sensitivity", Kind::continuous, 0.0f, 100.0f, 1.0f, 1.0f, 50.0f, "%", noChoices },
    { ids::swellMs, "Length", Kind::continuous, 50.0f, 12000.0f, 1.0f, 0.5f, 1500.0f, "ms", noChoices },
    { ids::swellSync, "Swell Sync", Kind::choice, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "", { "ms", "Beat" } },
    { ids::swellNote,
      "Swell Note",
      Kind::choice,
      0.0f,
      5.0f,
      1.0f,
      1.0f,
      2.0f,
      "",
      { "1/1", "1/2", "1/4", "1/8", "1/16", "1/32" } },
    { ids::reverbType,
      "Reverb Type",
      Kind::choice,
      0.0f,
      5.0f,
      1.0f,
      1.0f,
      0.0f,
      "",
      { "Plate", "Room", "Hall", "Chamber", "Space", "Cathedral" } },
    { ids::preDelayMs, "Pre-Delay", Kind::continuous, 0.0f, 200.0f, 1.0f, 1.0f, 0.0f, "ms", noChoices },
    { ids::decaySec, "Decay", Kind::continuous, 0.1f, 10.0f, 0.01f, 0.5f, 2.0f, "s", noChoices },
    { ids::reverbTone, "Tone", Kind::continuous, -100.0f, 100.0f, 1.0f, 1.0f, 0.0f, "%", noChoices },
    { ids::bodyMs, "Body", Kind::continuous, 50.0f, 4000.0f, 1.0f, 0.5f, 1200.0f, "ms", noChoices },
    { ids::lowCutOn, "Low Cut", Kind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "", noChoices },
    { ids::lowCutHz, "Low Cut Freq.", Kind::continuous, 20.0f, 500.0f, 1.0f, 0.4f, 100.0f, "Hz", noChoices },
    { ids::lowCutSlope, "Low Cut Slope", Kind::choice, 0.0f, 2.0f, 1.0f, 1.0f, 1.0f, "", slopeChoices },
    { ids::highCutOn, "High Cut", Kind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "", noChoices },
    { ids::highCutHz, "High Cut Freq.", Kind::continuous, 2000.0f, 20000.0f, 1.0f, 0.4f, 10000.0f, "Hz", noChoices },
    { ids::highCutSlope, "High Cut Slope", Kind::choice, 0.0f, 2.0f, 1.0f, 1.0f, 1.0f, "", slopeChoices },
    { ids::gapMs, "Gap", Kind::continuous, -500.0f, 200.0f, 1.0f, 1.0f, 0.0f, "ms", noChoices },
    { ids::fadeShape,
      "Fade",
      Kind::choice,
      0.0f,
      2.0f,
      1.0f,
      1.0f,
      0.0f,
      "",
      { "Linear", "Exponential", "S-Curve" },
      { "Linear", "Exp", "S-Curve" } },
    { ids::offsetMs, "Start", Kind::continuous, -400.0f, 400.0f, 1.0f, 1.0f, 0.0f, "ms", noChoices },
    { ids::mode, "Mode", Kind::choice, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "", { "Swell + Word", "Swell Only" } },
    { ids::swellGainDb, "Level", Kind::continuous, -24.0f, 12.0f, 0.1f, 1.0f, 0.0f, "dB", noChoices },
    // Added after the twenty above: projects, presets and automation of those stay as they were.
    { ids::captureMode,
      "Capture Mode",
      Kind::choice,
      0.0f,
      1.0f,
      1.0f,
      1.0f,
      0.0f,
      "",
      { "Word", "Take" },
      {},
      Saving::whenSetNotInPresets },
    { ids::takeFit, "Fit", Kind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "", noChoices, {}, Saving::whenSet },
} };

constexpr bool sameId (const char* a, const char* b) noexcept
{
    while (*a != 0 && *a == *b)
    {
        ++a;
        ++b;
    }
    return *a == *b;
}

constexpr size_t numParameters = table.size();

// The row of the parameter `id`; numParameters for an unknown id.
constexpr size_t indexOf (const char* id) noexcept
{
    for (size_t i = 0; i < table.size(); ++i)
        if (sameId (table[i].id, id))
            return i;
    return numParameters;
}

// The default of the parameter `id` (a value in its unit, an index, or 0/1); 0 for an unknown id.
constexpr float defaultValueOf (const char* id) noexcept
{
    const auto i = indexOf (id);
    return i < numParameters ? table[i].defaultValue : 0.0f;
}

constexpr const Definition& definitionOf (const char* id) noexcept
{
    return table[indexOf (id)];
}

// The row of the parameter `id`, found while compiling (`rowOf<ids::gapMs>()`): where a value is
// read in every audio block or window tick, no identifier is compared at run time.
template <const char* const& id>
constexpr size_t rowOf() noexcept
{
    constexpr size_t row = indexOf (id);
    static_assert (row < numParameters, "an identifier of the parameter table");
    return row;
}

// The names of a choice parameter's choices as the window shows them (the short ones where the
// table gives them), in order; none for a parameter without choices.
juce::StringArray shownChoices (const Definition& definition);

// The parameter's range as the host sees it: continuous values stepped and skewed; choices and
// switches in steps of one.
juce::NormalisableRange<float> rangeOf (const Definition& definition);

// The value the host's parameter takes for `value`: clamped to the range and snapped as the
// framework's float, choice and bool parameters snap (a plain value, an index or 0/1).
float legalValue (const Definition& definition, double value) noexcept;

// Makes every "value" in a parameter tree from outside (a project or a preset) one that the
// parameter can hold: clamped to its range and snapped; a value that is not a finite number is
// removed, so the parameter takes its default. Without it a "nan" would reach the audio thread,
// and an out-of-range value would be saved again although the parameter never held it.
void makeValuesLegal (juce::ValueTree& state);

// Where a parameter tree is saved.
enum class SavedIn
{
    project,
    preset,
};

// Whether `definition` at `value` is written into a save of `where` (see Saving).
bool isSaved (const Definition& definition, float value, SavedIn where) noexcept;

// The name of the root of the parameter tree, in projects and presets, and of each parameter's child.
inline constexpr const char* treeType = "PARAMETERS";
inline constexpr const char* parameterTag = "PARAM";

// The parameter tree with every parameter at its default, laid out as the host's parameters lay
// out theirs: a "PARAM" child with "id" and "value" per parameter, in the order of the identifiers.
juce::ValueTree defaultTree();
} // namespace qvn::params
