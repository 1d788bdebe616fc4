/*
 * Gives tests a table of the parameters the plug-in is expected to offer, one row each, with
 * identity, kind, range, default, unit and choice texts. The rows are built on the first call and
 * later calls hand out the same constant table by reference, so callers may keep that reference.
 * Nothing here reads the plug-in's own parameters; the comparison is left to the caller.
 */
#pragma once

#include <string>
#include <vector>

// The parameter set as the product defines it, written out independently of the code's own table
// so that a slip in either one shows up as a failing test.
namespace qvn::test
{
// An aggregate that the rows below fill by position, so moving or inserting a field shifts the
// values in every row.
struct ExpectedParameter
{
    std::string id;
    std::string name;
    enum class Kind
    {
        continuous,
        choice,
        toggle
    } kind;
    // For a choice these are indices into choices: the maximum is the number of choices less one,
    // and the default 2 of swellNote means "1/4". A toggle runs from 0 to 1.
    float minimum, maximum, step, skew, defaultValue;
    std::string label;
    std::vector<std::string> choices;
};

inline const std::vector<ExpectedParameter>& expectedParameters()
{
    using K = ExpectedParameter::Kind;
    // Used by both slope rows, where the default 1 picks "12 dB/Oct". The rows hold copies, so
    // this list may end with the call.
    const std::vector<std::string> slopes { "6 dB/Oct", "12 dB/Oct", "18 dB/Oct" };

    static const std::vector<ExpectedParameter> rows {
        { "sensitivity", "Sensitivity", K::continuous, 0, 100, 1, 1, 50, "%", {} },
        { "swellMs", "Length", K::continuous, 50, 12000, 1, 0.5f, 1500, "ms", {} },
        { "swellSync", "Swell Sync", K::choice, 0, 1, 1, 1, 0, "", { "ms", "Beat" } },
        { "swellNote", "Swell Note", K::choice, 0, 5, 1, 1, 2, "", { "1/1", "1/2", "1/4", "1/8", "1/16", "1/32" } },
        { "reverbType",
          "Reverb Type",
          K::choice,
          0,
          5,
          1,
          1,
          0,
          "",
          { "Plate", "Room", "Hall", "Chamber", "Space", "Cathedral" } },
        { "preDelayMs", "Pre-Delay", K::continuous, 0, 200, 1, 1, 0, "ms", {} },
        { "decaySec", "Decay", K::continuous, 0.1f, 10, 0.01f, 0.5f, 2.0f, "s", {} },
        { "reverbTone", "Tone", K::continuous, -100, 100, 1, 1, 0, "%", {} },
        { "srcMs", "Body", K::continuous, 50, 4000, 1, 0.5f, 1200, "ms", {} },
        { "lowCutOn", "Low Cut", K::toggle, 0, 1, 1, 1, 0, "", {} },
        { "lowCutHz", "Low Cut Freq.", K::continuous, 20, 500, 1, 0.4f, 100, "Hz", {} },
        { "lowCutSlope", "Low Cut Slope", K::choice, 0, 2, 1, 1, 1, "", slopes },
        { "highCutOn", "High Cut", K::toggle, 0, 1, 1, 1, 0, "", {} },
        { "highCutHz", "High Cut Freq.", K::continuous, 2000, 20000, 1, 0.4f, 10000, "Hz", {} },
        { "highCutSlope", "High Cut Slope", K::choice, 0, 2, 1, 1, 1, "", slopes },
        { "gapMs", "Gap", K::continuous, -500, 200, 1, 1, 0, "ms", {} },
        { "fadeShape", "Fade", K::choice, 0, 2, 1, 1, 0, "", { "Linear", "Exponential", "S-Curve" } },
        { "offsetMs", "Start", K::continuous, -400, 400, 1, 1, 0, "ms", {} },
        { "mode", "Mode", K::choice, 0, 1, 1, 1, 0, "", { "Swell + Word", "Swell Only" } },
        { "swellGainDb", "Level", K::continuous, -24, 12, 0.1f, 1, 0, "dB", {} },
        { "captureMode", "Capture Mode", K::choice, 0, 1, 1, 1, 0, "", { "Word", "Take" } },
        { "takeFit", "Fit", K::toggle, 0, 1, 1, 1, 0, "", {} },
    };
    return rows;
}
} // namespace qvn::test
