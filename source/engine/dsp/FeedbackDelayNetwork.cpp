// The network runs in blocks. Every line is longer than a block plus the modulation's reach, so
// within a block no line reads a sample that the same block writes: all reads come first, then
// the damping, the mix and the writes. The work is laid out line by line across the block, where
// reads, taps, the mix and writes are plain loops the compiler vectorises; the two recurrences
// (each line's modulation and its damping) run on four lines at a time, in 4 × 4 tiles turned
// between the two layouts in registers. Each line's arithmetic keeps the order of a
// sample-by-sample loop, so the samples are exactly those of the plain per-sample form.
#include "FeedbackDelayNetwork.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace qvn::engine::network
{
namespace
{
    constexpr int maxBlock = 256;
    constexpr int resyncInterval = 256; // exact sin() and cos() of each modulation phase this often
    constexpr int lineHeadroom = 32;    // samples a line holds past its nominal delay, for the modulation
    constexpr double mixScale = 0.25;   // 1 / sqrt(16): the Hadamard matrix made orthonormal
    constexpr double strongTap = 0.85, weakTap = 0.3;
    constexpr double outputKeep = 0.18, outputTake = 0.82, outputGain = 0.45;

    // Four lines' values, or four samples of one line; the compiler maps it to the target's registers.
    typedef double Four __attribute__ ((vector_size (4 * sizeof (double))));
    constexpr int groupSize = 4;
    constexpr int numGroups = numLines / groupSize;

    Four loadFour (const double* p) noexcept
    {
        Four v;
        std::memcpy (&v, p, sizeof v);
        return v;
    }

    void storeFour (double* p, Four v) noexcept
    {
        std::memcpy (p, &v, sizeof v);
    }

    // tile[i][j] becomes tile[j][i].
    void transpose (Four (&tile)[groupSize]) noexcept
    {
        const Four t0 = __builtin_shufflevector (tile[0], tile[1], 0, 4, 2, 6);
        const Four t1 = __builtin_shufflevector (tile[0], tile[1], 1, 5, 3, 7);
        const Four t2 = __builtin_shufflevector (tile[2], tile[3], 0, 4, 2, 6);
        const Four t3 = __builtin_shufflevector (tile[2], tile[3], 1, 5, 3, 7);
        tile[0] = __builtin_shufflevector (t0, t2, 0, 1, 4, 5);
        tile[1] = __builtin_shufflevector (t1, t3, 0, 1, 4, 5);
        tile[2] = __builtin_shufflevector (t0, t2, 2, 3, 6, 7);
        tile[3] = __builtin_shufflevector (t1, t3, 2, 3, 6, 7);
    }

    // Each group's modulation: a rotation per sample stands in for a sine per line and sample.
    struct Modulators
    {
        Four phase[numGroups], increment[numGroups], stepCos[numGroups], stepSin[numGroups];
        Four sine[numGroups], cosine[numGroups];
    };

    class Network
    {
    public:
        Network (const Setup& s, bool firstChannel) : setup (s)
        {
            int total = 0;
            int shortest = setup.lineLengths[0];
            for (int k = 0; k < numLines; ++k)
            {
                const int length = setup.lineLengths[(size_t) k];
                shortest = std::min (shortest, length);
                nominal[(size_t) k] = length;
                ringLength[(size_t) k] = length + lineHeadroom;
                ringStart[(size_t) k] = total;
                total += ringLength[(size_t) k] + 1; // one guard sample mirrors the first
                position[(size_t) k] = 0;

                const int g = k / groupSize, j = k % groupSize;
                const double increment = setup.phaseIncrements[(size_t) k];
                modulators.phase[g][j] = (firstChannel ? 0.0 : 1.7) + 0.37 * k;
                modulators.increment[g][j] = increment;
                modulators.stepCos[g][j] = std::cos (increment);
                modulators.stepSin[g][j] = std::sin (increment);

                // Channel 0 takes lines 0-7 strongly, the other channels lines 8-15; odd lines inverted.
                const bool strong = firstChannel == (k < 8);
                taps[(size_t) k] = (strong ? strongTap : weakTap) * (k % 2 == 0 ? 1.0 : -1.0);
                writeGain[(size_t) k] = mixScale * setup.lineGains[(size_t) k];
            }
            rings.assign ((size_t) total, 0.0f);

            for (int j = 0; j < numDiffusers; ++j)
                diffusers[(size_t) j].assign ((size_t) setup.diffuserLengths[(size_t) j] + 1, 0.0f);

            // A block may not reach a sample it writes itself.
            const int reach = (int) std::ceil (setup.modulationDepth) + 2;
            block = setup.modulationDepth < lineHeadroom - 1 ? std::clamp (shortest - reach, 1, maxBlock) : 1;

            lines.assign ((size_t) numLines * maxBlock, 0.0);
            modulation.assign ((size_t) numLines * maxBlock, 0.0);
        }

        void render (float* output, int count)
        {
            for (int done = 0; done < count;)
            {
                const int n = std::min (block, count - done);
                modulate (done, n);
                for (int k = 0; k < numLines; ++k)
                    readLine (k, n);
                damp (n);
                tapAndMix (n);
                diffuseAndSmooth (done, n, output + done);
                for (int k = 0; k < numLines; ++k)
                    writeLine (k, n);
                done += n;
            }
        }

    private:
        double* row (std::vector<double>& v, int k) noexcept { return v.data() + (size_t) k * maxBlock; }

        // The impulse through the all-pass chain, and the output smoothed from the taps: two chains
        // of dependent steps, in one loop so that each runs in the other's waiting time.
        void diffuseAndSmooth (int first, int n, float* output) noexcept
        {
            const double g = setup.diffusion;
            for (int m = 0; m < n; ++m)
            {
                double x = first + m == 0 ? 1.0 : 0.0;
                for (int j = 0; j < numDiffusers; ++j)
                {
                    auto& d = diffusers[(size_t) j];
                    auto& slot = d[(size_t) diffuserPosition[(size_t) j]];
                    const double v = (double) slot - g * x;
                    slot = (float) (x + g * v);
                    x = v;
                    if (++diffuserPosition[(size_t) j] == (int) d.size())
                        diffuserPosition[(size_t) j] = 0;
                }
                diffused[(size_t) m] = x;

                smooth = outputKeep * smooth + outputTake * tapSum[(size_t) m];
                output[m] = (float) (outputGain * smooth);
            }
        }

        // Each line's modulation offset (depth × sine of its phase) for the block, line by line.
        void modulate (int first, int n) noexcept
        {
            // Local copies, so the recurrences stay in registers.
            Modulators s = modulators;
            const double depth = setup.modulationDepth;
            const auto step = [&s] (int g, int sample) noexcept
            {
                s.phase[g] += s.increment[g];
                if (sample % resyncInterval == 0)
                {
                    for (int j = 0; j < groupSize; ++j)
                    {
                        s.sine[g][j] = std::sin (s.phase[g][j]);
                        s.cosine[g][j] = std::cos (s.phase[g][j]);
                    }
                }
                else
                {
                    const Four next = s.sine[g] * s.stepCos[g] + s.cosine[g] * s.stepSin[g];
                    s.cosine[g] = s.cosine[g] * s.stepCos[g] - s.sine[g] * s.stepSin[g];
                    s.sine[g] = next;
                }
                return s.sine[g];
            };

            int m = 0;
            for (; m + groupSize <= n; m += groupSize)
                for (int g = 0; g < numGroups; ++g)
                {
                    Four tile[groupSize];
                    for (int i = 0; i < groupSize; ++i)
                        tile[i] = depth * step (g, first + m + i);
                    transpose (tile);
                    for (int j = 0; j < groupSize; ++j)
                        storeFour (row (modulation, g * groupSize + j) + m, tile[j]);
                }
            for (; m < n; ++m)
                for (int g = 0; g < numGroups; ++g)
                {
                    const Four offset = depth * step (g, first + m);
                    for (int j = 0; j < groupSize; ++j)
                        row (modulation, g * groupSize + j)[m] = offset[j];
                }

            modulators = s;
        }

        // Calls read (i, p) for each sample i of the block with the line's modulated read position p:
        // the write position less the nominal delay plus the modulation offset, wrapped into the ring.
        // Where the write position alone settles whether p wraps (nearly everywhere), the test is left
        // out; the sum is the same either way.
        template <typename Read>
        void forEachReadPosition (int k, int n, Read&& read) noexcept
        {
            const int ring = ringLength[(size_t) k], delay = nominal[(size_t) k];
            const double ringD = ring;
            const double* offset = row (modulation, k);
            const int reach = (int) std::ceil (setup.modulationDepth) + 1;
            const bool settled = delay > 2 * reach; // too short a line could also pass the ring's end

            for (int m = 0, written = position[(size_t) k]; m < n;)
            {
                const int count = std::min (n - m, ring - written);
                const double first = (double) (written - delay);
                const auto at = [&] (int i) noexcept { return (first + (double) (i - m)) + offset[i]; };

                // Samples m + i with written + i below delay - reach always wrap, from delay + reach on never.
                const int wrapsUntil = settled ? m + std::clamp (delay - reach - written, 0, count) : m;
                const int checkUntil = settled ? m + std::clamp (delay + reach - written, 0, count) : m + count;
                for (int i = m; i < wrapsUntil; ++i)
                    read (i, at (i) + ringD);
                for (int i = wrapsUntil; i < checkUntil; ++i)
                {
                    double p = at (i);
                    p = p < 0.0 ? p + ringD : p;
                    p = p >= ringD ? p - ringD : p;
                    read (i, p);
                }
                for (int i = checkUntil; i < m + count; ++i)
                    read (i, at (i));

                m += count;
                written = written + count == ring ? 0 : written + count;
            }
        }

        // The line's delayed samples for the block, read between two samples at the modulated delay.
        // The delay moves by far less than a sample per sample, so the read position nearly always
        // steps by exactly one across a block: the samples are read as one run, and only a block where
        // that turns out wrong (the position slipped a sample, or wrapped) is read again sample by sample.
        void readLine (int k, int n) noexcept
        {
            const float* samples = rings.data() + ringStart[(size_t) k];
            double* out = row (lines, k);

            int first = 0;
            forEachReadPosition (k, 1, [&first] (int, double p) { first = (int) p; });
            if (first + n <= ringLength[(size_t) k]) // the run's last pair ends on the guard sample at most
            {
                const float* run = samples + first;
                int stray = 0;
                forEachReadPosition (k, n,
                                     [&] (int i, double p)
                                     {
                                         const int index = (int) p;
                                         stray |= index ^ (first + i);
                                         const double a = run[i], b = run[i + 1];
                                         out[i] = a + (b - a) * (p - (double) index);
                                     });
                if (stray == 0)
                    return;
            }

            forEachReadPosition (k, n,
                                 [&] (int i, double p)
                                 {
                                     const int index = (int) p;
                                     const double a = samples[index], b = samples[index + 1];
                                     out[i] = a + (b - a) * (p - (double) index);
                                 });
        }

        // One-pole low-pass per line, carried across blocks.
        void damp (int n) noexcept
        {
            const double d = setup.damping, rest = 1.0 - setup.damping;
            Four y[numGroups];
            std::copy (std::begin (damped), std::end (damped), std::begin (y));

            int m = 0;
            for (; m + groupSize <= n; m += groupSize)
                for (int g = 0; g < numGroups; ++g)
                {
                    Four tile[groupSize];
                    for (int j = 0; j < groupSize; ++j)
                        tile[j] = loadFour (row (lines, g * groupSize + j) + m);
                    transpose (tile);
                    for (int i = 0; i < groupSize; ++i)
                        tile[i] = y[g] = d * y[g] + rest * tile[i];
                    transpose (tile);
                    for (int j = 0; j < groupSize; ++j)
                        storeFour (row (lines, g * groupSize + j) + m, tile[j]);
                }
            for (; m < n; ++m)
                for (int k = 0; k < numLines; ++k)
                {
                    double& x = row (lines, k)[m];
                    const double state = d * y[k / groupSize][k % groupSize] + rest * x;
                    y[k / groupSize][k % groupSize] = state;
                    x = state;
                }

            std::copy (std::begin (y), std::end (y), std::begin (damped));
        }

        // The output taps of the damped lines, then the lines mixed in place by the 16-point Hadamard
        // transform (Sylvester order, unscaled), block-wide.
        void tapAndMix (int n) noexcept
        {
            std::fill (tapSum.begin(), tapSum.begin() + n, 0.0);
            for (int k = 0; k < numLines; ++k)
            {
                const double* y = row (lines, k);
                const double t = taps[(size_t) k];
                for (int m = 0; m < n; ++m)
                    tapSum[(size_t) m] += t * y[m];
            }

            for (int half = 1; half < numLines; half *= 2)
                for (int i = 0; i < numLines; i += 2 * half)
                    for (int j = i; j < i + half; ++j)
                    {
                        double* a = row (lines, j);
                        double* b = row (lines, j + half);
                        for (int m = 0; m < n; ++m)
                        {
                            const double x = a[m], y = b[m];
                            a[m] = x + y;
                            b[m] = x - y;
                        }
                    }
        }

        void writeLine (int k, int n) noexcept
        {
            const int ring = ringLength[(size_t) k];
            float* samples = rings.data() + ringStart[(size_t) k];
            const double* mixed = row (lines, k);
            const double g = writeGain[(size_t) k];

            int at = position[(size_t) k];
            for (int m = 0; m < n;)
            {
                const int run = std::min (n - m, ring - at);
                for (int i = 0; i < run; ++i)
                    samples[at + i] = (float) (g * mixed[m + i] + diffused[(size_t) (m + i)]);
                if (at == 0)
                    samples[ring] = samples[0];
                m += run;
                at += run;
                if (at == ring)
                    at = 0;
            }
            position[(size_t) k] = at;
        }

        const Setup& setup;
        int block = 1;

        std::vector<float> rings; // every line's ring and its guard sample, one after another
        std::array<int, numLines> ringStart {}, ringLength {}, nominal {}, position {};
        std::array<std::vector<float>, numDiffusers> diffusers;
        std::array<int, numDiffusers> diffuserPosition {};

        Modulators modulators {};
        Four damped[numGroups] {};
        std::array<double, numLines> taps {}, writeGain {};
        double smooth = 0.0;

        // Block-wide work, line by line: the delayed samples, damped, then mixed; the modulation.
        std::vector<double> lines, modulation;
        std::array<double, maxBlock> diffused {}, tapSum {};
    };
} // namespace

// Built for AVX2 as well where the compiler can pick the version at load time (`flatten` puts the
// whole network into each version; GCC only, Clang does not combine the two); both make the same
// samples, the baseline one about three times slower.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__ELF__)
__attribute__ ((target_clones ("avx2", "default"), flatten))
#endif
void run (const Setup& setup, bool firstChannel, float* output, int count)
{
    Network (setup, firstChannel).render (output, count);
}
} // namespace qvn::engine::network
