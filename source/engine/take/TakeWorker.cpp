/*
 * Turns a recorded take into swells on a thread of its own. Each pass of the loop takes up a
 * requested forget or install, converts a take made at another rate or channel count, drains the
 * tape into phrases kept as encoded excerpts, renders swells that are lacking or out of date, and
 * offers the player a new set when one is due. `swells[k]` belongs to `kept[k]`, and `swells` is
 * the shorter while rendering lags behind. The worker changes this shared state under `lock`,
 * which the other threads' queries take too, and does its slow work outside it.
 */
#include "TakeWorker.h"

#include <algorithm>

#include "ExcerptCodec.h"
#include "TakeConversion.h"
#include "TakeTape.h"
#include "engine/play/TakePlayer.h"
#include "engine/support/TwoCores.h"

#include <chrono>

namespace qvn::engine
{
namespace
{
    // How often the worker looks at the tape and the settings when there is nothing to do.
    constexpr auto idlePoll = std::chrono::milliseconds (10);
    // A reading shorter than this tells `listen` that the tape has been drained for now.
    constexpr int readChunk = 4096;
    // What renders need only while they run is given back once no render has run for this long:
    // a producer who turns a knob, listens to the pass and turns it again renders without paying
    // to fault it all in anew each time.
    constexpr auto restBeforeGivingBack = std::chrono::seconds (10);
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
    // A std::thread destroyed while still joinable terminates the program, so it is joined first.
    stop();
}

void TakeWorker::start (double rate, int numChannels)
{
    // With the worker joined, the rate, the channel count and the state it reads without the lock
    // can be changed here.
    stop();
    numChannels = std::max (1, numChannels);
    const bool sameShape = rate == sampleRate && numChannels == channels;
    {
        const std::lock_guard<std::mutex> guard (lock);
        // `copyHeld` has to run before `kept` is cleared and before the new rate is stored, as it
        // reads both. An `original` already there is left alone, so losses do not add up: a take
        // recorded at 44100 and moved to 48000 and then 96000 is converted from 44100 both times.
        if (! sameShape && (! kept.empty() || original.has_value()))
        {
            // What plays was made at the old shape: converted from the take as recorded.
            if (! original.has_value())
                original = copyHeld();
            conversionNeeded = true;
            kept.clear();
            swells.clear();
            anythingRendered = false;
        }
        sampleRate = rate;
        channels = numChannels;
        // A take that was being heard is not resumed: `listen` gives up at a null listener until
        // the tape reports a new take. The renderer is built again at the next render, for the new
        // rate and channels.
        listener.reset();
        renderer.reset();
        current.rendering = false;
        handedOn.clear();
        handNeeded = true; // the player lost what it held
        publishCounts();
    }
    listening = false;
    // Cleared before the thread starts, or the loop could see the flag left by `stop` and return
    // at once.
    shouldExit = false;
    thread = std::thread ([this] { loop(); });
}

void TakeWorker::stop()
{
    // A render looks at this flag after each batch, so the join does not have to wait for a whole
    // take to be rendered. Calling `stop` again is harmless, as the thread is then no longer
    // joinable.
    shouldExit = true;
    if (thread.joinable())
        thread.join();
    // What the audio thread let go of is freed here; what it still holds is the player's to clear.
    player.collectRetired();
}

// Called with `lock` held, once the fields it copies are up to date. The version goes up with each
// call, whether or not a count has changed.
void TakeWorker::publishCounts() noexcept
{
    ++current.version;
    phrasesHeard = current.phrases;
    swellsHanded = current.swells;
    renderingNow = current.rendering;
    fullNow = current.full;
    takeStartTL = current.startTL;
    versionNow = current.version;
    handedNow = isHanded();
}

// Called with `lock` held. True once nothing is outstanding: no take to install or convert, an
// entry in `swells` for each kept phrase, no set owed to the player, and the last switch turned
// already handed over. A phrase that yields no swell has an entry too, so it does not hold this
// up.
bool TakeWorker::isHanded() const noexcept
{
    return ! installWaiting.has_value() && ! conversionNeeded && swells.size() == kept.size() && ! handNeeded
           && switchesHanded == switchesAsked.load();
}

// `listen` picks the position up when the tape reports the new take, so this has to come before
// the tape's `beginTake`; otherwise the take could be placed at the previous start. While
// `listening` is set, `copy` returns nothing.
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
    views.reserve (kept.size());
    for (size_t k = 0; k < kept.size(); ++k)
    {
        TakePhraseView view;
        view.onsetTL = current.startTL + kept[k].phrase.onset;
        view.endTL = current.startTL + kept[k].phrase.end;
        // A phrase not rendered yet, or rendered without a swell, leaves the view's swell range at
        // its defaults.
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

std::vector<TakeSwellsView::Placed> TakeWorker::swellsOn() const
{
    const std::lock_guard<std::mutex> guard (lock);
    // Empty rather than partial while anything is outstanding, so a caller does not get swells
    // that differ from the set offered to the player.
    if (! isHanded())
        return {};
    std::vector<TakeSwellsView::Placed> placed;
    for (size_t k = 0; k < swells.size(); ++k)
        if (swells[k].length() > 0 && phraseOn[k].load())
            placed.push_back ({ current.startTL + swells[k].start, swells[k].samples });
    return placed;
}

std::optional<TakeWorker::PhraseDetail> TakeWorker::detail (int index) const
{
    const std::lock_guard<std::mutex> guard (lock);
    if (index < 0 || (size_t) index >= kept.size())
        return std::nullopt;
    const auto& k = kept[(size_t) index];
    PhraseDetail d;
    d.excerpt = k.excerpt;
    d.excerptFromTL = current.startTL + k.excerptFrom;
    d.onsetTL = current.startTL + k.phrase.onset;
    d.version = current.version;
    // The excerpt is there as soon as the phrase is kept; the swell and word positions are filled
    // in once it has been rendered.
    if ((size_t) index < swells.size())
    {
        const auto& r = swells[(size_t) index];
        const auto toTimeline = [this] (std::optional<std::int64_t> p)
        { return p.has_value() ? std::optional<std::int64_t> (current.startTL + *p) : std::nullopt; };
        d.wordOnsetTL = toTimeline (r.wordOnset);
        d.wordStartTL = toTimeline (r.wordStart);
        d.swell = r.samples;
        d.swellStartTL = current.startTL + r.start;
    }
    return d;
}

std::vector<std::uint8_t> TakeWorker::levels() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return levelCodes;
}

void TakeWorker::setPhraseOn (int index, bool on)
{
    // Until the loop hands a set with the switch over, the take is not as shown: a bounce or a
    // save that waits for the handed set must not slip in between.
    // Under the lock, as publishCounts: its handed flag and this one never cross.
    const std::lock_guard<std::mutex> guard (lock);
    // Bounded by `maxPhrases`, not by the phrases kept, so a switch can be set before its phrase
    // has arrived. The exchange tells whether the value changed: setting a switch to what it
    // already is asks for no new set.
    if (index >= 0 && index < maxPhrases && phraseOn[(size_t) index].exchange (on) != on)
    {
        switchesAsked.fetch_add (1);
        handedNow = false;
    }
}

// Called with `lock` held. Each phrase is marked on here; `copy` puts the real switches in
// afterwards.
SavedTake TakeWorker::copyHeld() const
{
    SavedTake take;
    take.sampleRate = sampleRate;
    take.channels = channels;
    take.startTL = current.startTL;
    take.length = current.length;
    take.levels = levelCodes;
    take.phrases.reserve (kept.size());
    for (const auto& k : kept)
        take.phrases.push_back ({ k.phrase.onset, k.phrase.end, k.phrase.peakLevel, k.excerptFrom, k.excerpt, true });
    return take;
}

std::optional<SavedTake> TakeWorker::copy() const
{
    if (listening.load())
        return std::nullopt;
    const std::lock_guard<std::mutex> guard (lock);
    // A take waiting to be installed comes first, since it is about to replace what is held. After
    // it comes the take as recorded, so that a save made at another rate does not store the
    // converted one.
    if (installWaiting.has_value())
        return *installWaiting;
    auto take = original.has_value() ? *original : copyHeld();
    if (take.phrases.empty() && take.length == 0)
        return std::nullopt;
    for (size_t k = 0; k < take.phrases.size(); ++k)
        take.phrases[k].on = phraseOn[k].load();
    return take;
}

void TakeWorker::install (SavedTake take)
{
    // Switches past the take's last phrase are turned on, so none set for an earlier take carries
    // over.
    for (size_t k = 0; k < (size_t) maxPhrases; ++k)
        phraseOn[k] = k < take.phrases.size() ? take.phrases[k].on : true;
    const std::lock_guard<std::mutex> guard (lock);
    installWaiting = std::move (take);
    handedNow = false;
}

bool TakeWorker::waitUntilHanded (int timeoutMs)
{
    std::unique_lock<std::mutex> guard (lock);
    // Returns at once if all is handed over already, and false if the time runs out. The wait lets
    // go of the lock, which the worker needs to get there.
    return handedOver.wait_for (guard, std::chrono::milliseconds (timeoutMs), [this] { return isHanded(); });
}

// Called on the worker with `lock` held. The version is carried over so that it keeps rising, and
// `handNeeded` makes the next hand-over replace the player's set with an empty one. The switches
// are left alone: `install` has already set those of the take that `adopt` brings in after this.
void TakeWorker::forget()
{
    kept.clear();
    learnt.clear();
    levelCodes.clear();
    swells.clear();
    original.reset();
    conversionNeeded = false;
    listener.reset();
    current = { 0, 0, false, false, 0, 0, current.version };
    anythingRendered = false;
    handNeeded = true;
}

void TakeWorker::adopt (SavedTake take)
{
    forget();
    current.startTL = take.startTL;
    current.phrases = (int) take.phrases.size();
    // A take of the running shape is kept as it is. Any other waits in `original` for
    // `convertIfNeeded`, with its phrase count already shown.
    if (take.sampleRate == sampleRate && take.channels == channels)
    {
        current.length = take.length;
        levelCodes = take.levels;
        for (const auto& p : take.phrases)
            kept.push_back ({ { p.onset, p.end, p.peakLevel }, p.excerptFrom, p.excerpt });
    }
    else
    {
        original = std::move (take);
        conversionNeeded = true;
    }
}

void TakeWorker::convertIfNeeded()
{
    SavedTake source;
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (! conversionNeeded || ! original.has_value())
            return;
        // The conversion works on a copy, so queries from other threads are not held up while it
        // runs. `sampleRate` and `channels` can be read without the lock, as they change only
        // while the worker is stopped.
        source = *original;
        current.rendering = true;
        publishCounts();
    }
    auto converted = convertTake (source, sampleRate, channels);

