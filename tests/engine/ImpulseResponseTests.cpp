// Synthetic and file impulse responses: lengths per type, early reflections, determinism, channel
// taps, and the user's files (copied, resampled, cut, faded, or ignored when unusable).
#include "engine/dsp/EarlyReflections.h"
#include "engine/render/ImpulseResponse.h"
#include "engine/render/ImpulseResponseFolder.h"
#include "support/StoredFingerprints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include <sys/stat.h>

namespace
{
constexpr double rate = 48000.0;

struct ScopedFolder
{
    juce::TemporaryFile temporary;
    juce::File folder { temporary.getFile() };
    ScopedFolder() { folder.createDirectory(); }
    ~ScopedFolder() { folder.deleteRecursively(); }
};

// A response whose file scan looks into an empty private folder, prepared and built with the given
// settings.
struct PreparedResponse
{
    ScopedFolder files;
    qvn::engine::ImpulseResponse response;
    qvn::engine::ReverbSettings reverb;
    double swell;

    double sampleRate = rate;

    PreparedResponse (int channels, int type, double swellSeconds, double decay, double preDelay = 0.0,
                      double tone = 0.0, double atRate = rate)
        : swell (swellSeconds),
          sampleRate (atRate)
    {
        response.setFolder (files.folder);
        reverb.type = (qvn::engine::ReverbType) type;
        reverb.decaySeconds = decay;
        reverb.preDelaySeconds = preDelay;
        reverb.tone = tone;
        prepare (channels);
    }

    // As the engine's prepare does it: the files read again, and the response built.
    void prepare (int channels)
    {
        response.prepare (sampleRate, channels);
        build();
    }

    void build() { response.build (reverb, swell); }
};

bool sameSamples (const juce::AudioBuffer<float>& a, int channelA, const juce::AudioBuffer<float>& b, int channelB,
                  int n)
{
    return std::memcmp (a.getReadPointer (channelA), b.getReadPointer (channelB), sizeof (float) * (size_t) n) == 0;
}

double rms (const float* x, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / std::max (1, n));
}

TEST (SyntheticImpulseResponse, LengthAndDecayPerType)
{
    struct Case
    {
        int type;
        double swell, decay, preDelay;
        double expectedSeconds;
    };
    const Case cases[] = {
        { 0, 1.0, 1.5, 0.0, 1.5 * 0.95 },  // Plate: decay × 0.95 beats the 1 s swell
        { 1, 2.0, 1.0, 0.05, 2.0 + 0.05 }, // Room: the swell (within its 3 s limit) wins
        { 1, 6.0, 1.0, 0.0, 3.0 },         // Room: swell limited to its 3 s tail
        { 2, 2.0, 4.0, 0.0, 4.0 * 1.6 },   // Hall
        { 4, 12.0, 1.0, 0.1, 11.5 + 0.1 }, // Space: 11.5 s limit
        { 5, 12.0, 10.0, 0.2, 15.0 },      // Cathedral: 32 s, cut to 15 s with the pre-delay
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("type " + std::to_string (c.type));
        PreparedResponse rig (2, c.type, c.swell, c.decay, c.preDelay);
        const auto& e = rig.response;
        EXPECT_EQ (e.length(), (int) std::lround (c.expectedSeconds * rate));

        // Nothing before the pre-delay; the network rings for the whole tail and dies away by ~60 dB.
        const int pre = (int) std::lround (c.preDelay * rate);
        EXPECT_EQ (rms (e.samples().getReadPointer (0), pre), 0.0);
        const int tenth = (e.length() - pre) / 10;
        const double early = rms (e.samples().getReadPointer (0) + pre, tenth);
        const double late = rms (e.samples().getReadPointer (0) + e.length() - tenth, tenth);
        EXPECT_GT (late, 0.0);
        if (c.type != 5) // Cathedral is cut long before its 32 s tail has decayed
        {
            EXPECT_LT (20.0 * std::log10 (late / early), -35.0);
        }
    }
}

