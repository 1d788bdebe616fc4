// The exported WAV: which bar it starts on, what it holds, its name, its format, and the status
// line that announces it.
#include "core/CaptureStatus.h"
#include "core/Parameters.h"
#include "core/SwellExport.h"
#include "support/FakeEngine.h"
#include "support/ManualClock.h"
#include "support/RenderGate.h"
#include "support/SameSamples.h"
#include "support/ScratchFolder.h"
#include "support/TimelineHarness.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <thread>

namespace
{
using namespace qvn::exporting;

// The start moves to the beginning of the bar before the one that holds the swell's start, so a
// full bar or more of lead-in stands before it. At 120 bpm in 4/4 a bar lasts 2 s: 7.3 s lies in
// bar 4 (6 to 8 s), so the file starts at bar 3, 4.0 s. A start within the first two bars is held
// to bar 1.
TEST (SwellExport, AlignmentMovesTheStartToTheBarBeforeTheSwell)
{
    struct Case
    {
        const char* description;
        BarGrid grid;
        double seconds;
        // Empty when no bar can be given: no tempo, a start before the timeline's origin, or bars
        // of 0.01 s or less. The start then stays exactly where it was.
        std::optional<int> bar;
        double start;
    };
    const BarGrid fourFour { 120.0, 4, 4, 48000.0 };
    // The bar's length follows the denominator as well as the tempo: 6/8 at 120 bpm is six eighths
    // of 0.25 s, 1.5 s. At 24000 bpm a 4/4 bar is 4 * 60 / 24000 = 0.01 s and is refused, while at
    // 23000 bpm it is about 0.0104 s and still counts.
    const std::vector<Case> cases {
        { "7.3 s at 120 bpm 4/4: bar 3", fourFour, 7.3, 3, 4.0 },
        { "1.2 s: bar 1", fourFour, 1.2, 1, 0.0 },
        { "2.5 s (second bar): still bar 1", fourFour, 2.5, 1, 0.0 },
        { "exactly on bar 4", fourFour, 6.0, 3, 4.0 },
        { "3/4 at 90 bpm (2 s bars)", { 90.0, 3, 4, 44100.0 }, 5.0, 2, 2.0 },
        { "6/8 at 120 bpm (1.5 s bars)", { 120.0, 6, 8, 44100.0 }, 4.6, 3, 3.0 },
        { "host rate unknown: 44.1 kHz", { 120.0, 4, 4, 0.0 }, 7.3, 3, 4.0 },
        { "a bar of 0.01 s is no bar", { 24000.0, 4, 4, 48000.0 }, 7.3, std::nullopt, 7.3 },
        { "a bar just above 0.01 s", { 23000.0, 4, 4, 48000.0 }, 0.0, 1, 0.0 },
        { "negative start", fourFour, -1.0, std::nullopt, -1.0 },
        { "no tempo", { 0.0, 4, 4, 48000.0 }, 7.3, std::nullopt, 7.3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const auto alignment = exportAlignment (c.seconds, c.grid);
        EXPECT_EQ (alignment.bar, c.bar);
        EXPECT_NEAR (alignment.startSeconds, c.start, 1e-9);
    }
}

// The number at the end of the name is cut to its last six hex digits, in lower case and padded
// with zeros: 0xfff00000a gives 00000a. Seconds are rounded to two decimals with a "p" for the
// point, so 7.256 becomes 7p26, and the bar part is left out when there is no bar.
TEST (SwellExport, FileNameTellsBarAndStart)
{
    EXPECT_EQ (exportFileName (3, 4.0, 0x12345abcdefLL), "Quorvane_Bar3_at_4p00s_abcdef.wav");
    EXPECT_EQ (exportFileName (std::nullopt, 7.256, 0xfff00000aLL), "Quorvane_at_7p26s_00000a.wav");
}

// Exports pile up in the temporary folder, one per drag: those older than a day go when the window
// opens, and nothing else in the folder is ever touched.
TEST (SwellExport, StaleExportsAreRemovedAndNothingElse)
{
    // The names that are written and the pattern that recognises them must change together, or old
    // exports would no longer be removed. The samples cover a name without a bar, a short number
    // that needs padding, a three-digit bar and a long start time.
    for (const auto& name : { exportFileName (3, 4.0, 0x12345abcdefLL), exportFileName (std::nullopt, 0.0, 5),
                              exportFileName (120, 123456.789, 0xffffff) })
        EXPECT_TRUE (isExportFileName (name)) << name;

    const auto folder = juce::File::createTempFile ("temporary");
    const auto outside = juce::File::createTempFile ("outside");
    folder.createDirectory();
    // One moment is used both to age the files and as the "now" given to the removal, so the ages
    // compared do not depend on how long the test takes.
    const auto now = juce::Time::getCurrentTime();
    const auto twoDaysAgo = now - juce::RelativeTime::days (2);
    ASSERT_TRUE (outside.create());
    // The link's target is two days old as well, so its age alone cannot be what saves it.
    outside.setLastModificationTime (twoDaysAgo);

    struct Case
    {
        const char* name;
        enum Kind
        {
            file,
            directory,
            link
        } kind;
        bool old;
        bool removed;
    };
    // Apart from the fresh export, the rows that stay are old and fail on one point: free text
    // instead of a start time, upper-case hex digits, a lower-case first letter, a doubled
    // extension, one decimal instead of two, seven hex digits instead of six, or an entry that is
    // a directory or a link despite its valid name.
    const std::vector<Case> cases {
        { "Quorvane_Bar3_at_4p00s_1a2b3c.wav", Case::file, true, true },
        { "Quorvane_at_7p26s_00000a.wav", Case::file, true, true },
        { "Quorvane_Bar9_at_16p00s_abcdef.wav", Case::file, false, false }, // written while the window was open
        { "Quorvane_notes.wav", Case::file, true, false },
        { "Quorvane_Bar3_at_4p00s_1A2B3C.wav", Case::file, true, false },
        { "quorvane_at_7p26s_00000a.wav", Case::file, true, false },
        { "Quorvane_at_7p26s_00000a.wav.wav", Case::file, true, false },
        { "Quorvane_at_7p2s_00000a.wav", Case::file, true, false },
        { "Quorvane_at_7p26s_00000a0.wav", Case::file, true, false },
        { "Quorvane_at_1p00s_0000ab.wav", Case::directory, true, false },
        { "Quorvane_at_2p00s_0000ab.wav", Case::link, true, false },
    };
    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (c.name);
        if (c.kind == Case::file)
            ASSERT_TRUE (file.replaceWithText ("x"));
        else if (c.kind == Case::directory)
            ASSERT_TRUE (file.createDirectory());
        else
            ASSERT_TRUE (outside.createSymbolicLink (file, true));
        // The age is set after the entry is made, because creating or writing it sets the
        // modification time to the present.
        if (c.old)
            file.setLastModificationTime (twoDaysAgo);
    }

    EXPECT_EQ (removeStaleExports (folder, now), 2);
    for (const auto& c : cases)
        EXPECT_EQ (folder.getChildFile (c.name).exists(), ! c.removed) << c.name;
    EXPECT_TRUE (outside.existsAsFile()) << "a link's target is never touched";
    folder.deleteRecursively();
    outside.deleteFile();
}

// An engine holding a capture and a swell set by the test, at 48 kHz, with the swell at twice its
// level.
struct Fixture
{
    static constexpr double rate = 48000.0;
    qvn::test::FakeEngine engine;
    const BarGrid grid { 120.0, 4, 4, rate };

