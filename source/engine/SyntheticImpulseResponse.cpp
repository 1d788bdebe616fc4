// The synthetic impulse response: a 16-line feedback delay network behind six all-pass diffusers,
// with a per-type character and seeded early reflections. Runs on the rebuild thread (and in
// prepare); computes in double precision and stores every buffer sample as a float.
#include "ImpulseResponse.h"

#include "BufferOps.h"
#include "EarlyReflections.h"
#include "ReverbTypes.h"

#include <cmath>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace
{
constexpr int numLines = 16;
constexpr int numDiffusers = 6;
constexpr std::array<int, numLines> lineBaseLengths { 1557, 1617, 1491, 1422, 1277, 1356, 1188, 1116,
                                                      1063, 997,  937,  887,  823,  773,  719,  673 };
constexpr std::array<int, numDiffusers> diffuserBaseLengths { 142, 107, 379, 277, 213, 167 };
constexpr double baseRate = 44100.0;
constexpr double twoPi = 6.283185307179586;
constexpr std::uint32_t earlyReflectionSeed = 0x5EED1234u;

// The 48-bit linear congruential source; its sequence runs on across channels within one build.
class Random48
{
public:
    explicit Random48 (std::uint64_t seed) noexcept : state (seed & mask) {}

    double next() noexcept
    {
        state = (state * 0x5DEECE66Dull + 11u) & mask;
        return (double) (std::uint32_t) (state >> 16) / 4294967296.0;
    }

private:
    static constexpr std::uint64_t mask = (1ull << 48) - 1;
    std::uint64_t state;
};

// In-place 16-point Hadamard transform in Sylvester order, unscaled: entry (i, j) of the matrix
// is (-1)^popcount(i & j).
void hadamard16 (std::array<double, numLines>& v) noexcept
{
    for (int half = 1; half < numLines; half *= 2)
        for (int i = 0; i < numLines; i += 2 * half)
            for (int j = i; j < i + half; ++j)
            {
                const double a = v[(size_t) j], b = v[(size_t) (j + half)];
                v[(size_t) j] = a + b;
                v[(size_t) (j + half)] = a - b;
            }
}

// sin(phase) for a phase that advances by a fixed step each sample: a rotation per sample, exact
// sin() every 256 steps so rounding cannot build up. 16 sines per sample would otherwise make
// up most of the synthesis time.
class SteppedSine
{
public:
    void start (double startPhase, double step) noexcept
    {
        phase = startPhase;
        increment = step;
        stepCos = std::cos (step);
        stepSin = std::sin (step);
        stepsToResync = 0;
    }

    // Advances the phase by one step and returns its sine.
    double next() noexcept
    {
        phase += increment;
        if (stepsToResync-- == 0)
        {
            sine = std::sin (phase);
            cosine = std::cos (phase);
            stepsToResync = 255;
        }
        else
        {
            const double s = sine * stepCos + cosine * stepSin;
            cosine = cosine * stepCos - sine * stepSin;
            sine = s;
        }
        return sine;
    }

private:
    double phase = 0.0, increment = 0.0, stepCos = 1.0, stepSin = 0.0;
    double sine = 0.0, cosine = 1.0;
    int stepsToResync = 0;
};

struct CircularLine
{
    std::vector<float> samples;
    int length = 0; // nominal delay in samples
    int position = 0;
};

// Everything one channel's run needs that does not change while it runs.
struct NetworkSetup
{
    std::array<int, numLines> lineLengths {};
    std::array<int, numDiffusers> diffuserLengths {};
    std::array<double, numLines> lineGains {};
    std::array<double, numLines> phaseIncrements {};
    double modulationDepth = 0.0;
    double damping = 0.0;
    double diffusion = 0.0;
};

void runNetwork (const NetworkSetup& setup, bool firstChannel, float* output, int count)
{
    std::array<CircularLine, numLines> lines;
    std::array<CircularLine, numDiffusers> diffusers;
    std::array<SteppedSine, numLines> modulators;
    std::array<double, numLines> damped {}, taps {}, mixed {};

    for (int k = 0; k < numLines; ++k)
    {
        auto& line = lines[(size_t) k];
        line.length = setup.lineLengths[(size_t) k];
        line.samples.assign ((size_t) line.length + 32, 0.0f);
        modulators[(size_t) k].start ((firstChannel ? 0.0 : 1.7) + 0.37 * k, setup.phaseIncrements[(size_t) k]);

        // Channel 0 takes lines 0-7 strongly, the other channels lines 8-15; odd lines inverted.
        const bool strong = firstChannel == (k < 8);
        taps[(size_t) k] = (strong ? 0.85 : 0.3) * (k % 2 == 0 ? 1.0 : -1.0);
    }

    for (int j = 0; j < numDiffusers; ++j)
        diffusers[(size_t) j].samples.assign ((size_t) setup.diffuserLengths[(size_t) j] + 1, 0.0f);

    double smooth = 0.0;
    const double damp = setup.damping, diffusion = setup.diffusion, depth = setup.modulationDepth;

    for (int n = 0; n < count; ++n)
    {
        double x = n == 0 ? 1.0 : 0.0;
        for (auto& diffuser : diffusers)
        {
            auto& slot = diffuser.samples[(size_t) diffuser.position];
            const double v = (double) slot - diffusion * x;
            slot = (float) (x + diffusion * v);
            x = v;
        }
        const double diffused = x;

        for (int k = 0; k < numLines; ++k)
        {
            auto& line = lines[(size_t) k];
            const double bufferLength = (double) line.samples.size();
            double p = line.position - line.length + depth * modulators[(size_t) k].next();
            while (p < 0.0)
                p += bufferLength;
            while (p >= bufferLength)
                p -= bufferLength;

            const int i = (int) p;
            const double f = p - i;
            const double a = line.samples[(size_t) i];
            const double b = line.samples[(size_t) i + 1 == line.samples.size() ? 0 : (size_t) i + 1];
            const double r = a + (b - a) * f;
            damped[(size_t) k] = damp * damped[(size_t) k] + (1.0 - damp) * r;
        }

        mixed = damped;
        hadamard16 (mixed);

        double tapSum = 0.0;
        for (int k = 0; k < numLines; ++k)
        {
            auto& line = lines[(size_t) k];
            line.samples[(size_t) line.position] =
                (float) (0.25 * setup.lineGains[(size_t) k] * mixed[(size_t) k] + diffused);
            if (++line.position == (int) line.samples.size())
                line.position = 0;
            tapSum += taps[(size_t) k] * damped[(size_t) k];
        }

        for (auto& diffuser : diffusers)
            if (++diffuser.position == (int) diffuser.samples.size())
                diffuser.position = 0;

        smooth = 0.18 * smooth + 0.82 * tapSum;
        output[n] = (float) (0.45 * smooth);
    }
}
// Each channel's network is independent of the others, so the channels after the first run on a
// helper thread while the calling thread runs the first; without a thread they run in turn.
void runNetworks (const NetworkSetup& setup, juce::AudioBuffer<float>& ir, int offset, int count)
{
    // The write pointers are taken here, on one thread: getWritePointer also marks the buffer as
    // not silent, and two threads doing that at once race on the flag.
    float* const* channelData = ir.getArrayOfWritePointers();
    const auto runChannels = [&] (int first, int last)
    {
        for (int ch = first; ch < last; ++ch)
            runNetwork (setup, ch == 0, channelData[ch] + offset, count);
    };

    const int channels = ir.getNumChannels();
    if (channels < 2)
    {
        runChannels (0, channels);
        return;
    }

    std::exception_ptr helperFailure;
    std::thread helper;
    try
    {
        helper = std::thread (
            [&]
            {
                try
                {
                    runChannels (1, channels);
                }
                catch (...)
                {
                    helperFailure = std::current_exception();
                }
            });
    }
    catch (const std::system_error&)
    {
        runChannels (0, channels);
        return;
    }

    std::exception_ptr ownFailure;
    try
    {
        runChannels (0, 1);
    }
    catch (...)
    {
        ownFailure = std::current_exception();
    }
    helper.join();

    if (ownFailure != nullptr)
        std::rethrow_exception (ownFailure);
    if (helperFailure != nullptr)
        std::rethrow_exception (helperFailure);
}
} // namespace