    const std::lock_guard<std::mutex> guard (lock);
    if (installWaiting.has_value() || forgetWanted.load())
        return; // overtaken: the next pass starts from what replaced it
    kept.clear();
    for (const auto& p : converted.phrases)
        kept.push_back ({ { p.onset, p.end, p.peakLevel }, p.excerptFrom, p.excerpt });
    levelCodes = converted.levels;
    current.startTL = converted.startTL;
    current.length = converted.length;
    current.phrases = (int) kept.size();
    // `original` stays, for the next change of rate and for `copy`.
    conversionNeeded = false;
    current.rendering = false;
    publishCounts();
}

void TakeWorker::loop()
{
    while (! shouldExit.load())
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            // If a forget and an install are both waiting, the forget runs first, so the installed
            // take is the one that remains.
            if (forgetWanted.exchange (false))
            {
                forget();
                renderer.reset(); // the response too: a word, or nothing, takes the take's place
                decodeRooms = {};
                lastRenderEnded.reset();
                publishCounts();
            }
            if (installWaiting.has_value())
            {
                adopt (std::move (*installWaiting));
                installWaiting.reset();
                publishCounts();
            }
        }
        convertIfNeeded();
        listen();
        // Read once, so the comparison and the render work from the same settings.
        const auto settings = sharedSettings.load();
        const bool edited = anythingRendered && ! settings.rendersTakeLike (renderedWith);
        // Without an edit only the lacking swells are made: with 5 phrases kept and 3 swells,
        // phrases 3 and 4. After an edit all 5 are made anew.
        if (edited || swells.size() < kept.size())
            render (edited, settings);
        hand();
        player.collectRetired(); // freed here, off the audio thread
        if (lastRenderEnded.has_value() && std::chrono::steady_clock::now() - *lastRenderEnded > restBeforeGivingBack)
        {
            // At rest the take holds its excerpts and swells, and the renderer what the next
            // render reuses (PhraseSwellRenderer::releaseScratch).
            if (renderer != nullptr)
                renderer->releaseScratch();
            decodeRooms = {};
            lastRenderEnded.reset();
        }
        std::this_thread::sleep_for (idlePoll);
    }
}