    Fixture (int captureChannels, int swellChannels, int captured, int swellLength, int wordStart,
             std::int64_t captureStartTL, double gapSeconds = 0.0)
    {
        // The buffers are larger than what they hold, 30 s for the capture and 13 s for the swell.
        // Only the lengths in the status tell how much of them counts, so code that goes by the
        // buffer's size gives a wrong length.
        engine.capture.setSize (captureChannels, 30 * 48000);
        engine.capture.clear();
        // Each channel holds its own constant level, 0.25 and 0.375, which makes swapped channels
        // visible. Both are exact in binary, so sums can be compared without a tolerance.
        for (int ch = 0; ch < captureChannels; ++ch)
            juce::FloatVectorOperations::fill (engine.capture.getWritePointer (ch), 0.25f + 0.125f * ch, captured);
        engine.swell.setSize (swellChannels, 13 * 48000);
        engine.swell.clear();
        // The swell is a ramp, so each of its samples has its own value and a shift by a single
        // sample shows. The second channel has the opposite sign, which tells the two apart.
        for (int ch = 0; ch < swellChannels; ++ch)
            for (int i = 0; i < swellLength; ++i)
                engine.swell.setSample (ch, i, (float) (i + 1) / (float) swellLength * (ch == 0 ? 0.5f : -0.5f));

        // The swell's place is not stored: it follows from the capture's start, the word, the gap
        // and the swell's length. Changing one of these in a test moves the swell on the timeline.
        auto& status = engine.shown;
        status.sampleRate = rate;
        status.capturedLength = status.captureProgress = captured;
        status.swellLength = swellLength;
        status.wordStart = status.wordOnset = wordStart;
        status.captureStartTL = captureStartTL;
        status.gapSeconds = gapSeconds;
        engine.gain = 2.0f;
    }