TEST (SyntheticImpulseResponse, EarlyReflections)
{
    const int pre = 480;
    EXPECT_TRUE (qvn::engine::earlyReflectionsFor (0, rate, pre, 2).empty()); // Plate has none

    const auto room = qvn::engine::earlyReflectionsFor (1, rate, pre, 1);
    ASSERT_EQ (room.size(), 8u);
    const double firstMs = (double) (room[0].position - pre) / rate * 1000.0;
    EXPECT_GE (firstMs, 4.0);
    EXPECT_LE (firstMs, 13.0);
    for (size_t k = 1; k < room.size(); ++k)
    {
        const double spacingMs = (double) (room[k].position - room[k - 1].position) / rate * 1000.0;
        EXPECT_NEAR (spacingMs, 18.0, 9.01) << "reflection " << k;
        // Each bound is exp(-0.15) of the one before.
        EXPECT_LE (std::abs (room[k].amplitude), 0.6 * std::exp (-0.15 * (double) k) + 1e-12);
    }

    // Cathedral's first reflections come before its shortest delay line (about 33 ms) speaks, so
    // there the response holds exactly the reflection.
    PreparedResponse rig (2, 5, 2.0, 2.0, pre / rate);
    const auto cathedral = qvn::engine::earlyReflectionsFor (5, rate, pre, 2);
    int checked = 0;
    for (const auto& r : cathedral)
        if (r.position - pre < (std::int64_t) (0.025 * rate))
        {
            EXPECT_EQ (rig.response.samples().getSample (r.channel, (int) r.position), (float) r.amplitude);
            ++checked;
        }
    EXPECT_GT (checked, 0);
}

TEST (SyntheticImpulseResponse, SameSettingsSameResponseBitForBit)
{
    PreparedResponse a (2, 3, 1.5, 2.0, 0.01), b (2, 3, 1.5, 2.0, 0.01);
    ASSERT_EQ (a.response.length(), b.response.length());
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_TRUE (sameSamples (a.response.samples(), ch, b.response.samples(), ch, a.response.length()));

    // Another tone changes the damping, and so the response.
    PreparedResponse c (2, 3, 1.5, 2.0, 0.01);
    c.reverb.tone = 0.5;
    c.build();
    EXPECT_FALSE (sameSamples (a.response.samples(), 0, c.response.samples(), 0, a.response.length()));
}

// Two renderers of one take's phrases hold one response between them: whichever of the two then
// builds another response, the other still reads its own samples, and the builder those of the
// new response.
TEST (SyntheticImpulseResponse, ASharedResponseIsNeverWrittenUnderTheOtherHolder)
{
    const PreparedResponse before (2, 3, 1.5, 2.0, 0.01), after (2, 3, 1.5, 3.0, 0.01);
    const auto same = [] (const qvn::engine::ImpulseResponse& a, const qvn::engine::ImpulseResponse& b)
    {
        return a.length() == b.length() && sameSamples (a.samples(), 0, b.samples(), 0, a.length())
               && sameSamples (a.samples(), 1, b.samples(), 1, a.length());
    };
    for (const bool laterBuilds : { false, true })
    {
        SCOPED_TRACE (laterBuilds ? "the sharer builds" : "the first holder builds");
        PreparedResponse first (2, 3, 1.5, 2.0, 0.01), second (2, 3, 1.5, 2.0, 0.01);
        second.response.shareBuiltFrom (first.response);
        ASSERT_TRUE (second.response.sharesWith (first.response));
        ASSERT_TRUE (second.response.holdsTheSameAs (first.response));

        auto& builder = laterBuilds ? second : first;
        const auto& other = laterBuilds ? first : second;
        builder.reverb.decaySeconds = 3.0;
        builder.build();
        EXPECT_FALSE (second.response.sharesWith (first.response));
        EXPECT_FALSE (second.response.holdsTheSameAs (first.response));
        EXPECT_TRUE (same (other.response, before.response));
        EXPECT_TRUE (same (builder.response, after.response));
    }
}

TEST (SyntheticImpulseResponse, MonoUsesTheFirstChannelTapsStereoAddsTheOtherSet)
{
    PreparedResponse mono (1, 2, 1.0, 1.0), stereo (2, 2, 1.0, 1.0);
    ASSERT_EQ (mono.response.length(), stereo.response.length());
    const int n = mono.response.length();
    EXPECT_TRUE (sameSamples (mono.response.samples(), 0, stereo.response.samples(), 0, n));
    EXPECT_FALSE (sameSamples (stereo.response.samples(), 0, stereo.response.samples(), 1, n));

    // Decorrelated, not inverted or scaled copies.
    double cross = 0.0, e0 = 0.0, e1 = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double l = stereo.response.samples().getSample (0, i), r = stereo.response.samples().getSample (1, i);
        cross += l * r;
        e0 += l * l;
        e1 += r * r;
    }
    EXPECT_LT (std::abs (cross) / std::sqrt (e0 * e1), 0.5);
}

