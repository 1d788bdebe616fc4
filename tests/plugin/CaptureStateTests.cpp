// The finished capture travels with the project: saved in the state, restored into the engine at
// the same or another rate, with the channel counts of the session, before or after prepare.
#include "core/PluginState.h"
#include "support/HostLikeAudioThread.h"
#include "support/ManualClock.h"
#include "support/PluginHarness.h"
#include "support/SameSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using TimelineHarness = qvn::test::PluginHarness;
using Command = qvn::engine::Command;

juce::MemoryBlock stateOf (qvn::PluginProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void restore (qvn::PluginProcessor& processor, const juce::MemoryBlock& blob)
{
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
}

std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& blob)
{
    return qvn::state::readBlob (blob.getData(), (int) blob.getSize());
}

juce::MemoryBlock blobOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock blob;
    qvn::state::writeBlob (xml, blob);
    return blob;
}

// The parameter tree of a fresh processor as a project saves it, with one value changed so a
// restore is visible.
std::unique_ptr<juce::XmlElement> parametersWithSensitivity (float sensitivity)
{
    qvn::PluginProcessor processor;
    auto state = processor.parameters().copyState();
    state.getChildWithProperty ("id", "sensitivity").setProperty ("value", sensitivity, nullptr);
    auto xml = state.createXml();
    qvn::state::leaveOutUnsaved (*xml, qvn::params::SavedIn::project);
    return xml;
}

// 0.1 s of silence, then a tone that differs per channel: a word the detector finds, and
// samples that show which channel went where.
juce::AudioBuffer<float> toneWord (int channels, int length, double rate)
{
    juce::AudioBuffer<float> signal (channels, length);
    signal.clear();
    const int onset = (int) (0.1 * rate);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = onset; i < length; ++i)
            signal.setSample (
                ch, i,
                0.4f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 110.0 * ch) * i / rate));
    return signal;
}

juce::MemoryBlock blobWithCapture (const juce::AudioBuffer<float>& samples, double rate, std::int64_t startTL)
{
    auto xml = parametersWithSensitivity (50.0f);
    qvn::state::appendCapture (*xml, samples, samples.getNumSamples(), rate, startTL);
    return blobOf (*xml);
}

// Records the tone word from `start` until the capture ends by itself, then waits for its swell.
void captureAndRender (TimelineHarness& host, std::int64_t start)
{
    host.press (Command::arm);
    host.play (toneWord (2, (int) (3.0 * host.sampleRate), host.sampleRate), start,
               [&] (std::int64_t, int) { return host.status().recording(); });
    ASSERT_FALSE (host.status().recording()) << "the capture did not end";
    ASSERT_GT (host.status().capturedLength, 0);
    ASSERT_TRUE (host.processUntil ([&] { return host.status().hasSwell(); })) << "no swell";
}

TEST (CaptureState, SavedCaptureComesBackBitExactAndRendersTheSameSwell)
{
    TimelineHarness original (48000.0, 256);
    const std::int64_t start = 96000;
    captureAndRender (original, start);
    const auto blob = stateOf (original.processor);

    const auto xml = xmlOf (blob);
    ASSERT_NE (xml, nullptr);
    const auto* capture = xml->getChildElement (xml->getNumChildElements() - 1);
    ASSERT_TRUE (capture->hasTagName ("CAPTURE"));
    juce::StringArray names;
    for (int i = 0; i < capture->getNumAttributes(); ++i)
        names.add (capture->getAttributeName (i));
    EXPECT_EQ (names.joinIntoString (","), "channels,length,sr,startTL,data");
    EXPECT_EQ (capture->getStringAttribute ("sr"), "48000.0");
    EXPECT_EQ (capture->getStringAttribute ("startTL"), "96000");
    EXPECT_EQ (capture->getIntAttribute ("length"), original.status().capturedLength);

    TimelineHarness restored (48000.0, 256);
    restore (restored.processor, blob);
    const int n = original.status().capturedLength;
    ASSERT_EQ (restored.status().capturedLength, n);
    EXPECT_EQ (restored.status().captureStartTL, start);
    qvn::test::expectSameSamples (restored.capturedSamples(), original.capturedSamples(), 2, n);
    EXPECT_EQ (stateOf (restored.processor), blob);

    ASSERT_TRUE (restored.processUntil ([&] { return restored.status().hasSwell(); }));
    ASSERT_EQ (restored.status().swellLength, original.status().swellLength);
    EXPECT_EQ (restored.status().wordStart, original.status().wordStart);
    qvn::test::expectSameSamples (restored.swellSamples(), original.swellSamples(), 2, original.status().swellLength);
}

