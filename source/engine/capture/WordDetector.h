#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace qvn::engine
{
// Finds the first word in a running capture: the first 15 ms whose 5 ms level rises above both
// an absolute floor and a multiple of the quietest level heard so far, after at least 60 ms
// (in total) at or below that threshold. Once found, it asks to end the capture a "Body" time
// plus a short tail after the word's loudest point, but at most 2 s later than that.
//
// Audio thread only; one pass over the new samples per block with a running sum.
class WordDetector
{
public:
    // Sample counts and thresholds fixed for one capture.
    struct Constants
    {
        int window = 1;              // W: 5 ms level window
        int firstTest = 1;           // M: no test before 10 ms
        int quietNeeded = 1;         // Q: 60 ms at or below the threshold
        int loudNeeded = 1;          // H: 15 ms above it
        double absoluteFloor = 0.02; // F
        double floorRatio = 12.0;    // R
        int tailAfterWord = 0;       // E
        int extensionLimit = 0;      // extra room after detection while the level keeps peaking
    };

    static Constants makeConstants (double sampleRate, double sensitivityAmount, double bodySeconds) noexcept;

    enum class Result
    {
        keepRecording,
        endCapture
    };

    void reset() noexcept;
    void configure (const Constants& newConstants) noexcept { constants = newConstants; }
    const Constants& getConstants() const noexcept { return constants; }

    // Runs over capture samples [from, to). Reports the detection through `wordJustFound`.
    Result process (const juce::AudioBuffer<float>& capture, int from, int to, bool& wordJustFound) noexcept;

    // After a jump in the timeline the running level restarts from silence.
    void restartLevel() noexcept
    {
        levelSum = 0.0;
        loudRun = 0;
    }

    // The running capture has found its word.
    bool hasFoundWord() const noexcept { return wordFound; }

private:
    static float meanAbsolute (const juce::AudioBuffer<float>& capture, int index) noexcept;

    Constants constants;
    bool wordFound = false;
    int wordEndPos = 0;
    double levelSum = 0.0;
    double noiseFloor = 1e30;
    double wordPeak = 0.0;
    int loudRun = 0;
    int wordEndLimit = 0;
    int quietRun = 0;
    bool quietSeen = false;
};
} // namespace qvn::engine
