/*
 * Tracks the mean absolute level over a sliding window and runs in two phases. Before detection it
 * lowers the noise floor, waits for enough quiet, then for an unbroken loud run; afterwards it
 * follows the peak and moves the capture's end with it. State carries over between process()
 * calls, so blocks must arrive in order, and reset() starts a new capture.
 */
#include "WordDetector.h"

namespace qvn::engine
{
WordDetector::Constants WordDetector::makeConstants (double sr, double sensitivityAmount, double bodySeconds) noexcept
{
    Constants c;
    c.window = std::max (1, (int) (sr * 0.005));
    c.firstTest = std::max (c.window, (int) (sr * 0.01));
    c.quietNeeded = std::max (1, (int) (sr * 0.06));
    c.loudNeeded = std::max (1, (int) (sr * 0.015));
    // Sensitivity 0 gives a floor of 0.02 and a ratio of 12; sensitivity 1 gives 0.001 and 2.5.
    c.absoluteFloor = 0.02 - 0.019 * sensitivityAmount;
    c.floorRatio = 12.0 - 9.5 * sensitivityAmount;
    c.tailAfterWord = (int) (bodySeconds * sr) + ((int) (sr * 0.05) + (int) (sr * 0.3));
    c.extensionLimit = (int) (2.0 * sr);
    return c;
}

void WordDetector::reset() noexcept
{
    wordFound = false;
    wordEndPos = 0;
    levelSum = 0.0;
    // Higher than a real level, so the first full window replaces it.
    noiseFloor = 1e30;
    wordPeak = 0.0;
    loudRun = 0;
    wordEndLimit = 0;
    quietRun = 0;
    quietSeen = false;
}

float WordDetector::meanAbsolute (const juce::AudioBuffer<float>& capture, int index) noexcept
{
    const int numChannels = capture.getNumChannels();
    float sum = 0.0f;
    for (int ch = 0; ch < numChannels; ++ch)
        sum += std::abs (capture.getReadPointer (ch)[index]);

    return sum / (float) std::max (1, numChannels);
}

WordDetector::Result WordDetector::process (const juce::AudioBuffer<float>& capture, int from, int to,
                                            bool& wordJustFound) noexcept
{
    wordJustFound = false;
    const int window = constants.window;

    for (int i = from; i < to; ++i)
    {
        levelSum += meanAbsolute (capture, i);
        // Drops the sample that just left the window, so the capture must still hold the `window`
        // samples before `from`.
        if (i >= window)
            levelSum -= meanAbsolute (capture, i - window);

        if (i < window - 1)
            continue;

        const double level = levelSum / window;

        if (! wordFound)
        {
            noiseFloor = std::min (noiseFloor, level);
            if (i < constants.firstTest)
                continue;

            // At sensitivity 0, a noise floor of 0.001 gives 0.012, so 0.02 applies; 0.003 gives
            // 0.036, which wins.
            const double threshold = std::max (constants.absoluteFloor, noiseFloor * constants.floorRatio);

            if (level <= threshold)
            {
                loudRun = 0;
                // Loud samples don't reset quietRun, so the quiet may come in pieces, while
                // loudRun restarts at each quiet sample.
                if (! quietSeen && ++quietRun >= constants.quietNeeded)
                    quietSeen = true;
            }
            else if (quietSeen && ++loudRun >= constants.loudNeeded)
            {
                wordFound = true;
                wordJustFound = true;
                wordPeak = level;
                wordEndPos = i + constants.tailAfterWord;
                wordEndLimit = i + constants.tailAfterWord + constants.extensionLimit;
            }

            continue;
        }

        if (level > wordPeak)
        {
            wordPeak = level;
            // Only a new peak postpones the end, and never past the limit fixed at detection.
            wordEndPos = std::min (wordEndLimit, i + constants.tailAfterWord);
        }

        if (i >= wordEndPos)
            return Result::endCapture;
    }

    return Result::keepRecording;
}
} // namespace qvn::engine
