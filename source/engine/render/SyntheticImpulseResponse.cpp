// The synthetic impulse response: a 16-line feedback delay network behind six all-pass diffusers,
// with a per-type character and seeded early reflections. Runs on the rebuild thread (and in
// prepare); computes in double precision and stores every buffer sample as a float.
#include "ImpulseResponse.h"

#include "ReverbTypes.h"
#include "engine/dsp/EarlyReflections.h"
#include "engine/dsp/FeedbackDelayNetwork.h"
#include "engine/support/TwoCores.h"

#include <cmath>
#include <vector>

namespace
{
using qvn::engine::network::numDiffusers;
using qvn::engine::network::numLines;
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
    inputs.channels = buffer->getNumChannels();
    return inputs;
}

void ImpulseResponse::runSynthetic (const SyntheticInputs& inputs)
{
    const int type = inputs.type;
    const auto& row = reverbCharacters[(size_t) type];
    const double sr = inputs.sampleRate;
    const double decay = inputs.decay;

    network::Setup setup;
    setup.damping = inputs.damping;
    setup.diffusion = row.diffusion;

    const double selectedTail = inputs.selectedTail;
    const double decayLength = decay * row.decayMul;
    const double tailSeconds = std::max (selectedTail, decayLength);

    const int tailSamples = std::max (1, (int) std::lround (tailSeconds * sr));
    const int preDelaySamples = inputs.preDelaySamples;
    builtLength = (int) std::min<std::int64_t> ((std::int64_t) tailSamples + preDelaySamples, maxLength());

    auto& samples = ownSamples();
    silenceUpTo (std::min (preDelaySamples + 1, maxLength()));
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

    // Each channel's network is independent of the others.
    const int channels = samples.getNumChannels();
    // The write pointers are taken here, on one thread: getWritePointer also marks the buffer as
    // not silent, and two threads doing that at once race on the flag.
    float* const* channelData = samples.audio().getArrayOfWritePointers();
    onTwoCores (channels, [&] (int ch) { network::run (setup, ch == 0, channelData[ch] + preDelaySamples, count); });

    for (const auto& reflection : earlyReflectionsFor (type, sr, preDelaySamples, channels))
        if (reflection.position < builtLength)
        {
            float& sample = samples.getWritePointer (reflection.channel)[reflection.position];
            sample = (float) ((double) sample + reflection.amplitude);
        }
}
} // namespace qvn::engine
