/*
 * Splits the Turtle text at blank lines, rescales the scale point values of each block that has a
 * usable range, and joins the blocks again. A block is either rewritten in one go or returned
 * exactly as it came, and in a rewritten block the text around the numbers is copied through
 * unchanged.
 */
#include "PlainScalePoints.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <regex>
#include <vector>

namespace qvn::lv2
{
namespace
{
    // The number after `key` in a statement block ("lv2:maximum 5\t ;"), if there is one.
    std::optional<double> numberAfter (const std::string& block, const std::string& key)
    {
        // `key` becomes part of the regular expression as it stands, so it must hold no characters
        // with a special meaning there.
        const std::regex pattern (key + R"(\s+([-+0-9.eE]+))");
        std::smatch match;
        if (! std::regex_search (block, match, pattern))
            return std::nullopt;
        return std::stod (match[1].str());
    }

    std::string formatted (double value)
    {
        // Nine significant digits without trailing zeros, so 2.0 is written as "2".
        char text[32];
        std::snprintf (text, sizeof (text), "%.9g", value);
        return text;
    }

    std::string fixBlock (const std::string& block)
    {
        if (block.find ("lv2:scalePoint") == std::string::npos)
            return block;

        const auto minimum = numberAfter (block, "lv2:minimum");
        const auto maximum = numberAfter (block, "lv2:maximum");
        // Without both bounds, or with a maximum not above the minimum, there is no range to scale
        // into.
        if (! minimum || ! maximum || ! (*maximum > *minimum))
            return block;

        static const std::regex valuePattern (R"(rdf:value\s+([-+0-9.eE]+))");
        std::vector<std::smatch> values;
        for (auto it = std::sregex_iterator (block.begin(), block.end(), valuePattern); it != std::sregex_iterator();
             ++it)
        {
            const double value = std::stod ((*it)[1].str());
            // One value outside 0 to 1 settles it for the whole block, which is why all are
            // collected before any is rewritten.
            if (value < 0.0 || value > 1.0)
                return block; // already plain
            values.push_back (*it);
        }

        std::string fixed;
        std::size_t copiedUpTo = 0;
        for (const auto& match : values)
        {
            const double normalised = std::stod (match[1].str());
            // With a range of 0 to 3, 0.333333 gives 0.999999, which the rounding below turns into
            // 1.
            double plain = *minimum + normalised * (*maximum - *minimum);
            // Positions are written with float precision; a choice's values are whole numbers.
            if (std::abs (plain - std::round (plain)) < 1.0e-4)
                plain = std::round (plain);

            // Match positions count from the start of the original block, so they stay right
            // however much the new numbers differ in length.
            const auto start = (std::size_t) match.position (1);
            fixed.append (block, copiedUpTo, start - copiedUpTo);
            fixed += formatted (plain);
            copiedUpTo = start + (std::size_t) match.length (1);
        }
        fixed.append (block, copiedUpTo, std::string::npos);
        return fixed;
    }
} // namespace

std::string withPlainScalePoints (const std::string& ttl)
{
    // JUCE separates the subjects' statements with a blank line.
    std::string result;
    std::size_t start = 0;
    while (start < ttl.size())
    {
        auto end = ttl.find ("\n\n", start);
        // The blank line stays with the block before it, so joining the blocks loses nothing.
        end = end == std::string::npos ? ttl.size() : end + 2;
        result += fixBlock (ttl.substr (start, end - start));
        start = end;
    }
    return result;
}
} // namespace qvn::lv2