TEST (CaptureState, CaptureFromAnotherRateIsInterpolatedAndPlaysAtTheSameTime)
{
    const double savedRate = 44100.0;
    const auto word = toneWord (2, 48000, savedRate);
    const std::int64_t savedStart = 441000; // 10 s into the song

    TimelineHarness host (48000.0, 256);
    restore (host.processor, blobWithCapture (word, savedRate, savedStart));

    const double ratio = 48000.0 / 44100.0;
    ASSERT_EQ (host.status().capturedLength, 52244);
    EXPECT_EQ (host.status().captureStartTL, std::llround (ratio * 441000.0));
    const auto converted = host.capturedSamples();
    for (const int j : { 0, 1, 4410, 4411, 30001, 52243 })
        for (int ch = 0; ch < 2; ++ch)
        {
            const double p = j / ratio;
            const int i = (int) p;
            const float f = (float) (p - i);
            const float expected =
                (1.0f - f) * word.getSample (ch, i) + f * word.getSample (ch, std::min (i + 1, 47999));
            EXPECT_NEAR (converted.getSample (ch, j), expected, 1e-7f) << "sample " << j;
        }

    // Rendered again from the converted capture, and the word sits where it did: 10.1 s.
    ASSERT_TRUE (host.processUntil ([&] { return host.status().hasSwell(); })) << "no swell";
    const auto wordSeconds = (double) (host.status().captureStartTL + host.status().wordStart) / 48000.0;
    EXPECT_NEAR (wordSeconds, 10.1, 0.03);
    const auto saved = host.engine.copyCaptureToSave ({});
    ASSERT_TRUE (saved.has_value());
    EXPECT_EQ (saved->identity.source, qvn::engine::CaptureIdentity::Source::capture) << "installed, not pending";
}