// The network's responses for a table of settings, against fingerprints of what it made before it
// was restructured for speed: the same samples, so a reopened project's swell does not move.
// QVN_UPDATE_FIXTURES=1 writes the file instead (only when the response is meant to change).
TEST (SyntheticImpulseResponse, SameSamplesAsTheStoredResponses)
{
    struct Case
    {
        const char* name;
        int channels, type;
        double swell, decay, preDelay, tone, sampleRate;
    };
    const Case cases[] = {
        { "plate_48k", 2, 0, 1.5, 2.0, 0.0, 0.0, 48000.0 },
        { "room_48k", 2, 1, 1.5, 2.0, 0.02, 0.0, 48000.0 },
        { "hall_44k_mono", 1, 2, 2.0, 3.0, 0.0, -0.4, 44100.0 },
        { "chamber_96k", 2, 3, 1.0, 1.5, 0.05, 0.2, 96000.0 },
        { "space_22k", 2, 4, 4.0, 5.0, 0.0, 0.0, 22050.0 },
        { "cathedral_worst_48k", 2, 5, 12.0, 10.0, 0.0, 0.3, 48000.0 },
        { "cathedral_192k", 2, 5, 0.5, 0.5, 0.01, -1.0, 192000.0 },
    };

    const juce::File stored = juce::File (QVN_ENGINE_FIXTURES).getChildFile ("network_responses.txt");
    juce::StringArray lines;
    for (const auto& c : cases)
    {
        PreparedResponse rig (c.channels, c.type, c.swell, c.decay, c.preDelay, c.tone, c.sampleRate);
        juce::String line = juce::String (c.name) + " " + juce::String (rig.response.length());
        for (int ch = 0; ch < c.channels; ++ch)
            line << " "
                 << qvn::test::fingerprintText (rig.response.samples().getReadPointer (ch), rig.response.length());
        lines.add (line);
    }

    if (! qvn::test::expectStoredLines (stored, lines))
        GTEST_SKIP() << "wrote " << stored.getFullPathName();
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    ASSERT_NE (stream, nullptr);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

juce::AudioBuffer<float> sine (int channels, int length, double cyclesPerSample)
{
    juce::AudioBuffer<float> audio (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            audio.setSample (
                ch, i, (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * cyclesPerSample * i + ch)));
    return audio;
}

TEST (FileImpulseResponse, ReadAtTheEngineRateIsCopiedAtTwiceItResampled)
{
    ScopedFolder files;
    const auto source = sine (2, 9600, 0.01);

    const auto same = files.folder.getChildFile ("Room.wav");
    writeWav (same, source, rate);
    juce::AudioBuffer<float> loaded;
    int length = 0;
    ASSERT_TRUE (qvn::engine::loadImpulseResponseFile (same, rate, (int) (15 * rate), loaded, length));
    EXPECT_EQ (length, 9600);
    ASSERT_EQ (loaded.getNumChannels(), 2);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_TRUE (sameSamples (loaded, ch, source, ch, 9600));

    // At twice the rate: half the samples, each the source at twice the index.
    const auto doubled = files.folder.getChildFile ("Hall.wav");
    writeWav (doubled, source, 2 * rate);
    ASSERT_TRUE (qvn::engine::loadImpulseResponseFile (doubled, rate, (int) (15 * rate), loaded, length));
    EXPECT_EQ (length, 4800);
    for (int i = 10; i < 4790; i += 37)
        EXPECT_NEAR (loaded.getSample (1, i), source.getSample (1, 2 * i - 2), 2e-3) << i; // the interpolator's delay
}

TEST (FileImpulseResponse, ScanUsesGoodFilesAndIgnoresBadOnes)
{
    PreparedResponse rig (2, 0, 1.0, 1.0);
    const auto& folder = rig.files.folder;
    writeWav (folder.getChildFile ("Plate.wav"), sine (1, 4800, 0.02), rate);
    writeWav (folder.getChildFile ("Hall.aif"), sine (2, 4800, 0.02), rate); // AIFF name, WAV inside: no reader
    folder.getChildFile ("Room.wav").replaceWithText ("not audio at all");
    folder.getChildFile ("Chamber.wav").create();                // empty
    folder.getChildFile ("Space.flac").replaceWithText ("fLaC"); // not a candidate name
    folder.getChildFile ("Cathedral.wav").createDirectory();     // a folder, not a file

    rig.prepare (2);
    const bool expected[] = { true, false, false, false, false, false };
    for (int t = 0; t < 6; ++t)
        EXPECT_EQ (rig.response.hasFile ((qvn::engine::ReverbType) t), expected[t]) << "type " << t;
    EXPECT_EQ (rig.response.fileLength (qvn::engine::ReverbType::plate), 4800);

    // The types without a usable file still get the network's response.
    rig.reverb.type = qvn::engine::ReverbType::room;
    rig.build();
    PreparedResponse synthetic (2, 1, 1.0, 1.0);
    ASSERT_EQ (rig.response.length(), synthetic.response.length());
    EXPECT_TRUE (sameSamples (rig.response.samples(), 0, synthetic.response.samples(), 0, rig.response.length()));
}

TEST (FileImpulseResponse, CutToSwellOrDecayFadedOverTenMillisecondsAfterThePreDelay)
{
    PreparedResponse rig (2, 2, 0.5, 0.3, 0.01);
    auto& e = rig.response;
    const int fileLength = 48000;
    juce::AudioBuffer<float> file (1, fileLength); // a mono file in a stereo engine
    juce::FloatVectorOperations::fill (file.getWritePointer (0), 0.25f, fileLength);
    e.useFile (qvn::engine::ReverbType::hall, file, fileLength);

    rig.build();
    const int pre = 480, kept = 24000, fade = 480; // max (0.5 s swell, 0.3 s decay)
    ASSERT_EQ (e.length(), pre + kept);
    for (int ch = 0; ch < 2; ++ch)
    {
        const float* ir = e.samples().getReadPointer (ch);
        EXPECT_EQ (ir[pre - 1], 0.0f);
        EXPECT_EQ (ir[pre], 0.25f);
        EXPECT_EQ (ir[pre + kept - fade - 1], 0.25f);
        EXPECT_FLOAT_EQ (ir[pre + kept - fade / 2 - 1], 0.25f * 0.5f);
        EXPECT_EQ (ir[pre + kept - 1], 0.0f);
    }

    // A file shorter than the swell is used whole.
    e.useFile (qvn::engine::ReverbType::hall, file, 1000);
    rig.build();
    EXPECT_EQ (e.length(), pre + 1000);
}
} // namespace