namespace qvn::engine
{
std::vector<EarlyReflection> earlyReflectionsFor (int type, double sampleRate, int preDelaySamples, int numChannels)
{
    const auto& row = reverbCharacters[(size_t) clampReverbType (type)];
    const int count = row.earlyCount;
    Random48 random (earlyReflectionSeed + (std::uint32_t) clampReverbType (type));

    std::vector<EarlyReflection> reflections;
    for (int ch = 0; ch < numChannels; ++ch)
        for (int k = 0; k < count; ++k)
        {
            // Both values are drawn even for a reflection that falls outside the response.
            const double r1 = random.next();
            const auto position =
                std::llround (((0.5 * r1 + k) * row.earlySpread + 0.004) * sampleRate) + preDelaySamples;
            const double r2 = random.next();
            reflections.push_back ({ ch, position, (2.0 * r2 - 1.0) * 0.6 * std::exp (-1.2 * k / count) });
        }
    return reflections;
}
} // namespace qvn::engine

namespace qvn::engine
{
ImpulseResponse::SyntheticInputs ImpulseResponse::syntheticInputs (const ReverbSettings& reverb,
                                                                   double swellSeconds) const noexcept
{
    SyntheticInputs inputs;
    inputs.type = clampReverbType ((int) reverb.type);
    const auto& row = reverbCharacters[(size_t) inputs.type];
    inputs.decay = reverb.decaySeconds;
    inputs.damping = juce::jlimit (0.0, 0.95, 0.4 * reverb.tone + row.damping);
    // A longer swell than the type's longest tail does not change the response.
    inputs.selectedTail = std::min (swellSeconds, reverbMaxTailSeconds[(size_t) inputs.type]);
    inputs.preDelaySamples = std::max (0, (int) std::lround (reverb.preDelaySeconds * sampleRate));
    inputs.sampleRate = sampleRate;
    inputs.maxLength = maxLength();
    inputs.channels = buffer.getNumChannels();
    return inputs;
}

void ImpulseResponse::runSynthetic (const SyntheticInputs& inputs)
{
    const int type = inputs.type;
    const auto& row = reverbCharacters[(size_t) type];
    const double sr = inputs.sampleRate;
    const double decay = inputs.decay;

    NetworkSetup setup;
    setup.damping = inputs.damping;
    setup.diffusion = row.diffusion;

    const double selectedTail = inputs.selectedTail;
    const double decayLength = decay * row.decayMul;
    const double tailSeconds = std::max (selectedTail, decayLength);

    const int tailSamples = std::max (1, (int) std::lround (tailSeconds * sr));
    const int preDelaySamples = inputs.preDelaySamples;
    builtLength = (int) std::min<std::int64_t> ((std::int64_t) tailSamples + preDelaySamples, maxLength());

    clearUnlessSilent (buffer);
    const int count = builtLength - preDelaySamples;
    if (count <= 0)
    {
        builtLength = std::min (preDelaySamples + 1, maxLength());
        return;
    }

    const double scale = sr / baseRate;
    for (int k = 0; k < numLines; ++k)
    {
        const int length = std::max (4, (int) std::lround (lineBaseLengths[(size_t) k] * scale * row.size));
        setup.lineLengths[(size_t) k] = length;
        // -60 dB after the tail time.
        setup.lineGains[(size_t) k] = std::pow (10.0, -3.0 * length / std::max (1.0, tailSeconds * sr));
        setup.phaseIncrements[(size_t) k] = twoPi * row.modRate * (0.80 + 0.03 * k) / sr;
    }

    for (int j = 0; j < numDiffusers; ++j)
        setup.diffuserLengths[(size_t) j] = std::max (1, (int) std::lround (diffuserBaseLengths[(size_t) j] * scale));

    setup.modulationDepth = row.modDepth
                            * std::min ({ 1.0, 2.5 / std::max (2.5, selectedTail),
                                          1.0 / std::max (1.0, tailSeconds / std::max (0.1, decayLength)) });

    const int channels = buffer.getNumChannels();
    runNetworks (setup, buffer, preDelaySamples, count);

    for (const auto& reflection : earlyReflectionsFor (type, sr, preDelaySamples, channels))
        if (reflection.position < builtLength)
        {
            float& sample = buffer.getWritePointer (reflection.channel)[reflection.position];
            sample = (float) ((double) sample + reflection.amplitude);
        }
}
} // namespace qvn::engine