TEST (CaptureState, ChannelCountsFollowTheSession)
{
    struct Case
    {
        const char* description;
        int savedChannels;
        int sessionChannels;
    };
    const std::vector<Case> cases { { "stereo into mono", 2, 1 }, { "mono into stereo", 1, 2 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const auto word = toneWord (c.savedChannels, 20000, 48000.0);
        TimelineHarness host (48000.0, 256, c.sessionChannels, c.sessionChannels);
        restore (host.processor, blobWithCapture (word, 48000.0, 0));

        ASSERT_EQ (host.status().capturedLength, 20000);
        const auto captured = host.capturedSamples();
        ASSERT_EQ (captured.getNumChannels(), c.sessionChannels);
        for (int ch = 0; ch < c.sessionChannels; ++ch)
            EXPECT_EQ (std::memcmp (captured.getReadPointer (ch), word.getReadPointer (0), 20000 * sizeof (float)), 0)
                << "session channel " << ch << " holds the saved channel 0";
    }
}

TEST (CaptureState, RestoreBeforePrepareWaitsForIt)
{
    const auto word = toneWord (2, 24000, 48000.0);
    const auto blob = blobWithCapture (word, 48000.0, -777); // captured during a pre-roll

    qvn::PluginProcessor processor;
    auto& engine = processor.core().engine();
    restore (processor, blob);
    EXPECT_EQ (engine.copyCaptureToSave ({})->identity.source, qvn::engine::CaptureIdentity::Source::restored);
    EXPECT_EQ (engine.status().capturedLength, 0);

    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (engine.copyCaptureToSave ({})->identity.source, qvn::engine::CaptureIdentity::Source::capture);
    EXPECT_EQ (engine.status().capturedLength, 24000);
    EXPECT_EQ (engine.status().captureStartTL, -777);
    engine.readWord ([&] (const qvn::engine::WordView& view)
                     { qvn::test::expectSameSamples (view.capture, word, 2, 24000); });
    EXPECT_EQ (xmlOf (stateOf (processor))->getChildByName ("CAPTURE")->getStringAttribute ("startTL"), "-777");
    processor.releaseResources();
}

// Without a usable saved rate the capture plays at the rate in use, before and after prepare.
TEST (CaptureState, MissingOrUnusableSavedRateMeansNoConversion)
{
    for (const juce::String rate : { "", "0", "-44100.0", "nan", "abc" })
        for (const bool prepareFirst : { true, false })
        {
            SCOPED_TRACE ("sr=\"" + rate + "\"" + (prepareFirst ? ", prepared" : ", restored before prepare"));
            auto xml = parametersWithSensitivity (50.0f);
            qvn::state::appendCapture (*xml, toneWord (2, 9000, 48000.0), 9000, 48000.0, 100);
            auto* capture = xml->getChildByName ("CAPTURE");
            if (rate.isEmpty())
                capture->removeAttribute ("sr");
            else
                capture->setAttribute ("sr", rate);

            qvn::PluginProcessor processor;
            if (prepareFirst)
                processor.prepareToPlay (96000.0, 512);
            restore (processor, blobOf (*xml));
            if (! prepareFirst)
                processor.prepareToPlay (96000.0, 512);

            EXPECT_EQ (processor.core().engine().status().capturedLength, 9000);
            EXPECT_EQ (processor.core().engine().status().captureStartTL, 100);
            processor.releaseResources();
        }
}

TEST (CaptureState, NoCaptureIsSavedWhenNoneIsFinished)
{
    TimelineHarness host (48000.0, 256);
    EXPECT_EQ (xmlOf (stateOf (host.processor))->getChildByName ("CAPTURE"), nullptr) << "nothing captured yet";

    captureAndRender (host, 0);
    EXPECT_NE (xmlOf (stateOf (host.processor))->getChildByName ("CAPTURE"), nullptr);

    qvn::test::ManualClock::advance (1500); // past the lock-out after a capture that ended by itself
    host.press (Command::arm);
    juce::AudioBuffer<float> block (2, 256);
    block.clear();
    host.processOneBlock (block);
    ASSERT_TRUE (host.status().recording());
    EXPECT_EQ (xmlOf (stateOf (host.processor))->getChildByName ("CAPTURE"), nullptr) << "while recording";
}

// A state without a capture, or with one that cannot be used, still sets the parameters and
// leaves the capture and swell already in the plug-in alone.
TEST (CaptureState, UnusableCaptureIsIgnoredAndParametersStillRestored)
{
    const auto goodData = [] (int bytes)
    {
        juce::MemoryBlock block ((size_t) bytes, true);
        return block.toBase64Encoding();
    };

    struct Case
    {
        const char* description;
        juce::String channels, length, data; // an empty string: the attribute is left out
        bool withElement = true;
    };
    const std::vector<Case> cases {
        { "no capture element", "", "", "", false },
        { "channels missing", "", "100", goodData (800) },
        { "channels zero", "0", "100", goodData (800) },
        { "channels negative", "-2", "100", goodData (800) },
        { "length missing", "2", "", goodData (800) },
        { "length zero", "2", "0", goodData (800) },
        { "data missing", "2", "100", "" },
        { "not the framework's encoding", "2", "100",
          juce::Base64::toBase64 (juce::String::repeatedString ("x", 800)) },
        { "a character outside the alphabet", "2", "100", goodData (800).replaceSection (10, 1, "/") },
        { "too few data bytes", "2", "100", goodData (799) },
        { "fewer characters than declared bytes", "2", "100", goodData (800).dropLastCharacters (2) },
        { "negative byte count", "2", "100", "-800." + goodData (800).fromFirstOccurrenceOf (".", false, false) },
        { "byte count beyond memory", "2", "100",
          "99999999999." + goodData (800).fromFirstOccurrenceOf (".", false, false) },
        { "absurd sizes", "2147483647", "2147483647", goodData (800) },
        { "sizes that wrap in 32 bits", "65536", "16384", goodData (800) },
    };

    TimelineHarness host (48000.0, 256);
    captureAndRender (host, 0);
    const auto before = host.capturedSamples();
    const int capturedBefore = host.status().capturedLength;
    const int swellBefore = host.status().swellLength;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        host.processor.parameters().getParameter ("sensitivity")->setValueNotifyingHost (0.5f);
        auto xml = parametersWithSensitivity (71.0f);
        if (c.withElement)
        {
            auto* capture = xml->createNewChildElement ("CAPTURE");
            for (const auto& [name, value] :
                 { std::pair { "channels", c.channels }, { "length", c.length }, { "data", c.data } })
                if (value.isNotEmpty())
                    capture->setAttribute (name, value);
            capture->setAttribute ("sr", 48000.0);
        }

        restore (host.processor, blobOf (*xml));
        EXPECT_FLOAT_EQ (host.processor.parameters().getRawParameterValue ("sensitivity")->load(), 71.0f);
        EXPECT_EQ (host.engine.copyCaptureToSave ({})->identity.source, qvn::engine::CaptureIdentity::Source::capture)
            << "nothing waits to be installed";
        ASSERT_EQ (host.status().capturedLength, capturedBefore);
        EXPECT_EQ (host.status().swellLength, swellBefore);
        qvn::test::expectSameSamples (host.capturedSamples(), before, 2, capturedBefore);
        EXPECT_EQ (host.processor.parameters().state.getChildWithName ("CAPTURE").isValid(), false);
    }
}