namespace
{
// A WAV header that declares `channels` 16-bit channels over `dataBytes` of zeros.
juce::MemoryBlock wavHeaderOnly (int channels, int dataBytes)
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt (36 + dataBytes);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort ((short) channels);
    out.writeInt (48000);
    out.writeInt (48000 * channels * 2);
    out.writeShort ((short) (channels * 2));
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt (dataBytes);
    out.writeRepeatedByte (0, (size_t) dataBytes);
    return out.getMemoryBlock();
}

// The body of an AIFF "COMM" chunk (its length first): channels, frames, bits, 48 kHz.
void writeCommBody (juce::OutputStream& out, int channels, int frames, int bits)
{
    out.writeIntBigEndian (18);
    out.writeShortBigEndian ((short) channels);
    out.writeIntBigEndian (frames);
    out.writeShortBigEndian ((short) bits);
    const unsigned char rate48k[] { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 }; // as an 80-bit float
    out.write (rate48k, sizeof (rate48k));
}

// An AIFF whose sound chunk claims far more bytes than follow.
juce::MemoryBlock aiffWithBadChunkLength()
{
    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    out.writeIntBigEndian (46);
    out.write ("AIFFCOMM", 8);
    writeCommBody (out, 1, 48000, 16);
    out.write ("SSND", 4);
    out.writeIntBigEndian (0x7ffffff0);
    out.writeIntBigEndian (0);
    out.writeIntBigEndian (0);
    return out.getMemoryBlock();
}

// A stereo AIFF of `bits` per sample over a little data.
juce::MemoryBlock aiffWithBits (int bits)
{
    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    out.writeIntBigEndian (4 + 26 + 16 + 64);
    out.write ("AIFFCOMM", 8);
    writeCommBody (out, 2, 100, bits);
    out.write ("SSND", 4);
    out.writeIntBigEndian (8 + 64);
    out.writeIntBigEndian (0);
    out.writeIntBigEndian (0);
    out.writeRepeatedByte (0x55, 64);
    return out.getMemoryBlock();
}