    // One sample stands for the whole capture, as its level is constant. It is 0 when the fixture
    // was made with nothing captured.
    float word (int ch) const { return engine.capture.getSample (ch, 0); }
    // The swell as it must appear in the file, with the engine's gain of 2 applied. The buffer
    // itself holds it without the gain.
    float swell (int ch, int i) const { return 2.0f * engine.swell.getSample (ch, i); }
};

TEST (SwellExport, FileStartsOnTheBarWithSilenceBeforeTheSwell)
{
    // Word 1 s into the capture, swell 0.5 s: the swell starts at 7.3 s on the timeline.
    Fixture f (2, 2, 96000, 24000, 48000, 326400);
    // The mix begins at the swell's first sample: 326400 + 48000 - 24000 = 350400, which is 7.3 s.
    // Only alignTo puts silence before it, so the place is checked before that call and the bar
    // after it.
    auto audio = mixExport (f.engine);
    ASSERT_TRUE (audio.has_value());
    EXPECT_EQ (audio->fileStartTL, 350400);
    alignTo (*audio, { 120.0, 4, 4, 48000.0 });

    EXPECT_EQ (audio->bar, 3);
    EXPECT_DOUBLE_EQ (audio->startSeconds, 4.0);
    // From bar 3 at 4.0 s to the swell at 7.3 s: 350400 - 192000 samples.
    const int silence = 158400; // 3.3 s
    // The swell begins 24000 samples into the capture, so the 72000 samples after the silence
    // reach the capture's end. They are 24000 with the swell over the captured audio and 48000 of
    // captured audio alone.
    ASSERT_EQ (audio->samples.getNumSamples(), silence + 24000 + 48000);
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (audio->samples.getMagnitude (ch, 0, silence), 0.0f);
        EXPECT_EQ (audio->samples.getSample (ch, silence), f.swell (ch, 0) + f.word (ch))
            << "word from the file's start";
        EXPECT_EQ (audio->samples.getSample (ch, silence + 23999), f.swell (ch, 23999) + f.word (ch));
        EXPECT_EQ (audio->samples.getSample (ch, silence + 24000), f.word (ch)) << "the word alone after the swell";
        EXPECT_EQ (audio->samples.getSample (ch, silence + 71999), f.word (ch));
    }
}

