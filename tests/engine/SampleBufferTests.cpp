// The engine's large buffers: samples in mappings of their own, whose clear gives the memory back
// instead of writing zeros, and whose trades and moves keep each buffer's samples its own.
#include "engine/support/SampleBuffer.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <vector>

namespace
{
using qvn::engine::SampleBuffer;

// How many pages of channel 0's first `samples` samples are resident.
int residentPages (const SampleBuffer& buffer, int samples)
{
    const auto page = (size_t) sysconf (_SC_PAGESIZE);
    const auto bytes = sizeof (float) * (size_t) samples;
    std::vector<unsigned char> resident ((bytes + page - 1) / page);
    // The mapping starts on a page, and so does channel 0.
    EXPECT_EQ (mincore (const_cast<float*> (buffer.getReadPointer (0)), bytes, resident.data()), 0);
    int count = 0;
    for (const auto r : resident)
        count += (r & 1) != 0 ? 1 : 0;
    return count;
}

void fill (SampleBuffer& buffer, float value, int samples)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        std::fill (buffer.getWritePointer (ch), buffer.getWritePointer (ch) + samples, value);
}

TEST (SampleBuffer, HoldsMemoryOnlyForWhatWasWrittenAndAClearGivesItBack)
{
    constexpr int samples = 30 * 48000;
    SampleBuffer buffer;
    buffer.ensureSize (2, samples);
    EXPECT_EQ (buffer.getNumChannels(), 2);
    EXPECT_EQ (buffer.getNumSamples(), samples);
    EXPECT_EQ (residentPages (buffer, samples), 0) << "a new buffer holds nothing";

    // One second written of thirty: about a thirtieth resident (the system may map a little more).
    fill (buffer, 0.5f, 48000);
    const int pagesWritten = (int) (sizeof (float) * 48000 / (size_t) sysconf (_SC_PAGESIZE));
    const int resident = residentPages (buffer, samples);
    EXPECT_GE (resident, pagesWritten);
    EXPECT_LT (resident, 2 * pagesWritten);

    buffer.clear();
    EXPECT_EQ (residentPages (buffer, samples), 0) << "the clear gave the pages back";
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (buffer.audio().getMagnitude (ch, 0, samples), 0.0f);

    // The same shape again keeps the samples and their pages (a capture after a routine prepare
    // then writes to pages already there); another shape is a new, empty buffer.
    fill (buffer, 0.25f, 100);
    buffer.ensureSize (2, samples);
    EXPECT_EQ (buffer.getReadPointer (1)[99], 0.25f);
    buffer.ensureSize (1, 1000);
    EXPECT_EQ (buffer.getNumChannels(), 1);
    EXPECT_EQ (buffer.audio().getMagnitude (0, 0, 1000), 0.0f);
}

TEST (SampleBuffer, TradesAndMovesKeepEachBuffersSamples)
{
    SampleBuffer a, b;
    a.ensureSize (2, 1000);
    b.ensureSize (1, 5000);
    fill (a, 1.0f, 1000);
    fill (b, 2.0f, 5000);
    const float* storageOfA = a.getReadPointer (0);

    swap (a, b);
    EXPECT_EQ (a.getNumChannels(), 1);
    EXPECT_EQ (a.getNumSamples(), 5000);
    EXPECT_EQ (a.getReadPointer (0)[4999], 2.0f);
    EXPECT_EQ (b.getReadPointer (0), storageOfA) << "a trade moves no samples";
    EXPECT_EQ (b.getReadPointer (1)[999], 1.0f);

    SampleBuffer moved (std::move (b));
    EXPECT_EQ (moved.getReadPointer (0), storageOfA);
    EXPECT_EQ (b.getNumChannels(), 0);
    moved = std::move (a);
    EXPECT_EQ (moved.getNumSamples(), 5000);
    EXPECT_EQ (moved.audio().getSample (0, 10), 2.0f);
}

TEST (SampleBuffer, ResizingKeepsTheSamplesAskedForAndCopiesAreTheirOwn)
{
    SampleBuffer buffer;
    buffer.ensureSize (2, 100);
    for (int i = 0; i < 100; ++i)
        buffer.getWritePointer (1)[i] = (float) i;

    buffer.resizeKeeping (2, 400, 60);
    ASSERT_EQ (buffer.getNumSamples(), 400);
    EXPECT_EQ (buffer.getReadPointer (1)[59], 59.0f);
    EXPECT_EQ (buffer.getReadPointer (1)[60], 0.0f) << "past what was kept";
    EXPECT_EQ (buffer.audio().getMagnitude (1, 60, 340), 0.0f);

    juce::AudioBuffer<float> source (3, 7);
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 7; ++i)
            source.setSample (ch, i, (float) (10 * ch + i));
    auto copy = SampleBuffer::copyOf (source);
    source.clear();
    ASSERT_EQ (copy.getNumChannels(), 3);
    EXPECT_EQ (copy.getReadPointer (2)[6], 26.0f);
}
} // namespace