// A playable AIFF whose marker chunk claims 65,535 markers in two bytes.
juce::MemoryBlock aiffWithTooManyMarkers()
{
    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    out.writeIntBigEndian (4 + 10 + 26 + 16 + 2 * 480);
    out.write ("AIFFMARK", 8);
    out.writeIntBigEndian (2);
    out.writeShortBigEndian ((short) 0xffff);
    out.write ("COMM", 4);
    writeCommBody (out, 1, 480, 16);
    out.write ("SSND", 4);
    out.writeIntBigEndian (8 + 2 * 480);
    out.writeIntBigEndian (0);
    out.writeIntBigEndian (0);
    for (int i = 0; i < 480; ++i)
        out.writeShortBigEndian ((short) (8000.0 * std::sin (0.2 * i)));
    return out.getMemoryBlock();
}

// A playable WAV with a "bext" chunk that claims 4 GiB.
juce::MemoryBlock wavWithHugeBext()
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt (4 + 24 + 12 + 8 + 2 * 480);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (1);
    out.writeInt (48000);
    out.writeInt (96000);
    out.writeShort (2);
    out.writeShort (16);
    out.write ("bext", 4);
    out.writeInt (-1);
    out.writeInt (0);
    out.write ("data", 4);
    out.writeInt (2 * 480);
    for (int i = 0; i < 480; ++i)
        out.writeShort ((short) (8000.0 * std::sin (0.2 * i)));
    return out.getMemoryBlock();
}

juce::AudioBuffer<float> stepWith (float value)
{
    auto audio = sine (2, 4800, 0.02);
    audio.setSample (0, 100, value);
    audio.setSample (1, 2000, value);
    return audio;
}

TEST (FileImpulseResponse, HostileFilesFallBackToTheBuiltInResponse)
{
    const struct
    {
        const char* what;
        const char* fileName;
        std::function<void (const juce::File&)> make;
    } cases[] = {
        { "a FIFO", "Plate.wav",
          [] (const juce::File& f) { ASSERT_EQ (mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0); } },
        { "a folder", "Plate.wav", [] (const juce::File& f) { f.createDirectory(); } },
        { "4,096 channels", "Plate.wav",
          [] (const juce::File& f) { f.replaceWithData (wavHeaderOnly (4096, 32768).getData(), 32768 + 44); } },
        { "NaN samples", "Plate.wav",
          [] (const juce::File& f) { writeWav (f, stepWith (std::numeric_limits<float>::quiet_NaN()), rate); } },
        { "infinite samples", "Plate.wav",
          [] (const juce::File& f) { writeWav (f, stepWith (std::numeric_limits<float>::infinity()), rate); } },
        { "3e38 samples", "Plate.wav", [] (const juce::File& f) { writeWav (f, stepWith (3.0e38f), rate); } },
        { "a corrupt AIFF", "Plate.aiff",
          [] (const juce::File& f)
          {
              const auto data = aiffWithBadChunkLength();
              f.replaceWithData (data.getData(), data.getSize());
          } },
        { "a bext chunk of 4 GiB", "Plate.wav",
          [] (const juce::File& f)
          {
              const auto data = wavWithHugeBext();
              f.replaceWithData (data.getData(), data.getSize());
          } },
        { "3-bit stereo AIFF", "Plate.aiff",
          [] (const juce::File& f)
          {
              const auto data = aiffWithBits (3);
              f.replaceWithData (data.getData(), data.getSize());
          } },
        { "65,535 markers", "Plate.aiff",
          [] (const juce::File& f)
          {
              const auto data = aiffWithTooManyMarkers();
              f.replaceWithData (data.getData(), data.getSize());
          } },
        { "silence", "Plate.wav",
          [] (const juce::File& f)
          {
              juce::AudioBuffer<float> quiet (2, 4800);
              quiet.clear();
              writeWav (f, quiet, rate);
          } },
    };

    PreparedResponse builtIn (2, 0, 1.0, 1.0);

    for (const auto& c : cases)
    {
        PreparedResponse rig (2, 0, 1.0, 1.0);
        c.make (rig.files.folder.getChildFile (c.fileName));

        const auto started = juce::Time::getMillisecondCounter();
        rig.prepare (2);
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, 5000u) << c.what;

        EXPECT_FALSE (rig.response.hasFile (qvn::engine::ReverbType::plate)) << c.what;
        ASSERT_EQ (rig.response.length(), builtIn.response.length()) << c.what;
        EXPECT_TRUE (sameSamples (rig.response.samples(), 0, builtIn.response.samples(), 0, rig.response.length()))
            << c.what;
    }
}
} // namespace