TEST (SwellExport, WhatTheFileHolds)
{
    struct Case
    {
        const char* description;
        int captureChannels, swellChannels, swellLength;
        std::int64_t captureStartTL;
        double gapSeconds;
        bool swellOnly;
        // The capture's end less the file's start. With a gap of -0.1 s the swell starts 4800
        // samples later, at 28800 of the capture, so 96000 - 28800 = 67200 remain. Cut at the
        // origin, the file starts 2000 samples before the capture and holds 98000.
        int expectedLength;
        int swellIndexAtFileStart; // swell sample at the file's first sample
        int swellIndexOffset;      // file index where swell sample 0 would be
    };
    // Capture of 2 s with the word at 1 s.
    const std::vector<Case> cases {
        { "Swell Only: no word, still as long as the capture", 2, 2, 24000, 480000, 0.0, true, 72000, 0, 0 },
        { "mono capture, stereo swell: mono, first swell channel", 1, 2, 24000, 480000, 0.0, false, 72000, 0, 0 },
        { "stereo capture, mono swell on both channels", 2, 1, 24000, 480000, 0.0, false, 72000, 0, 0 },
        { "negative gap: the swell overlaps the word", 2, 2, 24000, 480000, -0.1, false, 67200, 0, 0 },
        // The swell would start 10000 samples before timeline 0.
        { "cut at the timeline's origin", 2, 2, 60000, 2000, 0.0, false, 98000, 10000, -10000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        Fixture f (c.captureChannels, c.swellChannels, 96000, c.swellLength, 48000, c.captureStartTL, c.gapSeconds);
        f.engine.mode = c.swellOnly ? qvn::engine::Mode::swellOnly : qvn::engine::Mode::swellAndWord;
        const auto audio = mixExport (f.engine);
        ASSERT_TRUE (audio.has_value());

        const auto& samples = audio->samples;
        ASSERT_EQ (samples.getNumChannels(), c.captureChannels);
        // The file's start counted from the capture's first sample: the swell's start, or timeline
        // 0 when that comes later. In the last case the swell would start at 48000 - 60000 =
        // -12000 but timeline 0 is at -2000, so the first 10000 samples of the swell are lost.
        const auto start =
            std::max<std::int64_t> (-c.captureStartTL, 48000 - c.swellLength - std::llround (c.gapSeconds * 48000.0));
        EXPECT_EQ (audio->fileStartTL, c.captureStartTL + start);
        EXPECT_EQ (samples.getNumSamples(), c.expectedLength);

        for (int ch = 0; ch < c.captureChannels; ++ch)
        {
            // The file has as many channels as the capture. A mono swell is repeated on both
            // channels, and a mono capture takes only the first channel of a stereo swell.
            const int swellChannel = std::min (ch, c.swellChannels - 1);
            for (int i = 0; i < samples.getNumSamples(); i += 997)
            {
                const int swellIndex = i - c.swellIndexOffset;
                const float swell =
                    swellIndex >= 0 && swellIndex < c.swellLength ? f.swell (swellChannel, swellIndex) : 0.0f;
                // The start is negative when the swell begins before the capture did, and there is
                // no captured audio to add in that stretch.
                const bool inCapture = start + i >= 0 && start + i < 96000;
                const float word = c.swellOnly || ! inCapture ? 0.0f : f.word (ch);
                ASSERT_EQ (samples.getSample (ch, i), swell + word) << "channel " << ch << ", sample " << i;
            }
        }
        if (c.swellIndexAtFileStart > 0)
        {
            // Timeline 0 is 2000 samples before the capture began: the swell alone.
            EXPECT_EQ (samples.getSample (0, 0), f.swell (0, c.swellIndexAtFileStart))
                << "the file starts at timeline 0";
        }
    }
}

// One missing part is enough, since the other is there in both fixtures. The mix then comes back
// as an empty optional, and the write as a default file without an error text.
TEST (SwellExport, NothingToExportWithoutCaptureOrSwell)
{
    Fixture noSwell (2, 2, 96000, 0, 48000, 0);
    EXPECT_FALSE (mixExport (noSwell.engine).has_value());
    Fixture noCapture (2, 2, 0, 24000, 48000, 0);
    EXPECT_FALSE (mixExport (noCapture.engine).has_value());
    const auto nothing =
        writeExportFile (noCapture.engine, noCapture.grid, juce::File::getSpecialLocation (juce::File::tempDirectory));
    EXPECT_EQ (nothing.file, juce::File());
    EXPECT_EQ (nothing.error, "") << "nothing to export is not a failure";
}

TEST (SwellExport, WritesA24BitWavThatReplacesAnOldFile)
{
    const auto folder = juce::File::createTempFile ("export");
    folder.createDirectory();
    Fixture f (2, 2, 96000, 24000, 48000, 326400);

    const auto file = writeExportFile (f.engine, f.grid, folder).file;
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.getFileName().startsWith ("Quorvane_Bar3_at_4p00s_"));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto check = [&] (const juce::File& written, int expectedLength)
    {
        // The reader lives only inside this lambda, so the file is closed again before the second
        // write replaces it.
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (written));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->bitsPerSample, 24u);
        EXPECT_FALSE (reader->usesFloatingPointData);
        EXPECT_EQ (reader->sampleRate, 48000.0);
        EXPECT_EQ (reader->numChannels, 2u);
        ASSERT_EQ (reader->lengthInSamples, expectedLength);

        juce::AudioBuffer<float> read (2, expectedLength);
        reader->read (&read, 0, expectedLength, 0, true, true);
        // The first place lies after the swell, where the word stands alone, and the second
        // halfway through it, where both are summed. The tolerance covers the rounding to 24 bits,
        // whose step is about 1.2e-7. Both values stay within full scale, which a fixed-point file
        // cannot exceed.
        EXPECT_NEAR (read.getSample (0, 158400 + 30000), f.word (0), 1.0e-6f);
        EXPECT_NEAR (read.getSample (1, 158400 + 12000), f.swell (1, 12000) + f.word (1), 1.0e-6f);
    };
    check (file, 158400 + 72000);

    // A second write under the same name replaces the file instead of appending to it.
    auto audio = mixExport (f.engine);
    alignTo (*audio, f.grid);
    // The same audio goes to the same path, so a write that appended would leave a longer file and
    // fail the length check.
    ASSERT_TRUE (writeWav24 (file, audio->samples, 48000.0).succeeded());
    check (file, 158400 + 72000);
    folder.deleteRecursively();
}

