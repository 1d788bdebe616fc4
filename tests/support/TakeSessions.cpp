/*
 * Drives a Timeline through recording a take and waiting for its swells. recordTake arms, plays
 * and stops the transport, then leaves the waiting to waitForTakeSwells, which polls the status
 * between silent blocks. Both waits put the play head back where they found it.
 */
#include "TakeSessions.h"

#include "core/Parameters.h"

namespace qvn::test
{
bool waitForTakeSwells (Timeline& timeline, int maxBlocks)
{
    // processUntil moves the play head on with each block, so its place is kept here and restored
    // whatever the outcome.
    const auto resting = timeline.playHead.timeInSamples;
    const bool done = timeline.processUntil (
        [&]
        {
            const auto s = timeline.status();
            return s.take && ! s.recording() && ! s.takeListening && ! s.takeRendering && s.takePhrases > 0;
        },
        maxBlocks);
    timeline.playHead.timeInSamples = resting;
    return done;
}

bool waitForNewTakeSwells (Timeline& timeline, int maxBlocks)
{
    const auto resting = timeline.playHead.timeInSamples;
    // Until the new render begins, the status can still describe the old swells as finished, and
    // waiting for those alone would return at once.
    const bool began = timeline.processUntil ([&] { return timeline.status().takeRendering; }, maxBlocks);
    timeline.playHead.timeInSamples = resting;
    return began && waitForTakeSwells (timeline, maxBlocks);
}

bool recordTake (Timeline& timeline, const juce::AudioBuffer<float>& take, std::int64_t startTL, int maxBlocks)
{
    timeline.set (params::ids::captureMode, 1.0);
    timeline.playHead.playing = true;
    timeline.press (engine::Command::arm);
    timeline.play (take, startTL);

    // The transport stops: the take ends with what it has.
    juce::AudioBuffer<float> block (std::max (timeline.inputs, timeline.outputs), timeline.blockSize);
    // One silent block with the play head stopped shows the processor the stop; playing is set
    // again for the wait.
    block.clear();
    timeline.playHead.playing = false;
    timeline.processOneBlock (block);
    timeline.playHead.playing = true;
    return waitForTakeSwells (timeline, maxBlocks);
}

juce::AudioBuffer<float> playSilence (Timeline& timeline, std::int64_t from, int length)
{
    juce::AudioBuffer<float> silence (std::max (timeline.inputs, timeline.outputs), length);
    silence.clear();
    return timeline.record (silence, from);
}
} // namespace qvn::test
