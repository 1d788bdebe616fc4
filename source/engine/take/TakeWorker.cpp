#include "TakeWorker.h"

#include "TakeTape.h"
#include "engine/play/TakePlayer.h"

#include <chrono>

namespace qvn::engine
{
namespace
{
    // How often the worker looks at the tape and the settings when there is nothing to do.
    constexpr auto idlePoll = std::chrono::milliseconds (10);
    constexpr int readChunk = 4096;
    // The quiet between two phrases of a take.
    constexpr double minSilenceSeconds = 0.4;
} // namespace

TakeWorker::TakeWorker (TakeTape& t, TakePlayer& p, const SharedValue<SwellSettings>& settings)
    : tape (t),
      player (p),
      sharedSettings (settings)
{
    for (auto& on : phraseOn)
        on = true;
}

TakeWorker::~TakeWorker()
{
    stop();
}

void TakeWorker::start (double rate, int numChannels)
{
    stop();
    const bool sameShape = rate == sampleRate && std::max (1, numChannels) == channels;
    sampleRate = rate;
    channels = std::max (1, numChannels);
    {
        const std::lock_guard<std::mutex> guard (lock);
        listener.reset();
        current.rendering = false;
        if (! sameShape)
        {
            phrasesKept.clear();
            swells.clear();
            current = {};
            anythingRendered = false;
            renderer.reset();
        }
        handedOn.clear();
        handNeeded = true; // the player lost what it held
    }
    publishCounts();
    listening = false;
    shouldExit = false;
    thread = std::thread ([this] { loop(); });
}

void TakeWorker::stop()
{
    shouldExit = true;
    if (thread.joinable())
        thread.join();
    // What the audio thread let go of is freed here; what it still holds is the player's to clear.
    player.collectRetired();
}

void TakeWorker::publishCounts() noexcept
{
    phrasesHeard = current.phrases;
    swellsHanded = current.swells;
    renderingNow = current.rendering;
    fullNow = current.full;
    takeStartTL = current.startTL;
}

void TakeWorker::takeBegins (std::int64_t startTL) noexcept
{
    nextStartTL.store (startTL);
    listening = true;
}

TakeState TakeWorker::state() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return current;
}

std::vector<TakePhraseView> TakeWorker::phrases() const
{
    const std::lock_guard<std::mutex> guard (lock);
    std::vector<TakePhraseView> views;
    views.reserve (phrasesKept.size());
    for (size_t k = 0; k < phrasesKept.size(); ++k)
    {
        TakePhraseView view;
        view.onsetTL = current.startTL + phrasesKept[k].phrase.onset;
        view.endTL = current.startTL + phrasesKept[k].phrase.end;
        if (k < swells.size() && swells[k].length() > 0)
        {
            view.swellStartTL = current.startTL + swells[k].start;
            view.swellEndTL = current.startTL + swells[k].end();
        }
        view.on = phraseOn[k].load();
        views.push_back (view);
    }
    return views;
}

void TakeWorker::setPhraseOn (int index, bool on)
{
    if (index >= 0 && index < maxPhrases)
        phraseOn[(size_t) index] = on;
}

void TakeWorker::loop()
{
    while (! shouldExit.load())
    {
        listen();
        const auto settings = sharedSettings.load();
        const bool edited = anythingRendered && ! settings.rendersTakeLike (renderedWith);
        if (edited || swells.size() < phrasesKept.size())
            render (edited, settings);
        hand();
        player.collectRetired(); // freed here, off the audio thread
        std::this_thread::sleep_for (idlePoll);
    }
}

