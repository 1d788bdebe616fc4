// Preset files as the core reads them: the parameter tree with every value made legal, and
// nothing at all from a file that is not a preset.
#include "core/PresetLibrary.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
TEST (PresetFile, ValuesAreMadeLegalAndForeignFilesGiveNothing)
{
    const juce::TemporaryFile temporary;
    const auto file = temporary.getFile();

    file.replaceWithText ("<PARAMETERS><PARAM id=\"decaySec\" value=\"99\"/><PARAM id=\"gapMs\" value=\"nan\"/>"
                          "<PARAM id=\"reverbType\" value=\"2.6\"/><CAPTURE channels=\"1\"/></PARAMETERS>");
    const auto tree = qvn::presets::readPreset (file);
    ASSERT_TRUE (tree.has_value());
    EXPECT_EQ ((double) tree->getChildWithProperty ("id", "decaySec").getProperty ("value"), 10.0);
    EXPECT_FALSE (tree->getChildWithProperty ("id", "gapMs").hasProperty ("value"));
    EXPECT_EQ ((double) tree->getChildWithProperty ("id", "reverbType").getProperty ("value"), 3.0);
    EXPECT_FALSE (tree->getChildWithName ("CAPTURE").isValid());

    for (const char* foreign : { "<PRESET><PARAM id=\"decaySec\" value=\"3\"/></PRESET>", "not xml", "" })
    {
        file.replaceWithText (foreign);
        EXPECT_FALSE (qvn::presets::readPreset (file).has_value()) << foreign;
    }
    EXPECT_FALSE (qvn::presets::readPreset (file.getSiblingFile ("missing.xml")).has_value());
}
} // namespace