void TakeWorker::listen()
{
    // The last argument lets the buffer reuse its memory, as this runs on each pass.
    chunk.setSize (channels, readChunk, false, false, true);
    for (;;)
    {
        const auto reading = tape.read (chunk, readChunk);
        if (reading.newTake)
        {
            const auto settings = sharedSettings.load();
            const std::lock_guard<std::mutex> guard (lock);
            // Before the start position is set, since `forget` zeroes it. The sensitivity read
            // above holds for the whole take; a later change does not reach this listener.
            forget();
            listener = std::make_unique<TakeListener> (
                PhraseSearch { sampleRate, settings.shape.sensitivity, minSilenceSeconds }, channels);
            current.startTL = nextStartTL.load();
            for (auto& on : phraseOn)
                on = true;
            publishCounts();
        }
        if (listener == nullptr)
            return;
        if (reading.samples > 0)
            listener->process (chunk.getArrayOfReadPointers(), reading.samples);
        // Before `takeReady`, so that the last phrases, final only now, are collected in this same
        // round.
        if (reading.ended)
            listener->finish();

        auto ready = listener->takeReady();
        // Encoded before the lock is taken, which then covers little more than moving the results
        // in.
        std::vector<Kept> encoded;
        for (auto& phrase : ready)
            encoded.push_back (
                { phrase.phrase, phrase.excerpt.from, encodeExcerpt (phrase.samples.audio(), phrase.length) });
        {
            const std::lock_guard<std::mutex> guard (lock);
            for (auto& phrase : encoded)
            {
                if ((int) kept.size() >= maxPhrases)
                {
                    current.full = true;
                    break;
                }
                kept.push_back (std::move (phrase));
            }
            // Counts phrases whose excerpts are not final yet: with 6 kept and 7 found, 7 is
            // shown, up to `maxPhrases`.
            current.phrases = std::max ((int) kept.size(), std::min (maxPhrases, listener->phrasesFound()));
            current.length = listener->length();
            // The listener only adds codes: what is new since the last read, not all of them again.
            const auto& heardLevels = listener->levels();
            if (heardLevels.size() < levelCodes.size())
                levelCodes = heardLevels;
            else
                levelCodes.insert (levelCodes.end(), heardLevels.begin() + (std::ptrdiff_t) levelCodes.size(),
                                   heardLevels.end());
            publishCounts();
        }
        if (reading.ended)
        {
            listener.reset();
            // Cleared after the last phrases are in `kept`, so `copy` cannot return a take that
            // lacks its end.
            listening = false;
        }
        // A full chunk means more may be waiting, so a backlog is read in full before anything is
        // rendered.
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

    // What was learnt about a phrase is reused as long as its excerpt is the same object, and
    // starts empty otherwise. The jobs below point into `learnt`, so it must not be resized again
    // before the render is done.
    learnt.resize (kept.size());
    for (size_t k = 0; k < kept.size(); ++k)
        if (const auto learntFrom = learnt[k].excerpt.lock();
            learntFrom == nullptr || learntFrom != kept[k].excerpt.bytes)
            learnt[k] = { kept[k].excerpt.bytes, {} };

    // Two at a time; an edit made meanwhile stops the render, and the next pass starts it again.
    std::vector<Rendered> made;
    // Results gather in `made`, and `swells` stays as it is until the end, so the old swells can
    // go on playing and a stopped render leaves nothing half replaced.
    const size_t first = everything ? 0 : swells.size();
    for (size_t k = first; k < kept.size();)
    {
        const auto batch = std::min<size_t> (2, kept.size() - k);
        std::array<juce::AudioBuffer<float>, 2> excerpts;
        // Each of the pair decodes on its own core into its own room: the lanes that render them
        // wait for both.
        onTwoCores ((int) batch,
                    [&] (int j)
                    {
                        const auto& excerpt = kept[k + (size_t) j].excerpt;
                        auto& samples = excerpts[(size_t) j];
                        samples = decodeRooms[(size_t) j].region (excerpt.channels, excerpt.length);
                        if (! decodeExcerpt (excerpt, samples))
                            samples.setSize (channels, 0); // checked when installed; no samples make no swell
                    });
        std::vector<PhraseJob> jobs;
        for (size_t i = k; i < k + batch; ++i)
        {
            const auto& samples = excerpts[i - k];
            // The first phrase has none before it to fit against, so it gets the default room.
            const auto room =
                settings.takeLayout.fit && i > 0
                    ? fittedRoom (kept[i - 1].phrase, settings.takeLayout.shortestSwellSeconds, sampleRate)
                    : SwellRoom {};
            jobs.push_back ({ samples, kept[i].excerptFrom, room, &learnt[i].memo });
        }
        for (auto& swell : renderer->renderAll (jobs, settings))
        {
            Rendered r;
            r.start = swell.start;
            r.wordOnset = swell.wordOnset;
            r.wordStart = swell.wordStart;
            // A swell without samples still gets its entry, or each later swell would be matched
            // with the wrong phrase.
            if (swell.length() > 0)
                r.samples = std::make_shared<const CompactSwell> (std::move (swell.samples));
            made.push_back (std::move (r));
        }
        k += batch;
        lastRenderEnded = std::chrono::steady_clock::now();
        // What has been made is thrown away. `renderedWith` and the size of `swells` are
        // unchanged, so the next pass finds the same work still to do.
        if (! sharedSettings.load().rendersTakeLike (settings) || shouldExit.load() || forgetWanted.load())
        {
            const std::lock_guard<std::mutex> guard (lock);
            current.rendering = false;
            publishCounts();
            return;
        }
    }

    const std::lock_guard<std::mutex> guard (lock);
    // These swells were made from the take that is about to be replaced.
    if (installWaiting.has_value())
    {
        current.rendering = false;
        publishCounts();
        return;
    }
    // Cleared and refilled under one lock, so no query sees the set half filled.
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
    const int asked = switchesAsked.load(); // before the switches: one set later waits for the next round
    std::vector<bool> on;
    for (size_t k = 0; k < swells.size(); ++k)
        on.push_back (phraseOn[k].load());
    if (! handNeeded && on == handedOn)
    {
        // The switches match the last set, but the count has moved on: a switch was turned and
        // turned back, or it was turned between the two reads above and its new value went out
        // with the earlier set. There is nothing new to offer, but the count must catch up, or
        // `isHanded` would stay false and waiters would time out.
        if (asked != switchesHanded)
        {
            const std::lock_guard<std::mutex> guard (lock);
            switchesHanded = asked;
            publishCounts();
            handedOver.notify_all();
        }
        return;
    }

    std::vector<TakeSwells::Swell> placed;
    std::int64_t startTL = 0;
    {
        const std::lock_guard<std::mutex> guard (lock);
        startTL = current.startTL;
    }
    // The phrase number is stored because places can shift: if phrase 1 of three has no swell, the
    // set holds two entries, for phrases 0 and 2. Swells switched off go in too, marked as off.
    for (size_t k = 0; k < swells.size(); ++k)
        if (swells[k].length() > 0)
            placed.push_back ({ startTL + swells[k].start, swells[k].samples, (int) k, on[k] });
    const auto count = (int) std::count_if (placed.begin(), placed.end(), [] (const auto& p) { return p.on; });
    player.offer (std::make_unique<TakeSwells> (std::move (placed))); // one not taken yet is freed here
    handedOn = on;
    // Marked as handed after the offer, so a thread woken by `handedOver` finds the set already
    // with the player. If a switch was turned meanwhile, `switchesAsked` is ahead of `asked`, and
    // `isHanded` stays false until the next round.
    const std::lock_guard<std::mutex> guard (lock);
    handNeeded = false;
    switchesHanded = asked;
    current.swells = count;
    publishCounts();
    handedOver.notify_all();
}
} // namespace qvn::engine