// The decoder accepts exactly what the framework's encoder writes.
TEST (CaptureState, Base64VariantDecodesTheFrameworksEncoding)
{
    juce::Random random (11);
    for (int size = 1; size < 40; ++size)
    {
        juce::MemoryBlock bytes ((size_t) size);
        random.fillBitsRandomly (bytes.getData(), bytes.getSize());
        const auto text = bytes.toBase64Encoding();
        const std::string_view characters (text.toRawUTF8(), text.getNumBytesAsUTF8());
        const auto decoded = qvn::state::decodeBase64Variant (characters, (std::uint64_t) size);
        ASSERT_TRUE (decoded.has_value()) << size;
        EXPECT_EQ (*decoded, bytes) << size;
        EXPECT_FALSE (qvn::state::decodeBase64Variant (characters, (std::uint64_t) size + 1)) << size;

        // A character outside the alphabet anywhere (here one whose low byte is an 'A') is refused,
        // never skipped: what follows it would be misread.
        const auto marred = text.substring (0, text.length() - 1)
                            + juce::String::charToString ((juce::juce_wchar) 0x141) + text.getLastCharacters (1);
        EXPECT_FALSE (qvn::state::decodeBase64Variant (
            std::string_view (marred.toRawUTF8(), marred.getNumBytesAsUTF8()), (std::uint64_t) size))
            << size;
    }
}

