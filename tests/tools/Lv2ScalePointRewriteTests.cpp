// The build step that gives LV2 scale points their plain values, on statement blocks as JUCE's
// helper writes them.
#include "PlainScalePoints.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Builds a single parameter block closed by " .", labelling the values L0, L1 and so on. The tests
// compare whole strings, so the rewrite must keep labels and spacing as they are and touch only
// the values.
std::string choiceBlock (const std::string& maximum, const std::vector<std::string>& values)
{
    std::string block = "plug:reverbType\n\ta lv2:Parameter ;\n\trdfs:label \"Reverb Type\" ;\n\tlv2:default 0 ;\n"
                        "\tlv2:minimum 0 ;\n\tlv2:maximum "
                        + maximum
                        + "\t ;\n\tlv2:portProperty lv2:enumeration ;\n"
                          "\tlv2:scalePoint ";
    // The comma goes in front of each entry but the first, so the list has no trailing one.
    for (size_t i = 0; i < values.size(); ++i)
        block += (i != 0 ? ", " : "") + std::string ("[\n\t\trdfs:label \"L") + std::to_string (i)
                 + "\" ;\n\t\trdf:value " + values[i] + " ;\n\t]";
    return block + " .\n\n";
}

TEST (Lv2ScalePointRewrite, ScalePointsTakeThePlainValuesOfTheirRange)
{
    // Has no scale points and a minimum other than 0, so it must come back unchanged.
    const std::string continuous = "plug:decaySec\n\ta lv2:Parameter ;\n\tlv2:default 2 ;\n\tlv2:minimum 0.1 ;\n"
                                   "\tlv2:maximum 10 .\n\n";
    struct Case
    {
        const char* description;
        std::string input, expected;
    };
    // With a minimum of 0, position times maximum gives the plain value: 0.4 of 5 is 2, and 0.5 of
    // 2 is 1. Values that are already plain must not be scaled again, which would turn 5 into 25.
    const std::vector<Case> cases {
        { "six choices", choiceBlock ("5", { "0", "0.2", "0.4", "0.6", "0.8", "1" }),
          choiceBlock ("5", { "0", "1", "2", "3", "4", "5" }) },
        { "three choices, float positions", choiceBlock ("2", { "0", "0.5", "1" }),
          choiceBlock ("2", { "0", "1", "2" }) },
        { "a switch is already plain", choiceBlock ("1", { "0", "1" }), choiceBlock ("1", { "0", "1" }) },
        { "already plain: a second run changes nothing", choiceBlock ("5", { "0", "1", "2", "3", "4", "5" }),
          choiceBlock ("5", { "0", "1", "2", "3", "4", "5" }) },
        { "no scale points", continuous, continuous },
        { "only the block with scale points changes", continuous + choiceBlock ("2", { "0", "0.5", "1" }) + continuous,
          continuous + choiceBlock ("2", { "0", "1", "2" }) + continuous },
    };

    for (const auto& c : cases)
        EXPECT_EQ (qvn::lv2::withPlainScalePoints (c.input), c.expected) << c.description;
}
} // namespace