void TakeWorker::listen()
{
    juce::AudioBuffer<float> chunk (channels, readChunk);
    for (;;)
    {
        const auto reading = tape.read (chunk, readChunk);
        if (reading.newTake)
        {
            const auto settings = sharedSettings.load();
            const std::lock_guard<std::mutex> guard (lock);
            listener = std::make_unique<TakeListener> (
                PhraseSearch { sampleRate, settings.shape.sensitivity, minSilenceSeconds }, channels);
            phrasesKept.clear();
            swells.clear();
            handedOn.clear();
            current = {};
            current.startTL = nextStartTL.load();
            for (auto& on : phraseOn)
                on = true;
            handNeeded = true;
            publishCounts();
        }
        if (listener == nullptr)
            return;
        if (reading.samples > 0)
            listener->process (chunk.getArrayOfReadPointers(), reading.samples);
        if (reading.ended)
            listener->finish();

        auto ready = listener->takeReady();
        {
            const std::lock_guard<std::mutex> guard (lock);
            for (auto& phrase : ready)
            {
                if ((int) phrasesKept.size() >= maxPhrases)
                {
                    current.full = true;
                    break;
                }
                phrasesKept.push_back (std::move (phrase));
            }
            current.phrases = std::max ((int) phrasesKept.size(), std::min (maxPhrases, listener->phrasesFound()));
            current.length = listener->length();
            publishCounts();
        }
        if (reading.ended)
            listening = false;
        if (reading.samples < readChunk)
            return;
    }
}

void TakeWorker::render (bool everything, const SwellSettings& settings)
{
    if (renderer == nullptr)
        renderer = std::make_unique<PhraseSwellRenderer> (sampleRate, channels);
    {
        const std::lock_guard<std::mutex> guard (lock);
        current.rendering = true;
        publishCounts();
    }

    // Two at a time; an edit made meanwhile stops the render, and the next pass starts it again.
    std::vector<Rendered> made;
    const size_t first = everything ? 0 : swells.size();
    for (size_t k = first; k < phrasesKept.size();)
    {
        const auto batch = std::min<size_t> (2, phrasesKept.size() - k);
        std::vector<PhraseJob> jobs;
        for (size_t i = k; i < k + batch; ++i)
        {
            const auto& phrase = phrasesKept[i];
            const auto room =
                settings.takeLayout.fit && i > 0
                    ? fittedRoom (phrasesKept[i - 1].phrase, settings.takeLayout.shortestSwellSeconds, sampleRate)
                    : SwellRoom {};
            jobs.push_back ({ phrase.samples, phrase.excerpt.from, room });
        }
        for (auto& swell : renderer->renderAll (jobs, settings))
        {
            Rendered r;
            r.start = swell.start;
            if (swell.length() > 0)
                r.samples = std::make_shared<const juce::AudioBuffer<float>> (std::move (swell.samples));
            made.push_back (std::move (r));
        }
        k += batch;
        if (! sharedSettings.load().rendersTakeLike (settings) || shouldExit.load())
        {
            const std::lock_guard<std::mutex> guard (lock);
            current.rendering = false;
            publishCounts();
            return;
        }
    }

    const std::lock_guard<std::mutex> guard (lock);
    if (everything)
        swells.clear();
    for (auto& r : made)
        swells.push_back (std::move (r));
    renderedWith = settings;
    anythingRendered = true;
    current.rendering = false;
    handNeeded = true;
    publishCounts();
}

void TakeWorker::hand()
{
    std::vector<bool> on;
    for (size_t k = 0; k < swells.size(); ++k)
        on.push_back (phraseOn[k].load());
    if (! handNeeded && on == handedOn)
        return;

    std::vector<TakeSwells::Swell> placed;
    std::int64_t startTL = 0;
    {
        const std::lock_guard<std::mutex> guard (lock);
        startTL = current.startTL;
    }
    for (size_t k = 0; k < swells.size(); ++k)
        if (swells[k].length() > 0)
            placed.push_back ({ startTL + swells[k].start, swells[k].samples, (int) k, on[k] });
    const int count = (int) placed.size();
    player.offer (std::make_unique<TakeSwells> (std::move (placed))); // one not taken yet is freed here
    handedOn = on;
    handNeeded = false;
    const std::lock_guard<std::mutex> guard (lock);
    current.swells = count;
    publishCounts();
}
} // namespace qvn::engine
