// A word lost by accident comes back: Reset and a new Capture keep the word before, Undo (the
// button or Ctrl+Z) brings it back with its swell and into the saved state, a capture stopped
// before it found a word gives the word before back, and closing the window forgets nothing.
#include "core/PluginState.h"
#include "editor/PluginEditor.h"
#include "support/ManualClock.h"
#include "support/MessagePump.h"
#include "support/PluginHarness.h"
#include "support/SameSamples.h"

#include <gtest/gtest.h>

namespace
{
using Command = qvn::engine::Command;

struct UndoFixture : ::testing::Test
{
    qvn::test::PluginHarness host { 48000.0, 256 };
    std::unique_ptr<qvn::PluginEditor> window = openWindow();

    std::unique_ptr<qvn::PluginEditor> openWindow()
    {
        return std::make_unique<qvn::PluginEditor> (host.processor, host.processor.parameters(), host.processor.core(),
                                                    host.processor.core());
    }

    void click (juce::Button& button)
    {
        window->timerCallback(); // the buttons' enabled states, as the window's tick sets them
        ASSERT_TRUE (button.isEnabled()) << button.getButtonText();
        button.triggerClick();
        qvn::test::dispatchPendingMessages();
    }

    // A word of `level` from timeline `start`, recorded until the capture ends by itself, and its swell.
    void captureWord (float level, std::int64_t start)
    {
        armCapture();
        const auto word = qvn::test::makeSilenceThenLevel (2, 4800, (int) (2.0 * host.sampleRate), level);
        host.play (word, start, [&] (std::int64_t, int) { return host.status().recording(); });
        ASSERT_FALSE (host.status().recording()) << "the capture did not end";
        ASSERT_EQ (host.status().captureStartTL, start) << "no new capture was made";
        waitForSwell();
    }

    // Capture, pressed as a user would, well after the last capture ended.
    void armCapture()
    {
        qvn::test::ManualClock::advance (2000);
        click (window->getCaptureButton());
    }

    // Reset, pressed, until the engine has forgotten the word.
    void resetAndWait()
    {
        click (window->getResetButton());
        ASSERT_TRUE (host.processUntil ([&] { return ! host.status().hasCapture(); }));
    }

    // A capture armed at timeline `start` that has heard only silence so far.
    void armAndRecordSilence (std::int64_t start)
    {
        armCapture();
        juce::AudioBuffer<float> silence (2, 48000);
        silence.clear();
        host.play (silence, start);
        ASSERT_TRUE (host.status().recording());
    }

    void waitForSwell()
    {
        ASSERT_TRUE (host.processUntil ([&] { return host.status().hasSwell(); })) << "no swell";
    }

    // What identifies a take: the capture's samples and place, and the swell made of it.
    struct Take
    {
        juce::AudioBuffer<float> capture, swell;
        std::int64_t startTL = 0;
        int wordStart = -1;
    };

    Take take()
    {
        return { host.capturedSamples(), host.swellSamples(), host.status().captureStartTL, host.status().wordStart };
    }

