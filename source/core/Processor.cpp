/*
 * Connects the host's calls to the engine and turns its state into a saved blob and back. Saving
 * writes the parameters plus at most one recording, a take in preference to a capture. Loading
 * runs in two stages: readState parses and checks the blob, then, once the caller has applied the
 * parameters it returned, restoreCapture or restoreTake hands the audio to the engine. One lock
 * guards both the encoded capture cache and the notice text.
 */
#include "Processor.h"

#include "PluginState.h"
#include "Settings.h"

namespace qvn::core
{
Processor::Processor (const params::RawValues& values, bool runsOwnTimeline)
    : parameters (values),
      ownTimeline (runsOwnTimeline)
{
}

Processor::~Processor() = default;

void Processor::prepare (double sampleRate, int channels)
{
    // The settings first, so that the response prepare builds is the one the first render needs.
    swellEngine.setSettings (currentSettings());
    settingsMade = false;

    // An exception must never reach the host: if the buffers cannot be had (an absurd sample
    // rate, say), the engine stays unprepared and the plug-in passes audio through.
    try
    {
        // A channel count of 0 or less is prepared as 1.
        swellEngine.prepare (sampleRate, std::max (1, channels));
    }
    catch (const std::exception&)
    {
        jassertfalse;
    }
}

void Processor::release()
{
    swellEngine.reset();
}

void Processor::setNonRealtime (bool isNonRealtime) noexcept
{
    swellEngine.setNonRealtime (isNonRealtime);
}

HostTempo Processor::hostTempo() const noexcept
{
    return { bpm.load(), numerator.load(), denominator.load() };
}

engine::SwellSettings Processor::currentSettings() const noexcept
{
    // Uses the last stored tempo, so a call made before any block has reported one gets the
    // default.
    return params::swellSettings (parameters, bpm.load());
}

// --- Saved state ------------------------------------------------------------------------------------

void Processor::writeState (juce::XmlElement& xml, juce::MemoryBlock& destination)
{
    // Edits the caller's XML in place, before any of the three blob writers below sees it.
    state::leaveOutUnsaved (xml, params::SavedIn::project);
    if (const int width = windowWidth.load(); width > 0)
        xml.setAttribute (state::editorWidthAttribute, width);

    if (auto take = swellEngine.copyTakeToSave())
    {
        state::writeBlobWithTake (xml, *take, destination);
        return;
    }

    std::optional<EncodedCapture> capture;
    {
        // Held from offering the cached identity until the result is copied out, so another save
        // cannot swap the cache in between.
        const juce::ScopedLock cacheLock (saveLock);
        const auto held =
            lastEncoded.has_value() ? std::optional<engine::CaptureIdentity> (lastEncoded->identity) : std::nullopt;
        // Three outcomes: no copy means a plain blob; a copy without channels means the cached
        // text still fits; a copy with samples replaces the cache.
        if (auto copy = swellEngine.copyCaptureToSave (held))
        {
            // An unchanged capture is neither copied nor encoded again.
            if (copy->samples.getNumChannels() > 0)
                lastEncoded =
                    EncodedCapture { copy->identity, state::encodeCaptureData (copy->samples, copy->identity.length) };
            // Copied out so that the blob is written after the lock is released; the string shares
            // its text rather than duplicating it.
            capture = lastEncoded;
        }
    }

    if (capture.has_value())
        state::writeBlobWithCapture (xml, capture->identity.channels, capture->identity.length,
                                     capture->identity.sampleRate, capture->identity.startTL, capture->data,
                                     destination);
    else
        state::writeBlob (xml, destination);
}

std::optional<Processor::ReadState> Processor::readState (const void* data, int sizeInBytes)
{
    auto state = state::StateXml::read (data, sizeInBytes);
    if (! state.has_value() || ! state->root().getTagName().equalsIgnoreCase (params::treeType))
        return std::nullopt;
    // Points into `state`, which must therefore outlive every use below.
    auto* xml = &state->root();

    ReadState read;
    // A bad take returns before the window's width is touched, whereas an unreadable capture is
    // merely left empty and the parameters still load.
    if (const auto* takeElement = xml->getChildByName (state::takeTag))
    {
        auto take = state::readTake (*takeElement, *state);
        if (! take.take.has_value())
        {
            const juce::ScopedLock cacheLock (saveLock);
            notice = "The project's take was not loaded: " + take.problem + ".";
            ++noticeCount;
            return std::nullopt;
        }
        read.take = std::move (take.take);
    }
    else if (const auto* element = xml->getChildByName (state::captureTag))
        read.capture = state::readCapture (*element, *state);

    // The window's size is the window's, not a parameter: kept apart from the parameter tree.
    if (xml->hasAttribute (state::editorWidthAttribute))
    {
        // A negative width, say -5, is stored as 0, meaning none; without the attribute the
        // current width stays.
        windowWidth = juce::jmax (0, xml->getIntAttribute (state::editorWidthAttribute));
        xml->removeAttribute (state::editorWidthAttribute);
    }

    read.parameters = state::parametersOf (*xml);
    state::addUnsavedDefaults (read.parameters);
    return read;
}

void Processor::restoreCapture (engine::SavedCapture capture, const juce::CriticalSection& audioLock)
{
    swellEngine.restore (std::move (capture), audioLock, currentSettings());
}

void Processor::restoreTake (engine::SavedTake take, const juce::CriticalSection& audioLock)
{
    // An empty text means success and leaves any earlier notice standing.
    if (auto problem = swellEngine.restoreTake (std::move (take), audioLock, currentSettings()); problem.isNotEmpty())
    {
        const juce::ScopedLock cacheLock (saveLock);
        notice = "The take was not loaded: " + problem + ".";
        // Raised after the text is set, so whoever sees the new count finds a notice at least that
        // recent.
        ++noticeCount;
    }
}

juce::String Processor::stateNotice() const
{
    const juce::ScopedLock cacheLock (saveLock);
    return notice;
}
} // namespace qvn::core
