// The rebuild thread and the hand-off of a finished capture to it.
#include "SwellRenderer.h"

#include "engine/dsp/FftConvolver.h"

#include <chrono>
#include <new>

namespace qvn::engine
{
namespace
{
    // How long the rebuild thread waits for a request before it gives back its work arrays: a
    // producer turning a knob, listening and turning it again renders without faulting them in.
    constexpr int restBeforeGivingBackMs = 10000;
} // namespace

SwellRenderer::SwellRenderer (const SharedValue<SwellSettings>& settings, const std::atomic<int>& generation)
    : settingsSource (settings),
      currentGeneration (generation)
{
}

SwellRenderer::~SwellRenderer()
{
    stopThread();
}

void SwellRenderer::prepare (double newSampleRate, int channels, int captureSamples, int swellSamples)
{
    sampleRate = newSampleRate;
    snapshot.samples.ensureSize (channels, captureSamples);
    snapshot.length = 0;
    ++snapshotContent;
    pending.samples.ensureSize (channels, swellSamples);
    pending.length = 0;
    response.prepare (sampleRate, channels);
    forgetKeptWork(); // the rate, the sizes or the files may have changed
}

void SwellRenderer::forgetKeptWork()
{
    response.forget();
    forgetTransforms();
}

void SwellRenderer::releaseScratch()
{
    clearSnapshot();
    pending.samples.clear();
    pending.length = 0;
    forgetTransforms();
}

void SwellRenderer::forgetTransforms()
{
    responseSpectra.clear();
    responseSpectra.shrink_to_fit();
    for (auto& scratch : scratches)
        scratch.release();
    releaseWorkArrays();
    forgetWet();
}

void SwellRenderer::releaseWorkArrays() noexcept
{
    searchWork.release();
    reversedSegment = SampleBuffer();
    fadeCurve = SampleBuffer();
}

void SwellRenderer::forgetWet()
{
    wetKey.reset();
    wordFound.reset();
    wet = SampleBuffer();
}

// --- The finished capture -------------------------------------------------------------------------

void SwellRenderer::tradeIn (SampleBuffer& recorded, int length, int generation, std::int64_t startTL) noexcept
{
    snapshot.generation = generation;
    snapshot.startTL = startTL;
    ++snapshotContent;
    snapshotGeneration = generation;
    if (length < 1)
    {
        // Nothing was recorded: nothing to render, and the buffers stay where they are.
        snapshot.length = 0;
        return;
    }

    // Trades the two buffers' storage: no samples are copied and nothing is allocated.
    swap (snapshot.samples, recorded);
    snapshot.length = std::min (length, snapshot.samples.getNumSamples());
}

bool SwellRenderer::tryTakeCapture (SampleBuffer& recorded, int length, int generation, std::int64_t startTL) noexcept
{
    // A render or a save may be reading the snapshot: the hand-off then waits for a later block.
    const BufferClaim::Attempt claim (snapshotClaim);
    if (! claim.succeeded())
        return false;

    tradeIn (recorded, length, generation, startTL);
    return true;
}

void SwellRenderer::takeCaptureWaiting (SampleBuffer& recorded, int length, int generation, std::int64_t startTL)
{
    const BufferClaim::Waiting claim (snapshotClaim);
    tradeIn (recorded, length, generation, startTL);
}

void SwellRenderer::clearSnapshot()
{
    const BufferClaim::Waiting claim (snapshotClaim);
    snapshot.length = 0;
    snapshot.samples.clear();
    ++snapshotContent;
}

std::optional<FoundWord> SwellRenderer::foundWord() const
{
    const BufferClaim::Waiting claim (snapshotClaim);
    if (wordFound && wordFound->snapshotContent == snapshotContent && wordFound->length == snapshot.length)
        return wordFound->word;
    return std::nullopt;
}

void SwellRenderer::rememberWord (const FoundWord& word)
{
    const BufferClaim::Waiting claim (snapshotClaim);
    wordFound = WordFound { snapshotContent, snapshot.length, word };
}

// --- The rebuild thread ---------------------------------------------------------------------------

void SwellRenderer::request()
{
    ++requests;
    if (busy.exchange (true))
    {
        again = true;
        return;
    }

    ++wakes;
    wake.signal();
}

void SwellRenderer::startThread()
{
    shouldExit = false;
    busy = false;
    resultReady = false;
    again = false;
    // A stop that signalled a thread which had not reached its wait yet leaves the event set; the
    // new thread would otherwise start with a render nobody asked for.
    wake.reset();
    thread = std::thread ([this] { loop(); });
}

void SwellRenderer::stopThread()
{
    if (! thread.joinable())
        return;

    shouldExit = true;
    resultReady = false;
    wake.signal();
    thread.join();
}

void SwellRenderer::loop()
{
    while (! shouldExit)
    {
        // At rest, the arrays only a render works in go back to the system (for a long capture,
        // megabytes); edits in a row keep them, the first after a rest maps them anew.
        if (! wake.wait (restBeforeGivingBackMs))
        {
            releaseWorkArrays();
            wake.wait();
        }
        if (shouldExit)
            return;

        do
        {
            again = false;
            const int generation = snapshotGeneration.load();
            renderingOnThread = true;
            const bool finished = render();
            renderingOnThread = false;
            lastSuperseded = ! finished;

            if (finished && currentGeneration.load() == generation)
            {
                resultGeneration = generation;
                resultReady = true;

                // The audio thread owns the swap; wait until it has taken the swell.
                while (resultReady && ! shouldExit)
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        } while (again && ! shouldExit);

        busy = false;

        // A request that arrived during the last pass above is served by another round.
        if (again && ! shouldExit)
        {
            if (busy.exchange (true))
                again = true;
            else
                wake.signal();
        }
    }
}

void SwellRenderer::renderNow()
{
    render();
}

bool SwellRenderer::render()
{
    try
    {
        return renderSwell (settingsSource.load());
    }
    catch (const std::bad_alloc&)
    {
        // Too little memory for the render's work arrays: publish no swell rather than a partial one.
        pending.length = 0;
        return true;
    }
}
} // namespace qvn::engine
