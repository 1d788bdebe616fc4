#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>

namespace qvn::test
{
// 64-bit FNV-1a over the bit patterns of `n` samples: equal only for the very same samples.
inline std::uint64_t fingerprint (const float* samples, int n)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (int i = 0; i < n; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, samples + i, sizeof bits);
        for (int byte = 0; byte < 4; ++byte)
        {
            hash ^= (bits >> (8 * byte)) & 0xffu;
            hash *= 0x100000001b3ull;
        }
    }
    return hash;
}

inline juce::String fingerprintText (const float* samples, int n)
{
    return juce::String::toHexString ((juce::int64) fingerprint (samples, n));
}

// Expects `lines` to be the lines stored in `stored`, one by one. With QVN_UPDATE_FIXTURES=1 it
// writes them there instead (only for a change meant to alter the samples) and returns false, for
// the test to skip.
inline bool expectStoredLines (const juce::File& stored, const juce::StringArray& lines)
{
    if (juce::SystemStats::getEnvironmentVariable ("QVN_UPDATE_FIXTURES", {}) == "1")
    {
        EXPECT_TRUE (stored.replaceWithText (lines.joinIntoString ("\n") + "\n"));
        return false;
    }

    juce::StringArray expected;
    expected.addLines (stored.loadFileAsString());
    expected.removeEmptyStrings();
    EXPECT_EQ (expected.size(), lines.size()) << "missing or short: " << stored.getFullPathName();
    for (int i = 0; i < std::min (lines.size(), expected.size()); ++i)
        EXPECT_EQ (lines[i], expected[i]);
    return true;
}
} // namespace qvn::test
