// A real CLAP host's view of the built plug-in: Qtractor's own plug-in scanner, which runs without
// a display and describes each plug-in on a line: "CLAP|name|audio in:out|MIDI in:out|parameters:
// outputs|flags|file|index|id".
#include "core/Parameters.h"
#include "support/Subprocess.h"

#include <gtest/gtest.h>

namespace
{
constexpr const char* scanner = "/usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan";

TEST (Qtractor, ScansTheClapAsAHostSeesIt)
{
    ASSERT_TRUE (juce::File (scanner).existsAsFile()) << "scripts/bootstrap.sh installs qtractor";
    const auto ended =
        qvn::test::runCommand ({ "bash", "-c", juce::String ("echo \"CLAP:$1\" | ") + scanner, "scan", QVN_CLAP_FILE });
    ASSERT_TRUE (ended.exited()) << ended.describe();

    juce::StringArray fields;
    for (const auto& line : juce::StringArray::fromLines (ended.output))
        if (line.startsWith ("CLAP|"))
            fields = juce::StringArray::fromTokens (line, "|", "");
    ASSERT_GE (fields.size(), 7) << ended.output;
    EXPECT_EQ (fields[1], "Quorvane");
    EXPECT_EQ (fields[2], "2:2") << "audio inputs and outputs";
    EXPECT_EQ (fields[3], "0:0") << "no MIDI";
    EXPECT_EQ (fields[4], juce::String (qvn::params::numParameters) + ":0") << "parameters, outputs";
    EXPECT_TRUE (juce::StringArray::fromTokens (fields[5], ",", "").contains ("GUI")) << fields[5];
    EXPECT_EQ (fields[6], QVN_CLAP_FILE);
}
} // namespace
