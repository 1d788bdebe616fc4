// The swell's low and high cut, measured: an impulse goes through applyCutFilters and the
// magnitude of its response is read at chosen frequencies.
#include "engine/dsp/CutFilters.h"
#include "support/StoredFingerprints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
constexpr double rate = 48000.0;
constexpr int length = 1 << 16;

struct Cuts
{
    bool lowOn;
    double lowHz;
    int lowSlope;
    bool highOn;
    double highHz;
    int highSlope;
};

juce::AudioBuffer<float> impulseThrough (const Cuts& cuts)
{
    using qvn::engine::CutSlope;
    const qvn::engine::CutFilter low { cuts.lowOn, cuts.lowHz, (CutSlope) cuts.lowSlope };
    const qvn::engine::CutFilter high { cuts.highOn, cuts.highHz, (CutSlope) cuts.highSlope };

    juce::AudioBuffer<float> buffer (2, length);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, 1.0f);
    qvn::engine::applyCutFilters (buffer, length, low, high, rate);
    return buffer;
}

// |H(f)| in dB from the impulse response, by a direct Fourier sum at f.
double magnitudeDb (const juce::AudioBuffer<float>& response, int channel, double frequency)
{
    std::complex<double> sum;
    const double w = 2.0 * juce::MathConstants<double>::pi * frequency / rate;
    for (int n = 0; n < response.getNumSamples(); ++n)
        sum += (double) response.getSample (channel, n) * std::polar (1.0, -w * n);
    return 20.0 * std::log10 (std::abs (sum));
}

TEST (CutFilters, ResponseAtTheCutFrequency)
{
    struct Case
    {
        const char* name;
        Cuts cuts;
        double at;
        double expectedDb;
        double tolerance;
    };
    const Case cases[] = {
        { "low cut 100 Hz 12 dB/Oct", { true, 100, 1, false, 0, 0 }, 100, -3.01, 0.05 },
        { "high cut 10 kHz 18 dB/Oct", { false, 0, 0, true, 10000, 2 }, 10000, -6.02, 0.1 },
        { "low cut 100 Hz 6 dB/Oct", { true, 100, 0, false, 0, 0 }, 100, -3.01, 0.05 },
        { "passband of a low cut", { true, 100, 2, false, 0, 0 }, 2000, 0.0, 0.05 },
        { "passband of a high cut", { false, 0, 0, true, 10000, 1 }, 200, 0.0, 0.05 },
        { "both: the band between", { true, 100, 1, true, 10000, 1 }, 1000, 0.0, 0.1 },
        // Clamped up to 10 Hz (single-precision coefficients put it a little off there).
        { "below the range: clamped", { true, 2, 1, false, 0, 0 }, 10, -3.01, 0.5 },
    };
    for (const auto& c : cases)
    {
        const auto response = impulseThrough (c.cuts);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (magnitudeDb (response, ch, c.at), c.expectedDb, c.tolerance) << c.name << ", channel " << ch;
    }
}

TEST (CutFilters, SlopesFarFromTheCut)
{
    // Attenuation gained per octave, one octave further away, 3 to 4 octaves from the cut.
    struct Case
    {
        bool lowCut;
        int slope;
        double expectedDbPerOctave;
    };
    const Case cases[] = {
        { true, 0, 6.0 },  { true, 1, 12.0 },  { true, 2, 18.0 },
        { false, 0, 6.0 }, { false, 1, 12.0 }, { false, 2, 18.0 },
    };
    for (const auto& c : cases)
    {
        const Cuts cuts =
            c.lowCut ? Cuts { true, 400, c.slope, false, 0, 0 } : Cuts { false, 0, 0, true, 1000, c.slope };
        const auto response = impulseThrough (cuts);
        const double nearF = c.lowCut ? 50.0 : 4000.0;
        const double farF = c.lowCut ? 25.0 : 8000.0;
        const double perOctave = magnitudeDb (response, 0, nearF) - magnitudeDb (response, 0, farF);
        // The bilinear transform steepens a high cut as it nears Nyquist.
        EXPECT_NEAR (perOctave, c.expectedDbPerOctave, c.lowCut ? 0.5 : 2.0)
            << (c.lowCut ? "low" : "high") << " cut, slope " << c.slope;
    }
}

TEST (CutFilters, BothOffLeavesTheBufferUntouched)
{
    juce::AudioBuffer<float> buffer (1, 64);
    buffer.clear();
    const qvn::engine::CutFilter off {};
    qvn::engine::applyCutFilters (buffer, 64, off, off, rate);
    EXPECT_TRUE (buffer.hasBeenCleared());

    buffer.setSample (0, 5, 0.5f);
    qvn::engine::applyCutFilters (buffer, 64, off, off, rate);
    EXPECT_EQ (buffer.getSample (0, 5), 0.5f);
}
// Every slope of both cuts on a stereo noise, against fingerprints of what the filters made before
// their sections were run in one pass: the same samples, so a reopened project's swell does not
// move. QVN_UPDATE_FIXTURES=1 writes the file instead (only when the filters are meant to change).
TEST (CutFilters, SameSamplesAsTheStoredFilters)
{
    using qvn::engine::CutSlope;
    constexpr int n = 48000;
    juce::AudioBuffer<float> noise (2, n);
    juce::Random random (5);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            noise.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

    juce::StringArray lines;
    for (int low = -1; low < 3; ++low)
        for (int high = -1; high < 3; ++high)
        {
            const qvn::engine::CutFilter lowCut { low >= 0, 180.0, (CutSlope) std::max (0, low) };
            const qvn::engine::CutFilter highCut { high >= 0, 7500.0, (CutSlope) std::max (0, high) };
            juce::AudioBuffer<float> filtered (noise);
            qvn::engine::applyCutFilters (filtered, n, lowCut, highCut, rate);
            juce::String line;
            line << "low " << low << " high " << high;
            for (int ch = 0; ch < 2; ++ch)
                line << " " << qvn::test::fingerprintText (filtered.getReadPointer (ch), n);
            lines.add (line);
        }

    const juce::File stored = juce::File (QVN_ENGINE_FIXTURES).getChildFile ("cut_filters.txt");
    if (! qvn::test::expectStoredLines (stored, lines))
        GTEST_SKIP() << "wrote " << stored.getFullPathName();
}
} // namespace