TEST (SwellExport, StatusLineTellsWordTailAndDropPlace)
{
    struct Case
    {
        const char* description;
        // Changes the fixture's finished capture into the state the row describes. An empty body
        // leaves the capture ready, with its swell.
        std::function<void (qvn::engine::Status&)> set;
        const char* expected;
    };
    // The times are sample counts divided by 48000: a progress of 60000 reads 1.25 s. Without a
    // word position the expected bar fits a swell that ends where the capture starts, at 20 s: it
    // begins near 18.5 s, in bar 10, so the file is announced at bar 9, 16.00 s.
    const std::vector<Case> cases {
        { "nothing captured", [] (auto& e) { e.capturedLength = 0; }, "Empty \xe2\x80\x94 ready to record" },
        { "recording",
          [] (auto& e)
          {
              e.capture = qvn::engine::CaptureState::recording;
              e.captureProgress = 60000;
          },
          "Recording... waiting for first word  1.25 s" },
        { "word found",
          [] (auto& e)
          {
              e.capture = qvn::engine::CaptureState::recording;
              e.wordDetected = true;
              e.captureProgress = 24000;
          },
          "Word detected, finishing... 0.50 s" },
        { "no swell yet", [] (auto& e) { e.swellLength = 0; },
          "Ready \xe2\x80\x94 word @ 1.80 s (move word later for a tail)" },
        { "swell at 7.3 s", [] (auto&) {},
          "Ready \xe2\x80\x94 word @ 1.80 s, tail 1.50 s  \xc2\xb7  drag WAV @ bar 3 (4.00 s)" },
        { "swell before the origin: no drag part", [] (auto& e) { e.captureStartTL = -20000; },
          "Ready \xe2\x80\x94 word @ 1.80 s, tail 1.50 s" },
        { "no word position",
          [] (auto& e)
          {
              e.wordStart = -1;
              e.captureStartTL = 960000;
          },
          "Ready \xe2\x80\x94 word @ ?, tail 1.50 s  \xc2\xb7  drag WAV @ bar 9 (16.00 s)" },
        { "no word position, no swell",
          [] (auto& e)
          {
              e.wordStart = -1;
              e.swellLength = 0;
          },
          "Ready \xe2\x80\x94 word @ ? (move word later for a tail)" },
        { "the first swell rendering",
          [] (auto& e)
          {
              e.swellLength = 0;
              e.rendering = true;
          },
          "Rendering swell\xe2\x80\xa6  \xc2\xb7  word @ 1.80 s" },
        { "an edit rendering keeps the heard swell's line", [] (auto& e) { e.rendering = true; },
          "Ready \xe2\x80\x94 word @ 1.80 s, tail 1.50 s  \xc2\xb7  drag WAV @ bar 3 (4.00 s)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        // Word 1.8 s into the capture, a tail of 1.5 s, the swell starting at 7.3 s.
        Fixture f (2, 2, 144000, 72000, 86400, 336000);
        c.set (f.engine.shown);
        // The expected texts hold the dash, the dot and the ellipsis as UTF-8 bytes, so they must
        // be decoded as such; a plain juce::String made from a char pointer expects ASCII.
        EXPECT_EQ (qvn::captureStatusText (f.engine.status(), f.grid), juce::String::fromUTF8 (c.expected));
    }
}

TEST (SwellExport, TheDragSaysWhyItHasNothingToExport)
{
    struct Case
    {
        const char* description;
        std::function<void (qvn::engine::Status&)> set;
        const char* reasonStartsWith; // empty: a file is exported
    };
    const std::vector<Case> cases {
        { "ready", [] (auto&) {}, "" },
        { "recording", [] (auto& e) { e.capture = qvn::engine::CaptureState::recording; }, "A capture is running" },
        { "nothing captured", [] (auto& e) { e.capturedLength = 0; }, "Nothing to drag yet" },
        { "rendering the first swell",
          [] (auto& e)
          {
              e.swellLength = 0;
              e.rendering = true;
          },
          "The swell is being rendered" },
        { "no swell", [] (auto& e) { e.swellLength = 0; }, "No swell" },
        { "the swell starts after the captured audio ends",
          [] (auto& e)
          {
              // A 50 ms swell that ends 500 ms after a word 2.92 s into a 3 s capture.
              e.wordStart = 140000;
              e.swellLength = 2400;
              // A negative gap puts the swell's end after the word: 140000 + 24000 = 164000. The
              // swell then starts at 161600, past the 144000 captured samples.
              e.gapSeconds = -0.5;
          },
          "Nothing to drag: the swell would start after the captured audio ends" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        Fixture f (2, 2, 144000, 72000, 86400, 336000);
        c.set (f.engine.shown);
        const auto reason = qvn::exporting::whyNothingToExport (f.engine.status());
        EXPECT_TRUE (reason.startsWith (c.reasonStartsWith)) << reason;
        // Whatever it says agrees with what an export writes.
        const qvn::test::ScratchFolder scratch;
        const auto written = qvn::exporting::writeExportFile (f.engine, f.grid, scratch.folder, qvn::files::Sync::none);
        // The reason shown to the user and the export must decide alike. A running capture is the
        // telling row: its lengths still describe a finished capture and swell, yet no file may be
        // written.
        EXPECT_EQ (written.file.existsAsFile(), reason.isEmpty());
    }
}

// The same file as a plain mix would give, done the simple way here: every sample of the word and
// the swell summed into a file starting where the export starts it.
juce::AudioBuffer<float> referenceMix (qvn::core::EngineAccess& engine)
{
    juce::AudioBuffer<float> mix;
    engine.readWord (
        [&] (const qvn::engine::WordView& view)
        {
            const auto& status = view.status;
            // Positions here count from the capture's first sample, so they are negative for
            // whatever lies before the capture began.
            const auto swellStart = status.swellPlacement().start - status.captureStartTL;
            const auto start = std::max<std::int64_t> (swellStart, -status.captureStartTL); // not before the origin
            // The file runs to whichever ends last, the swell or the capture. This also holds in
            // Swell Only, where the rest of the capture's length is silence.
            const auto end = std::max<std::int64_t> (swellStart + status.swellLength, status.capturedLength);
            mix.setSize (view.capture.getNumChannels(), (int) (end - start));
            mix.clear();
            for (int ch = 0; ch < mix.getNumChannels(); ++ch)
                for (std::int64_t i = start; i < end; ++i)
                {
                    float sample = 0.0f;
                    // The word is left out by the mode alone; the swell below is added in both
                    // modes.
                    if (view.mode == qvn::engine::Mode::swellAndWord && i >= 0 && i < status.capturedLength)
                        sample = view.capture.getSample (ch, (int) i);
                    if (i >= swellStart && i < swellStart + status.swellLength)
                        sample += view.swell.getSample (std::min (ch, view.swell.getNumChannels() - 1),
                                                        (int) (i - swellStart))
                                  * view.gain;
                    mix.setSample (ch, (int) (i - start), sample);
                }
        });
    return mix;
}

// A file that cannot be read gives an empty block, and two empty blocks compare equal. The caller
// therefore first makes sure that both files were written.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

// The reference goes through alignTo and writeWav24, whose results the tests above check, so what
// is compared independently here is the mix itself. Equal bytes mean that the header, the leading
// silence and all samples agree, without the gaps that a check of every 997th sample leaves.
TEST (SwellExport, TheFileIsTheFullMixByteForByte)
{
    struct Case
    {
        const char* description;
        int captureChannels, swellChannels;
        std::int64_t captureStartTL;
        double gapSeconds;
        bool swellOnly;
    };
    const std::vector<Case> cases {
        { "stereo, on bar 3", 2, 2, 326400, 0.0, false },
        { "mono capture, stereo swell", 1, 2, 480000, 0.0, false },
        { "Swell Only, overlapping gap", 2, 1, 480000, -0.1, true },
        { "cut at the timeline's origin", 2, 2, 2000, 0.0, false },
    };

    const auto folder = juce::File::createTempFile ("export");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        // Each case starts with an empty folder, so no file of the case before can be taken for
        // its result.
        folder.deleteRecursively();
        folder.createDirectory();
        Fixture f (c.captureChannels, c.swellChannels, 96000, 30000, 48000, c.captureStartTL, c.gapSeconds);
        f.engine.mode = c.swellOnly ? qvn::engine::Mode::swellOnly : qvn::engine::Mode::swellAndWord;

        const auto written = writeExportFile (f.engine, f.grid, folder).file;
        ASSERT_TRUE (written.existsAsFile());

        const auto fileStartTL = std::max<std::int64_t> (f.engine.status().swellPlacement().start, 0);
        // The bar and the start in seconds are left blank, because alignTo works them out from the
        // start on the timeline.
        ExportAudio reference { referenceMix (f.engine), fileStartTL, 48000.0, {}, 0.0 };
        alignTo (reference, f.grid);
        const auto expected = folder.getChildFile ("reference.wav");
        ASSERT_TRUE (writeWav24 (expected, reference.samples, 48000.0).succeeded());
        EXPECT_EQ (bytesOf (written), bytesOf (expected));
    }
    folder.deleteRecursively();
}

// A capture with its swell, made by playing a word through the real processor.
void captureASwell (qvn::test::TimelineHarness& host)
{
    host.press (qvn::engine::Command::arm);
    // The silence comes first so that the level after it stands out as a word. The callback keeps
    // the playback going for as long as the capture records.
    host.play (qvn::test::makeSilenceThenLevel (2, 4800, 3 * 48000, 0.5f), 96000,
               [&] (std::int64_t, int) { return host.status().recording(); });
    ASSERT_FALSE (host.status().recording()) << "the capture did not end";
    // The swell is rendered away from the blocks but taken over by one of them, so blocks must go
    // on running while this waits.
    ASSERT_TRUE (host.processUntil ([&] { return host.status().hasSwell(); })) << "no swell";
}

// A new swell rendered and waiting for the next block to swap it in.
void waitForANewSwell (qvn::test::TimelineHarness& host)
{
    host.set (qvn::params::ids::decaySec, 3.0);
    // Counted after the parameter has changed, since the request does not come with the change
    // itself but later, while blocks run and the clock moves on.
    const int requests = host.engine.renderRequests();
    ASSERT_TRUE (host.processUntil (
        [&]
        {
            // The test's clock moves only when told to, so each turn pushes it forward until the
            // request falls due.
            qvn::test::ManualClock::advance (20);
            return host.engine.renderRequests() > requests;
        }));
    // This wait must not run blocks: the next one would swap the new swell in, and it would no
    // longer be waiting.
    ASSERT_TRUE (qvn::test::waitFor ([&] { return host.status().swellWaiting; }, std::chrono::seconds (30)))
        << "no new swell";
}

// The export copies while the host plays on: the blocks that come in the middle of the copy run
// without waiting for it, and put off whatever would rewrite what is being copied (an arm, a clear,
// the swap of a new swell) to the first block after it, so the file holds one capture and its swell.
TEST (SwellExport, BlocksDuringTheCopyPutOffWhatWouldRewriteIt)
{
    using qvn::engine::Command;
    struct Case
    {
        const char* description;
        std::function<void (qvn::test::TimelineHarness&)> before;
        Command command;
        // Tells from the status that the put-off action took place. It is asked twice, during the
        // copy, where it must be false, and after the next block, where it must be true.
        std::function<bool (const qvn::engine::Status&)> happened;
    };
    const std::vector<Case> cases {
        // Past the lock-out that follows a capture's automatic end.
        { "a capture armed", [] (auto&) { qvn::test::ManualClock::advance (5000); }, Command::arm,
          [] (auto& s) { return s.recording(); } },
        { "the capture cleared", {}, Command::clear, [] (auto& s) { return s.capturedLength == 0; } },
        { "a new swell swapped in", waitForANewSwell, Command::none, [] (auto& s) { return ! s.swellWaiting; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        qvn::test::TimelineHarness host (48000.0, 256);
        captureASwell (host);
        // The row that clears the capture needs no preparation and has an empty function here;
        // calling that would throw.
        if (c.before)
            c.before (host);
        // Taken after the preparation and before the command, so it holds the capture and the
        // swell as they are when the copy starts. With a new swell waiting, that is still the old
        // one.
        const auto expected = referenceMix (host.processor);

        juce::AudioBuffer<float> silence (2, 256);
        silence.clear();
        int blocksDuringCopy = 0;
        bool happenedDuringCopy = false;
        // The second argument runs in the middle of the copy, on this same thread. A block that
        // waited for the copy to end would therefore hang the test, as the copy cannot go on
        // before the callback returns.
        const auto audio = mixExport (host.processor,
                                      [&]
                                      {
                                          host.press (c.command);
                                          // Several blocks run, not one, because the action must
                                          // stay put off for as long as the copy lasts and not
                                          // just for the first block. The counter lives outside
                                          // the callback, so it does not start again if that is
                                          // called more than once.
                                          for (; blocksDuringCopy < 3; ++blocksDuringCopy)
                                              host.processOneBlock (silence);
                                          happenedDuringCopy = c.happened (host.status());
                                      });

        EXPECT_FALSE (happenedDuringCopy);
        ASSERT_TRUE (audio.has_value());
        // The lengths must agree before the samples are compared, as the comparison reads the
        // reference's length from both buffers.
        ASSERT_EQ (audio->samples.getNumSamples(), expected.getNumSamples());
        qvn::test::expectSameSamples (audio->samples, expected, 2, expected.getNumSamples());

        host.processOneBlock (silence);
        EXPECT_TRUE (c.happened (host.status())) << "the first block after the copy";
    }
}

// What a host thread does to the capture and the swell (a restore, a release, a prepare) waits for
// an export's copy to end, instead of rewriting the buffers under it.
TEST (SwellExport, HostCallsThatRewriteTheBuffersWaitForTheCopy)
{
    struct Case
    {
        const char* description;
        std::function<void (qvn::test::TimelineHarness&, const juce::MemoryBlock&)> call;
    };
    const std::vector<Case> cases {
        { "a project restored", [] (auto& h, const auto& blob) { h.restoreState (blob); } },
        { "resources released", [] (auto& h, const auto&) { h.processor.release(); } },
        { "prepared again", [] (auto& h, const auto&) { h.processor.prepare (44100.0, 2); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        qvn::test::TimelineHarness host (48000.0, 256);
        captureASwell (host);
        // Saved before the copy begins, so restoring it inside the callback needs nothing but the
        // call under test.
        const auto blob = host.saveState();
        const auto expected = referenceMix (host.processor);

        std::atomic<bool> done { false }; // the host thread writes; this thread reads
        // Declared outside the callback because the thread outlives it. Joining inside would hang:
        // the thread waits for the copy, and the copy waits for the callback to return.
        std::thread hostThread;
        // Starts as true so that the test fails if the callback is never run.
        bool doneDuringCopy = true;
        const auto audio = mixExport (host.processor,
                                      [&]
                                      {
                                          hostThread = std::thread (
                                              [&]
                                              {
                                                  c.call (host, blob);
                                                  done = true;
                                              });
                                          // Gives the host thread time to reach its call, and to
                                          // finish it if nothing held it back. The flag is read
                                          // before the callback returns, while the copy is still
                                          // under way.
                                          std::this_thread::sleep_for (std::chrono::milliseconds (100));
                                          doneDuringCopy = done.load();
                                      });
        // The join comes before the checks: an ASSERT that fails leaves the test at once, and
        // destroying a thread that is still joinable ends the whole program.
        hostThread.join();

        EXPECT_FALSE (doneDuringCopy);
        ASSERT_TRUE (audio.has_value());
        ASSERT_EQ (audio->samples.getNumSamples(), expected.getNumSamples());
        qvn::test::expectSameSamples (audio->samples, expected, 2, expected.getNumSamples());
    }
}
} // namespace