// Plug-in wrappers run every block under the callback lock, and the audio thread overwrites the
// capture as soon as it is re-armed. A save must neither wait for a block (the audio thread would
// wait for the save in turn, at the next block) nor hold half of one recording and half of the
// next: it copies under the engine's buffer claim, during which an arm waits for a later block.
TEST (CaptureState, SaveNeverWaitsForTheAudioThreadAndHoldsOneCapture)
{
    TimelineHarness host (48000.0, 256);
    captureAndRender (host, 0);
    const auto before = stateOf (host.processor);

    // A block that holds the callback lock until the save is over (or 10 s pass).
    juce::WaitableEvent lockHeld, saveDone;
    std::atomic<bool> saveReturnedFirst { false }; // the block writes, the test reads after the join
    std::thread audio (
        [&]
        {
            const juce::ScopedLock lock (host.processor.getCallbackLock());
            lockHeld.signal();
            saveReturnedFirst = saveDone.wait (10'000);
        });
    lockHeld.wait();
    const auto during = stateOf (host.processor);
    saveDone.signal();
    audio.join();
    EXPECT_TRUE (saveReturnedFirst) << "the save waited for the block";
    EXPECT_EQ (during, before);
}

// The longest time an audio thread (which, like a host, locks the callback lock around each
// block, here without pause) waited for that lock while a project was restored and saved, in the
// second quietest of five rounds: a wait the restore causes shows in every round, while the
// machine's own hiccups (a thread preempted on two busy cores) show in some.
// `rate` is the saved capture's, converted when it differs from the session's.
[[maybe_unused]] double quietLongestLockWaitMs (int captureSeconds, double rate)
{
    qvn::PluginProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    const auto blob = blobWithCapture (toneWord (2, (int) (captureSeconds * rate), rate), rate, 0);

    qvn::test::HostLikeAudioThread audio (processor, 256, qvn::test::HostLikeAudioThread::Pace::withoutPause);

    std::vector<double> rounds;
    for (int round = 0; round < 5; ++round)
    {
        // The last round's render is let finish first: on two cores it would keep the audio thread
        // from running while the lock is held, and hide the wait.
        for (int i = 0; i < 5000 && processor.core().engine().isRendering(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        audio.forgetLongestWait();
        restore (processor, blob);
        stateOf (processor);
        rounds.push_back (audio.longestWaitMs());
    }
    audio.stop();
    processor.releaseResources();

    std::sort (rounds.begin(), rounds.end());
    return rounds[1];
}

// Under the callback lock a restore only trades buffers, and a save takes no lock at all: the audio
// thread waits no longer for a 30 s capture than for a 1 s one, converted or not.
TEST (CaptureState, TheAudioThreadsWaitDuringARestoreDoesNotGrowWithTheCapture)
{
#ifdef QVN_SANITIZED
    GTEST_SKIP() << "a sanitizer's own work decides the timing";
#else
    for (const double rate : { 48000.0, 44100.0 })
    {
        SCOPED_TRACE ("saved at " + juce::String (rate));
        const double shortCapture = quietLongestLockWaitMs (1, rate);
        const double longCapture = quietLongestLockWaitMs (30, rate);
        EXPECT_LT (longCapture, 4.0 * shortCapture + 0.5)
            << "1 s: " << shortCapture << " ms, 30 s: " << longCapture << " ms";
    }
#endif
}

// The state as a save with nothing remembered would write it: the parameters, then the capture
// encoded from the engine's buffer.
juce::MemoryBlock freshlyEncodedState (qvn::PluginProcessor& processor)
{
    auto xml = processor.parameters().copyState().createXml();
    qvn::state::leaveOutUnsaved (*xml, qvn::params::SavedIn::project);
    processor.core().engine().readWord (
        [&] (const qvn::engine::WordView& view)
        {
            qvn::state::appendCapture (*xml, view.capture, view.status.capturedLength, view.status.sampleRate,
                                       view.status.captureStartTL);
        });
    return blobOf (*xml);
}

// Saving an unchanged capture again reuses its encoding; the bytes are those of a fresh encoding,
// and a new capture or a new restore is never saved from the old one.
TEST (CaptureState, AnUnchangedCaptureIsSavedFromItsEncodingAndANewOneIsNot)
{
    TimelineHarness host (48000.0, 256);
    captureAndRender (host, 0);
    const auto first = stateOf (host.processor);
    EXPECT_EQ (first, freshlyEncodedState (host.processor));
    EXPECT_EQ (stateOf (host.processor), first) << "saved again, unchanged";

    // A second take of the same length at the same place, louder: other audio, other bytes.
    qvn::test::ManualClock::advance (5000);
    host.press (Command::arm);
    auto louder = toneWord (2, (int) (3.0 * host.sampleRate), host.sampleRate);
    louder.applyGain (1.5f);
    host.play (louder, 0, [&] (std::int64_t, int) { return host.status().recording(); });
    ASSERT_FALSE (host.status().recording());
    const auto second = stateOf (host.processor);
    EXPECT_NE (second, first);
    EXPECT_EQ (second, freshlyEncodedState (host.processor));

    // Restored before any prepare, two captures of one length and place in turn.
    qvn::PluginProcessor unprepared;
    for (const float gain : { 0.5f, 0.25f })
    {
        auto samples = toneWord (2, 9000, 48000.0);
        samples.applyGain (gain);
        const auto blob = blobWithCapture (samples, 48000.0, 100);
        restore (unprepared, blob);
        EXPECT_EQ (stateOf (unprepared), blob) << "gain " << gain;
    }
}
} // namespace

namespace
{
// A project saved while the capture is not in the capture buffer still holds it: restored but not
// yet installed (no prepare yet), or kept aside after releaseResources until the next prepare.
TEST (CaptureState, SaveKeepsACaptureThatIsNotInstalledRightNow)
{
    {
        SCOPED_TRACE ("restored before prepare, saved before prepare");
        const auto blob = blobWithCapture (toneWord (2, 30000, 44100.0), 44100.0, 4410);
        qvn::PluginProcessor processor;
        restore (processor, blob);
        EXPECT_EQ (stateOf (processor), blob);
    }
    {
        SCOPED_TRACE ("saved without a rate, before prepare");
        auto xml = parametersWithSensitivity (50.0f);
        qvn::state::appendCapture (*xml, toneWord (1, 5000, 48000.0), 5000, 48000.0, 0);
        xml->getChildByName ("CAPTURE")->removeAttribute ("sr");
        qvn::PluginProcessor processor;
        restore (processor, blobOf (*xml));
        const auto saved = xmlOf (stateOf (processor));
        EXPECT_EQ (saved->getChildByName ("CAPTURE")->getDoubleAttribute ("sr", -1.0), 0.0)
            << "still no rate to convert from";
    }
    {
        SCOPED_TRACE ("saved after releaseResources");
        TimelineHarness host (48000.0, 256);
        captureAndRender (host, 48000);
        const auto whilePrepared = stateOf (host.processor);
        host.processor.releaseResources();
        ASSERT_EQ (host.status().capturedLength, 0);
        EXPECT_EQ (stateOf (host.processor), whilePrepared);
    }
    {
        // The kept copy of a finished capture is only made when a release needs it; until then a
        // save finds it in the snapshot.
        SCOPED_TRACE ("saved after a second capture that recorded nothing");
        TimelineHarness host (48000.0, 256);
        captureAndRender (host, 48000);
        const auto whilePrepared = stateOf (host.processor);

        qvn::test::ManualClock::advance (2000);
        host.playHead.playing = false; // a stopped timeline records nothing
        host.press (Command::arm);
        host.processUntil ([&] { return host.status().recording(); });
        host.press (Command::stop);
        host.processUntil ([&] { return ! host.status().recording(); });
        ASSERT_EQ (host.status().capturedLength, 0);
        EXPECT_EQ (stateOf (host.processor), whilePrepared);
    }
}
} // namespace