    void expectTake (const Take& expected)
    {
        const auto status = host.status();
        ASSERT_EQ (status.capturedLength, expected.capture.getNumSamples());
        EXPECT_EQ (status.captureStartTL, expected.startTL);
        EXPECT_EQ (status.wordStart, expected.wordStart);
        qvn::test::expectSameSamples (host.capturedSamples(), expected.capture, 2, status.capturedLength);
        qvn::test::expectSameSamples (host.swellSamples(), expected.swell, 2, status.swellLength);

        // And the project saves it.
        juce::MemoryBlock saved;
        host.processor.getStateInformation (saved);
        const auto xml = qvn::state::readBlob (saved.getData(), (int) saved.getSize());
        ASSERT_NE (xml, nullptr);
        const auto* capture = xml->getChildByName ("CAPTURE");
        ASSERT_NE (capture, nullptr);
        EXPECT_EQ (capture->getIntAttribute ("length"), expected.capture.getNumSamples());
        EXPECT_EQ (capture->getStringAttribute ("startTL"), juce::String (expected.startTL));
    }
};

TEST_F (UndoFixture, NothingToUndoBeforeAWordWasReplaced)
{
    window->timerCallback();
    EXPECT_FALSE (window->getUndoButton().isEnabled());
    captureWord (0.3f, 96000);
    window->timerCallback();
    EXPECT_FALSE (window->getUndoButton().isEnabled()) << "the first word replaced nothing";
}

TEST_F (UndoFixture, UndoAfterResetBringsTheWordBackWithItsSwell)
{
    captureWord (0.3f, 96000);
    const auto first = take();

    resetAndWait();

    click (window->getUndoButton());
    waitForSwell();
    expectTake (first);
}

TEST_F (UndoFixture, UndoAfterANewCaptureTradesTheTwoWords)
{
    captureWord (0.3f, 96000);
    const auto first = take();
    captureWord (0.6f, 480000);
    const auto second = take();

    click (window->getUndoButton());
    waitForSwell();
    expectTake (first);

    // Undo again: the word the first Undo replaced.
    click (window->getUndoButton());
    waitForSwell();
    expectTake (second);
}

// Just after a capture ends by itself the engine refuses an arm: that press replaced nothing, so
// the word before stays the one to go back to.
TEST_F (UndoFixture, APressTheEngineRefusedKeepsTheWordBefore)
{
    captureWord (0.3f, 96000);
    const auto first = take();
    captureWord (0.6f, 480000);

    click (window->getCaptureButton());           // within the engine's lock-out
    host.processUntil ([] { return false; }, 20); // blocks enough for the press to be taken, were it taken
    ASSERT_FALSE (host.status().recording()) << "the arm was taken after all";

    click (window->getUndoButton());
    waitForSwell();
    expectTake (first);
}

TEST_F (UndoFixture, ACaptureStoppedBeforeItFoundAWordGivesTheWordBefore)
{
    captureWord (0.3f, 96000);
    const auto first = take();

    armAndRecordSilence (960000);
    ASSERT_FALSE (host.status().wordDetected);

    click (window->getCaptureButton()); // "Stop": nothing was found
    EXPECT_FALSE (host.status().recording());
    waitForSwell();
    expectTake (first);
}

// A capture armed after Reset replaced no word: stopping it early gives nothing back by itself,
// and the word the Reset took is still there for Undo.
TEST_F (UndoFixture, ACaptureCancelledAfterResetLeavesTheResetWordToUndo)
{
    captureWord (0.3f, 96000);
    const auto first = take();
    resetAndWait();

    armAndRecordSilence (960000);
    click (window->getCaptureButton()); // "Stop" before a word
    host.processUntil ([&] { return ! host.status().recording(); });
    EXPECT_EQ (host.status().captureStartTL, 960000) << "the Reset word came back without being asked for";

    click (window->getUndoButton());
    waitForSwell();
    expectTake (first);
}

TEST_F (UndoFixture, TheWordBeforeOutlivesTheWindowAndCtrlZBringsItBack)
{
    captureWord (0.3f, 96000);
    const auto first = take();
    resetAndWait();

    window.reset();
    window = openWindow();
    window->timerCallback();
    ASSERT_TRUE (window->getUndoButton().isEnabled());

    // The key as the window receives it while it has the keyboard.
    window->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window->setVisible (true);
    ASSERT_TRUE (qvn::test::runMessagesUntil ([&] { return window->isShowing() && window->getPeer() != nullptr; }));
    EXPECT_FALSE (window->getPeer()->handleKeyPress (juce::KeyPress ('z'))) << "z alone is the host's";
    EXPECT_TRUE (window->getPeer()->handleKeyPress (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    waitForSwell();
    expectTake (first);

    // Nothing left to undo (the Reset had left no word): the key is the host's again.
    EXPECT_FALSE (window->getPeer()->handleKeyPress (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    window->removeFromDesktop();
}
} // namespace
